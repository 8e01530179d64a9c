#include "shell/ipc_call.h"

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/envelope.h"
#include "dispatch/dispatcher.h"
#include "shell/g_ref.h"
#include "shell/ipc_route.h"
#include "shell/main_thread.h"
#include "shell/scheme_response.h"

namespace celqor::shell {

namespace {
constexpr gsize kBodyChunk = 1u << 20;
}  // namespace

// One command call from the page whose body is being read.
struct PendingCall {
  IpcCalls* calls = nullptr;
  GRef<WebKitURISchemeRequest> request;
  GRef<GInputStream> stream;  // empty when there is no body
  std::string command;
  std::optional<PieceTag> piece;  // set when the body is one piece of a longer one
  uint64_t page = 0;              // the page the view showed when the call came
  BodyKind kind = BodyKind::kJson;
  size_t cap = 0;
  std::string body;
};

void IpcCalls::start_call(WebKitURISchemeRequest* request, std::string command) {
  auto call = std::make_unique<PendingCall>();
  call->calls = this;
  call->page = page_;
  call->request = add_ref(request);
  call->command = std::move(command);
  const char* type = nullptr;
  const char* piece = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    type = soup_message_headers_get_one(headers, "Content-Type");
    piece = soup_message_headers_get_one(headers, kPieceHeader);
  }
  if (piece != nullptr) {
    call->piece = parse_piece_tag(piece);
    if (!call->piece) {
      return finish_text(request, 400, std::string("Malformed ") + kPieceHeader + " header");
    }
  }
  call->kind = body_kind_for(type ? type : "");
  call->cap = call->kind == BodyKind::kRaw ? kMaxRawBody : kMaxJsonBody + 1;
  call->stream.reset(webkit_uri_scheme_request_get_http_body(request));
  if (!call->stream) return dispatch(std::move(call));
  read_body(std::move(call));
}

// Reads the body in chunks on the main loop (never blocking it) up to the call's cap.
void IpcCalls::read_body(std::unique_ptr<PendingCall> call) {
  const gsize room = call->cap - call->body.size();
  const gsize chunk = room < kBodyChunk ? room : kBodyChunk;
  GInputStream* stream = call->stream.get();
  g_input_stream_read_bytes_async(
      stream, chunk, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
        GRef<GError> error;
        const GRef<GBytes> bytes(
            g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (!bytes) {
          const std::string text =
              std::string("Cannot read the IPC request body: ") + (error ? error->message : "");
          call->calls->forget_upload(*call);
          return finish_text(call->request.get(), 400, text);
        }
        gsize size = 0;
        const auto* chunk_data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        call->body.append(chunk_data, size);
        if (size != 0 && call->body.size() < call->cap) return read_body(std::move(call));
        // A JSON body that fills its cap may go on: refuse it rather than cut it. A raw body is
        // handed on at the cap; its command refuses anything that long.
        if (size != 0 && call->kind != BodyKind::kRaw) {
          call->calls->forget_upload(*call);
          return finish_text(call->request.get(), 413, body_too_large_text(kMaxJsonBody));
        }
        IpcCalls* calls = call->calls;
        if (call->piece) return calls->add_piece(std::move(call));
        calls->dispatch(std::move(call));
      },
      call.release());
}

// A piece whose read failed ends its upload: the bridge sends no more after a refusal.
void IpcCalls::forget_upload(const PendingCall& call) {
  if (call.piece && call.page == page_) uploads_.forget(call.piece->upload);
}

void IpcCalls::add_piece(std::unique_ptr<PendingCall> call) {
  // A piece of a page the view no longer shows: its upload is gone, and it must not start one
  // under an id the new page may use.
  if (call->page != page_) {
    return finish_text(call->request.get(), 400, "IPC request piece out of order");
  }
  Uploads::Outcome outcome =
      uploads_.add(*call->piece, call->command, call->kind, std::move(call->body));
  switch (outcome.kind) {
    case Uploads::Outcome::Kind::kMore:
      return finish(call->request.get(), 204, {}, "text/plain; charset=utf-8");
    case Uploads::Outcome::Kind::kTooLarge:
      return finish_text(call->request.get(), 413, body_too_large_text(kMaxJsonBody));
    case Uploads::Outcome::Kind::kOutOfOrder:
      return finish_text(call->request.get(), 400, "IPC request piece out of order");
    case Uploads::Outcome::Kind::kNoRoom:
      return finish_text(call->request.get(), 503, kHeldBytesRefusal);
    case Uploads::Outcome::Kind::kComplete:
      call->body = std::move(outcome.body);
      call->piece.reset();
      return dispatch(std::move(call));
  }
}

void IpcCalls::answer_piece(WebKitURISchemeRequest* request, uint64_t id) {
  std::optional<std::string> piece = answers_.next_piece(id);
  if (!piece) return finish_text(request, 404, "No IPC answer is held under " + std::to_string(id));
  finish(request, 200, std::move(*piece), "application/octet-stream");
}

void IpcCalls::follow_page(WebKitWebView* view) {
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_COMMITTED)
                       static_cast<IpcCalls*>(self)->page_changed();
                   }),
                   this);
}

void IpcCalls::page_changed() {
  ++page_;
  uploads_.clear();
  answers_.clear();
}

// A long answer is held for the page to fetch in pieces while it fits beside what is held; else,
// or when its page is gone, it goes whole.
void IpcCalls::finish_answer(WebKitURISchemeRequest* request, AnswerBody out, uint64_t page) {
  const std::string_view type = out.bytes ? "application/octet-stream" : "application/json";
  if (out.data.size() > kPieceBytes && page == page_) {
    const size_t total = out.data.size();
    std::string first = out.data.substr(0, kPieceBytes);
    if (const std::optional<uint64_t> id = answers_.hold(out.data)) {
      return finish(request, 200, std::move(first), type, {}, out.bytes,
                    answer_pieces_value(*id, total));
    }
  }
  finish(request, 200, std::move(out.data), type, {}, out.bytes);
}

void IpcCalls::dispatch(std::unique_ptr<PendingCall> pending) {
  // Shared by the copies of the reply; the answer's main-thread closure takes it out, so the last
  // reference always goes on the main thread.
  auto request = std::make_shared<GRef<WebKitURISchemeRequest>>(std::move(pending->request));
  const std::string command = pending->command;
  const uint64_t page = pending->page;
  Request body;
  switch (pending->kind) {
    case BodyKind::kRaw:
      body = Request::raw(std::move(pending->body));
      break;
    case BodyKind::kJson:
      body = Request::json(pending->body.empty() ? "{}" : std::move(pending->body));
      break;
    case BodyKind::kEnvelope: {
      auto decoded = decode_envelope(
          std::span(reinterpret_cast<const uint8_t*>(pending->body.data()), pending->body.size()));
      if (!decoded) return finish_text(request->get(), 400, decoded.error());
      body = std::move(*decoded);
      break;
    }
  }
  pending.reset();

  // Answers are finished on the main thread; task commands answer from a worker. A large byte
  // buffer answer travels as bytes (its body is made here, off the main thread for task commands).
  auto reply = [this, request, page](Answer answer) {
    std::optional<AnswerBody> out;
    if (answer) out = answer_body(std::move(*answer));
    on_main_thread(
        [this, request, page, answer = std::move(answer), out = std::move(out)]() mutable {
          const GRef<WebKitURISchemeRequest> owned = std::move(*request);
          if (out) return finish_answer(owned.get(), std::move(*out), page);
          finish_text(owned.get(), 500, answer.error());
        });
  };
  // The one table holds the back end's commands and the shell's; the body is moved, never copied.
  if (command_dispatcher(table_, pool_, Call{command, std::move(body), platform_}, reply)) return;
  finish_text(request->get(), 500, command_not_found_text(command));
}

}  // namespace celqor::shell

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace celqor::shell {

// What one request to app://localhost/ asks for.
struct Route {
  enum class Kind {
    kAsset,        // GET of an embedded page file; `target` is its path
    kCommand,      // POST /ipc/<command>; `target` is the command name
    kAnswerPiece,  // POST /ipc-answer/<id> (ipc_pieces.h); `target` is the id, decimal
    kNotFound,     // anything else on the page's origin (answered 404)
    kBadMethod,    // a known path with the wrong method (answered 405)
    kForeign,      // not the page's origin at all (refused)
  };
  Kind kind = Kind::kNotFound;
  std::string target;
};

// Routes a request by method and full URI ("app://localhost/ipc/parse_stream_bytes").
// Command names are percent-decoded; a name holding '/', a control character or an invalid
// escape is not a command.
Route route_request(std::string_view method, std::string_view uri);

// Whether a document URI belongs to the embedded page (app://localhost/...), the one document that
// may call commands and the only place the web view may navigate to.
bool is_page_uri(std::string_view uri);

// Who sent a command request: whether it came from our own web view, the URI that view shows
// (nullopt when none), and the request's Origin header (nullopt when it has none).
struct CommandCaller {
  bool own_view = false;
  std::optional<std::string_view> shown_uri;
  std::optional<std::string_view> origin;
};

// Whether a command request comes from the embedded page: from our own web view while it shows the
// page, with no Origin or exactly the page's. The page's own dedicated worker is the page (its
// requests belong to the page's view and carry the page's origin); another view, another document
// in the view, another origin or an opaque one ("null": a sandboxed frame, a worker from data:) is
// not.
bool is_page_caller(const CommandCaller& caller);

// Whether a URI carries content the page made itself (blob: of the page's origin, or data:). The
// main frame's navigation to one is the page saving a file: it becomes a download, never a
// displayed document. Frames inside the page never get there (the content security policy allows
// them nothing, and their responses are refused).
bool is_page_content_uri(std::string_view uri);

// How a request body is read: the raw-body form (Content-Type application/octet-stream), the
// envelope form of JSON arguments with byte buffers as bytes (see ipc_body.h), or JSON.
enum class BodyKind { kJson, kRaw, kEnvelope };
BodyKind body_kind_for(std::string_view content_type);

// Caps on request bodies. A raw body (the ELF image) is read up to 64 MiB plus one byte, so that
// the command itself can answer its own size refusal for anything longer; a JSON body may carry a
// 64 MiB byte buffer as decimal numbers (at most four characters per byte) plus its other
// arguments.
inline constexpr size_t kMaxRawBody = 64u * 1024 * 1024 + 1;
inline constexpr size_t kMaxJsonBody = 4u * 64 * 1024 * 1024 + 1024 * 1024;

// The error text of a JSON body over the cap.
std::string body_too_large_text(size_t cap);

// An id the page and the shell exchange as decimal text: a channel's (the JSON text of a
// non-negative integer the page's bridge chose) or a held answer's (ipc_pieces.h). nullopt for
// anything else (a sign, leading zeros, other characters, a value over 64 bits).
std::optional<uint64_t> parse_decimal_id(std::string_view text);

}  // namespace celqor::shell

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc_route.h"

namespace celqor::shell {

// Long bodies between the page bridge and the shell travel in pieces.
//
// The web engine moves the body of an app:// request or answer through the web process's main
// thread in one go: 8 MiB keeps the page from drawing for about 100 ms, each way. A body longer
// than kPieceBytes therefore goes as several requests of at most kPieceBytes each, one after the
// other, and the page draws between them. Commands see the whole body and answer the whole answer,
// exactly as without pieces.
//
// Request: piece i (from 0) of n of upload U is a POST /ipc/<command> with the call's Content-Type
// and the header "X-Celqor-Piece: U i n" (decimal). The bridge sends piece i + 1 only once piece i
// is answered. Pieces before the last are answered 204 without a body; the last one runs the
// command on the joined body and carries its answer.
// Answer: a body longer than kPieceBytes is answered with its first kPieceBytes and the header
// "X-Celqor-Pieces: A total" (decimal), beside the whole answer's status and headers. The page
// asks POST /ipc-answer/A for each next piece, in order, until it holds `total` bytes.
//
// What the shell holds for long calls is bounded by bytes: at most kMaxHeldBytes (384 MiB) of
// uploads being joined and answers the page has still to fetch, together. An upload takes room for
// its whole body (n pieces, at most its kind's cap) with its first piece; a call that does not fit
// beside the others is refused at its first piece (503, kHeldBytesRefusal), so a call once
// accepted is never dropped for another. An answer that does not fit is sent whole instead of
// being held. Whatever a page left held (a reload in the middle of an upload or of an answer's
// pieces) is forgotten when the view shows a new page.
inline constexpr size_t kPieceBytes = size_t{1} << 20;
inline constexpr char kPieceHeader[] = "X-Celqor-Piece";
inline constexpr char kAnswerPiecesHeader[] = "X-Celqor-Pieces";

// The bound on what is held for long calls: a JSON request at its cap (kMaxJsonBody) fits beside a
// raw one at its cap (an ELF image), with room left for answers; a call alone always fits.
inline constexpr size_t kMaxHeldBytes = size_t{384} << 20;
static_assert(kMaxHeldBytes >= kMaxJsonBody + kMaxRawBody);
// The refusal of a call that does not fit beside the long calls in progress (the page shows it).
inline constexpr char kHeldBytesRefusal[] =
    "IPC request refused: the shell would hold more than 384 MiB of long calls at once; try "
    "again when those in progress finish";

// Which piece of which upload a request carries.
struct PieceTag {
  uint64_t upload = 0;
  uint64_t index = 0;
  uint64_t count = 0;
};

// Reads "U i n" (three decimal numbers, single spaces, i < n); nullopt for anything else.
std::optional<PieceTag> parse_piece_tag(std::string_view text);

// The header value of an answer held in pieces: "A total".
std::string answer_pieces_value(uint64_t answer, size_t total);

// The room for long bodies: every piece kept counts against one bound. Main thread only.
class HeldBytes {
 public:
  explicit HeldBytes(size_t bound = kMaxHeldBytes) : bound_(bound) {}

  // Takes room for `bytes` more; false, taking nothing, when they would pass the bound.
  bool take(size_t bytes);
  // Gives back room taken before.
  void give_back(size_t bytes) { used_ -= bytes; }

  size_t used() const { return used_; }

 private:
  size_t bound_;
  size_t used_ = 0;
};

// Request bodies arriving in pieces, by upload id. Main thread only.
class Uploads {
 public:
  struct Outcome {
    enum class Kind {
      kMore,        // more pieces are due: answer 204
      kComplete,    // `body` is the whole request body
      kTooLarge,    // a JSON or envelope body over its cap: answer 413
      kOutOfOrder,  // not the piece due (or another command's, or longer than kPieceBytes): 400
      kNoRoom,      // a first piece whose whole body does not fit beside the others: answer 503
    };
    Kind kind = Kind::kMore;
    std::string body;
  };

  // The caps of a whole body, as for a body in one piece (ipc_route.h). `room` outlives the
  // uploads.
  explicit Uploads(HeldBytes& room, size_t json_cap = kMaxJsonBody, size_t raw_cap = kMaxRawBody)
      : room_(room), json_cap_(json_cap), raw_cap_(raw_cap) {}

  // Adds `piece`, the piece `tag` of a call to `command` whose body is read as `kind`. Piece 0
  // starts the upload afresh and takes room for its whole body (n pieces of kPieceBytes, at most
  // the kind's cap), or is refused (kNoRoom), holding nothing. A raw body is cut at its cap, as a
  // raw body in one piece is (its command refuses anything that long). On anything but kMore the
  // upload is forgotten and its room given back.
  Outcome add(const PieceTag& tag, std::string_view command, BodyKind kind, std::string piece);

  // Forgets upload `id`, when held (its next piece could not be read: the page sends no more).
  void forget(uint64_t id);
  // Forgets every upload (the page that sent them is gone).
  void clear();

  size_t held() const { return uploads_.size(); }

 private:
  struct Upload {
    std::string command;
    BodyKind kind = BodyKind::kJson;
    uint64_t count = 0;
    uint64_t next = 0;
    size_t room = 0;  // bytes taken from room_ for the whole body
    std::string body;
  };
  HeldBytes& room_;
  size_t json_cap_;
  size_t raw_cap_;
  std::map<uint64_t, Upload> uploads_;
};

// Answer bodies handed to the page in pieces, by answer id. Main thread only.
class HeldAnswers {
 public:
  // `room` outlives the answers.
  explicit HeldAnswers(HeldBytes& room) : room_(room) {}

  // Keeps `body` for the pieces after its first kPieceBytes (which the caller answers at once)
  // when it fits beside what is held, and answers the id the page asks for them by; leaves `body`
  // as it is and answers nullopt when it does not fit (the caller then answers it whole).
  std::optional<uint64_t> hold(std::string& body);

  // The next piece of answer `id`, at most kPieceBytes; the answer is forgotten with its last
  // piece. nullopt when no answer is held under `id`.
  std::optional<std::string> next_piece(uint64_t id);

  // Forgets every answer (the page that would fetch them is gone).
  void clear();

  size_t held() const { return answers_.size(); }

 private:
  struct Held {
    std::string body;
    size_t offset = 0;
  };
  void erase(std::map<uint64_t, Held>::iterator it);

  HeldBytes& room_;
  std::map<uint64_t, Held> answers_;
  uint64_t next_id_ = 1;
};

}  // namespace celqor::shell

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
inline constexpr size_t kPieceBytes = size_t{1} << 20;
inline constexpr char kPieceHeader[] = "X-Celqor-Piece";
inline constexpr char kAnswerPiecesHeader[] = "X-Celqor-Pieces";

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

// Request bodies arriving in pieces, by upload id. Main thread only.
class Uploads {
 public:
  struct Outcome {
    enum class Kind {
      kMore,        // more pieces are due: answer 204
      kComplete,    // `body` is the whole request body
      kTooLarge,    // a JSON or envelope body over its cap: answer 413
      kOutOfOrder,  // not the piece due (or another command's): answer 400
    };
    Kind kind = Kind::kMore;
    std::string body;
  };

  // At most this many uploads are held at once; a new one beyond it drops the oldest (a page that
  // was reloaded in the middle of an upload never sends the rest).
  static constexpr size_t kMaxHeld = 8;

  // The caps of a whole body, as for a body in one piece (ipc_route.h).
  explicit Uploads(size_t json_cap = kMaxJsonBody, size_t raw_cap = kMaxRawBody)
      : json_cap_(json_cap), raw_cap_(raw_cap) {}

  // Adds `piece`, the piece `tag` of a call to `command` whose body is read as `kind`. Piece 0
  // starts the upload afresh. A raw body is cut at its cap, as a raw body in one piece is (its
  // command refuses anything that long). On anything but kMore the upload is forgotten.
  Outcome add(const PieceTag& tag, std::string_view command, BodyKind kind, std::string piece);

  size_t held() const { return uploads_.size(); }

 private:
  struct Upload {
    std::string command;
    BodyKind kind = BodyKind::kJson;
    uint64_t count = 0;
    uint64_t next = 0;
    uint64_t started = 0;  // order of arrival, for dropping the oldest
    std::string body;
  };
  size_t json_cap_;
  size_t raw_cap_;
  std::map<uint64_t, Upload> uploads_;
  uint64_t arrivals_ = 0;
};

// Answer bodies handed to the page in pieces, by answer id. Main thread only.
class HeldAnswers {
 public:
  // At most this many answers are held at once; holding another drops the oldest.
  static constexpr size_t kMaxHeld = 8;

  // Keeps `body` for the pieces after its first kPieceBytes (which the caller answers at once);
  // answers the id the page asks for them by.
  uint64_t hold(std::string body);

  // The next piece of answer `id`, at most kPieceBytes; the answer is forgotten with its last
  // piece. nullopt when no answer is held under `id`.
  std::optional<std::string> next_piece(uint64_t id);

  size_t held() const { return answers_.size(); }

 private:
  struct Held {
    std::string body;
    size_t offset = 0;
  };
  std::map<uint64_t, Held> answers_;  // ids grow: the first entry is the oldest
  uint64_t next_id_ = 1;
};

}  // namespace celqor::shell

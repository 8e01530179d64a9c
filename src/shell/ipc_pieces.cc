/*
 * Joins request bodies that arrive in pieces and hands out long answers piece by piece, charging
 * both to one HeldBytes. An upload reserves room for its whole body at piece 0, an answer when it
 * is held, and each gives that room back as it leaves its map. After piece 0, add() accepts only
 * the index due next and drops the upload on a mismatch.
 */
#include "shell/ipc_pieces.h"

#include <algorithm>
#include <utility>

namespace celqor::shell {

std::optional<PieceTag> parse_piece_tag(std::string_view text) {
  uint64_t fields[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? text.find(' ') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> value = parse_decimal_id(text.substr(0, end));
    if (!value) return std::nullopt;
    fields[i] = *value;
    // The last field ends at text.size(), where end + 1 would pass the end, which remove_prefix
    // does not allow.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  const PieceTag tag{fields[0], fields[1], fields[2]};
  if (tag.index >= tag.count) return std::nullopt;
  return tag;
}

std::string answer_pieces_value(uint64_t answer, size_t total) {
  return std::to_string(answer) + " " + std::to_string(total);
}

bool HeldBytes::take(size_t bytes) {
  // Compared by subtraction because used_ + bytes could wrap; used_ stays within bound_, so the
  // difference does not.
  if (bytes > bound_ - used_) return false;
  used_ += bytes;
  return true;
}

Uploads::Outcome Uploads::add(const PieceTag& tag, std::string_view command, BodyKind kind,
                              std::string piece) {
  using Kind = Outcome::Kind;
  if (tag.index == 0) {
    // Freed before room is taken again, so a restarted upload does not compete with its own
    // earlier reservation.
    forget(tag.upload);
    // Every piece holds at most kPieceBytes, and the body never passes its kind's cap.
    const size_t cap = kind == BodyKind::kRaw ? raw_cap_ : json_cap_;
    // Dividing the cap keeps a huge count from overflowing the product: with a cap of 5 bytes and
    // two pieces, 2 > 0 reserves 5.
    const size_t whole = tag.count > cap / kPieceBytes ? cap : tag.count * kPieceBytes;
    if (!room_.take(whole)) return {Kind::kNoRoom, {}};
    Upload fresh;
    fresh.command = std::string(command);
    fresh.kind = kind;
    fresh.count = tag.count;
    fresh.room = whole;
    uploads_.emplace(tag.upload, std::move(fresh));
  }
  const auto it = uploads_.find(tag.upload);
  if (it == uploads_.end()) return {Kind::kOutOfOrder, {}};
  Upload& upload = it->second;
  if (tag.index != upload.next || tag.count != upload.count || command != upload.command ||
      kind != upload.kind || piece.size() > kPieceBytes) {
    forget(tag.upload);
    return {Kind::kOutOfOrder, {}};
  }
  if (kind == BodyKind::kRaw) {
    const size_t left = raw_cap_ - std::min(raw_cap_, upload.body.size());
    upload.body.append(piece, 0, std::min(left, piece.size()));
  } else if (piece.size() > json_cap_ - std::min(json_cap_, upload.body.size())) {
    forget(tag.upload);
    return {Kind::kTooLarge, {}};
  } else {
    upload.body += piece;
  }
  if (++upload.next < upload.count) return {Kind::kMore, {}};
  // The body moves out before forget() destroys the upload holding it; the room returned is the
  // amount recorded at piece 0.
  Outcome done{Kind::kComplete, std::move(upload.body)};
  forget(tag.upload);
  return done;
}

void Uploads::forget(uint64_t id) {
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) return;
  room_.give_back(it->second.room);
  uploads_.erase(it);
}

void Uploads::clear() {
  while (!uploads_.empty()) forget(uploads_.begin()->first);
}

std::optional<uint64_t> HeldAnswers::hold(std::string& body) {
  if (!room_.take(body.size())) return std::nullopt;
  const uint64_t id = next_id_++;
  const size_t first = std::min(kPieceBytes, body.size());
  answers_.emplace(id, Held{std::move(body), first});
  return id;
}

std::optional<std::string> HeldAnswers::next_piece(uint64_t id) {
  const auto it = answers_.find(id);
  if (it == answers_.end()) return std::nullopt;
  Held& held = it->second;
  const size_t length = std::min(kPieceBytes, held.body.size() - held.offset);
  std::string piece = held.body.substr(held.offset, length);
  held.offset += length;
  if (held.offset >= held.body.size()) erase(it);
  return piece;
}

void HeldAnswers::clear() {
  while (!answers_.empty()) erase(answers_.begin());
}

void HeldAnswers::erase(std::map<uint64_t, Held>::iterator it) {
  // next_piece() copies from the body without shrinking it, so its size is still what hold() took.
  room_.give_back(it->second.body.size());
  answers_.erase(it);
}

}  // namespace celqor::shell

/*
 * Implements the two-form command payload and the name-to-handler table. A payload keeps either
 * text or bytes, and text is made from bytes only when json(), a comparison or printing asks for
 * it.
 */
#include "base/command.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "base/json_writer.h"

namespace celqor {

Payload Payload::byte_array(std::vector<uint8_t> bytes) {
  Payload out;
  out.bytes_ = std::move(bytes);
  out.is_bytes_ = true;
  return out;
}

std::string Payload::json() const& {
  if (!is_bytes_) return json_;
  JsonWriter out;
  // Each byte needs at most three digits and a comma, plus two brackets for the whole array.
  out.reserve(bytes_.size() * 4 + 2);
  out.bytes(bytes_);
  return std::move(out).take();
}

std::string Payload::json() && {
  if (!is_bytes_) return std::move(json_);
  // The cast selects the const& overload; without it this call could not reach the conversion code
  // there.
  return static_cast<const Payload&>(*this).json();
}

bool Payload::json_equals(std::string_view json) const {
  return is_bytes_ ? this->json() == json : json_ == json;
}

std::ostream& Payload::print(std::ostream& out) const { return out << json(); }

void CommandTable::add(std::string name, RunMode mode, CommandHandler handler) {
  auto [it, inserted] = commands_.emplace(std::move(name), CommandSpec{mode, std::move(handler)});
  if (!inserted) {
    // Prints the key stored in the map, because `name` has already been moved from.
    std::fprintf(stderr, "command %s registered twice\n", it->first.c_str());
    std::abort();
  }
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  // The pointer stays valid while more commands are added, since std::map does not move its
  // entries.
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& entry : commands_) out.push_back(entry.first);
  return out;
}

}  // namespace celqor

#include "base/command.h"

#include <cstdio>
#include <cstdlib>

namespace celqor {

void CommandTable::add(std::string name, RunMode mode, CommandHandler handler) {
  auto [it, inserted] = commands_.emplace(std::move(name), CommandSpec{mode, std::move(handler)});
  if (!inserted) {
    std::fprintf(stderr, "command %s registered twice\n", it->first.c_str());
    std::abort();
  }
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace celqor

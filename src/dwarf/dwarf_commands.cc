#include "dwarf/dwarf_commands.h"

#include "base/json_args.h"
#include "dwarf/elf_analysis.h"
#include "dwarf/resolve_addresses.h"

namespace celqor {
namespace {

Answer load_elf(CallContext& call, DwarfState& state) {
  if (call.request.kind != Request::Kind::kRaw) {
    return make_error("Expected raw ELF bytes in the request body.");
  }
  const std::string& body = call.request.body;
  if (body.size() > kMaxElfBytes) return make_error("ELF files must not exceed 64 MiB.");
  // One copy into the shared immutable buffer that the cache and every resolution hold.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(body.begin(), body.end());
  auto analysis = analyze_elf(*bytes);
  if (!analysis) return std::move(analysis).take_error();
  auto handle = with_lock(state, kPoisonedLockText, [&](DwarfCache& cache) -> Result<uint64_t> {
    return cache.insert(std::move(bytes));
  });
  if (!handle) return std::move(handle).take_error();
  return elf_debug_info_json(*handle, *analysis);
}

Answer resolve_return_addresses(CallContext& call, DwarfState& state) {
  ArgReader args(call);
  const uint64_t handle = args.u64("handle");
  const std::vector<uint64_t> addresses = args.u64_array("addresses");
  if (!args.ok()) return args.refusal();
  // The lookup (and with it the move to most recently used) comes before the address count is
  // checked: an unknown handle is reported even for too many addresses.
  auto found = with_lock(state, kPoisonedLockText, [&](DwarfCache& cache) -> Result<ImageBytes> {
    return cache.get(handle);
  });
  if (!found) return std::move(found).take_error();
  const ImageBytes& bytes = *found;
  if (!bytes) return make_error("ELF debug data is no longer loaded; reload the ELF.");
  auto resolved = resolve_addresses(*bytes, addresses, /*adjust_return_addresses=*/true);
  if (!resolved) return std::move(resolved).take_error();
  return resolved_addresses_json(*resolved);
}

}  // namespace

void register_dwarf_commands(CommandTable& table, DwarfState& state) {
  table.add("dwarf_load_elf", RunMode::kTask,
            [&state](CallContext& call) { return load_elf(call, state); });
  table.add("dwarf_resolve_return_addresses", RunMode::kTask,
            [&state](CallContext& call) { return resolve_return_addresses(call, state); });
}

}  // namespace celqor

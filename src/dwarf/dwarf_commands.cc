#include "dwarf/dwarf_commands.h"

#include "base/json_args.h"
#include "dwarf/dwarf_columns.h"
#include "dwarf/elf_analysis.h"
#include "dwarf/parallel_for.h"
#include "dwarf/resolve_addresses.h"

namespace celqor {
namespace {

// Drops the DWARF contexts kept for the cached images other than `except` that no request is using
// now, so that their memory returns to the budget for the image being opened.
ReclaimDwarfMemory reclaim_kept_contexts(DwarfState& state, const LoadedImage* except) {
  return [&state, except] {
    auto images =
        with_lock(state, kPoisonedLockText,
                  [](DwarfCache& cache) -> Result<std::vector<std::shared_ptr<LoadedImage>>> {
                    return cache.images();
                  });
    if (!images) return false;
    bool released = false;
    for (const auto& image : *images) {
      if (image.get() != except && image->release_idle_context()) released = true;
    }
    return released;
  };
}

// How an answer is written: as JSON text, or as columns (dwarf_columns.h) for the page.
enum class Form { kJson, kColumns };

Answer columns_answer(Result<std::vector<uint8_t>> columns) {
  if (!columns) return std::move(columns).take_error();
  return Payload::byte_array(std::move(*columns));
}

Answer load_elf(CallContext& call, DwarfState& state, Form form) {
  if (call.request.kind != Request::Kind::kRaw) {
    return make_error("Expected raw ELF bytes in the request body.");
  }
  const std::string& body = call.request.body;
  if (body.size() > kMaxElfBytes) return make_error("ELF files must not exceed 64 MiB.");
  // One copy into the shared immutable buffer that the cache and every resolution hold, made on
  // a thread of its own while the body is analysed (when a thread is to be had). The context
  // built for the function list is not kept: only resolutions keep one.
  const auto* data = reinterpret_cast<const uint8_t*>(body.data());
  std::optional<Result<ElfAnalysis>> analysis;
  ImageBytes bytes;
  run_in_parallel(2, [&](size_t task) {
    if (task == 0) {
      analysis = with_debug_context(std::span<const uint8_t>(data, body.size()), analyze_parsed_elf,
                                    reclaim_kept_contexts(state, nullptr));
    } else {
      bytes = std::make_shared<const std::vector<uint8_t>>(data, data + body.size());
    }
  });
  if (!*analysis) return std::move(*analysis).take_error();
  // An image evicted by the insertion is released after the lock, with these references.
  std::vector<std::shared_ptr<LoadedImage>> cached;
  auto handle = with_lock(state, kPoisonedLockText, [&](DwarfCache& cache) -> Result<uint64_t> {
    cached = cache.images();
    return cache.insert(std::move(bytes));
  });
  if (!handle) return std::move(handle).take_error();
  if (form == Form::kColumns) return columns_answer(elf_debug_info_columns(*handle, **analysis));
  return elf_debug_info_json(*handle, **analysis);
}

Answer resolve_return_addresses(CallContext& call, DwarfState& state, Form form) {
  ArgReader args(call);
  const uint64_t handle = args.u64("handle");
  const std::vector<uint64_t> addresses = args.u64_array("addresses");
  if (!args.ok()) return args.refusal();
  // The lookup (and with it the move to most recently used) comes before the address count is
  // checked: an unknown handle is reported even for too many addresses.
  auto found = with_lock(
      state, kPoisonedLockText,
      [&](DwarfCache& cache) -> Result<std::shared_ptr<LoadedImage>> { return cache.get(handle); });
  if (!found) return std::move(found).take_error();
  const std::shared_ptr<LoadedImage>& image = *found;
  if (!image) return make_error("ELF debug data is no longer loaded; reload the ELF.");
  if (auto count = check_address_count(addresses.size()); !count) {
    return std::move(count).take_error();
  }
  // The image's context is parsed on its first resolution and kept for the next ones.
  auto resolved = image->with_context(
      reclaim_kept_contexts(state, image.get()), [&](const ElfFile& file, DebugContext* context) {
        return resolve_in_image(file, context, addresses, /*adjust_return_addresses=*/true);
      });
  if (!resolved) return std::move(resolved).take_error();
  if (form == Form::kColumns) return columns_answer(resolved_addresses_columns(*resolved));
  return resolved_addresses_json(*resolved);
}

}  // namespace

void register_dwarf_commands(CommandTable& table, DwarfState& state) {
  table.add("dwarf_load_elf", RunMode::kTask,
            [&state](CallContext& call) { return load_elf(call, state, Form::kJson); });
  table.add("dwarf_resolve_return_addresses", RunMode::kTask, [&state](CallContext& call) {
    return resolve_return_addresses(call, state, Form::kJson);
  });
  // The same two answered as columns (dwarf_columns.h): the page's form, read without text.
  table.add("dwarf_load_elf_columns", RunMode::kTask,
            [&state](CallContext& call) { return load_elf(call, state, Form::kColumns); });
  table.add("dwarf_resolve_return_addresses_columns", RunMode::kTask, [&state](CallContext& call) {
    return resolve_return_addresses(call, state, Form::kColumns);
  });
}

}  // namespace celqor

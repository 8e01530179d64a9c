#include "dwarf/debug_lanes.h"

#include <llvm/DebugInfo/DWARF/DWARFCompileUnit.h>
#include <llvm/DebugInfo/DWARF/DWARFDebugAranges.h>

#include <algorithm>
#include <vector>

#include "dwarf/debug_readers.h"
#include "dwarf/parallel_for.h"

namespace celqor {
namespace {

// Lanes of this much .debug_info at least: below it a reader's set-up and a thread cost more than
// they save.
constexpr uint64_t kMinLaneBytes = uint64_t{128} << 10;
constexpr size_t kMaxLanes = 8;

// The unit whose address ranges (by the main reader) hold `address`; kNoUnit when none does.
uint32_t unit_at(DebugContext& ctx, uint64_t address) {
  const uint64_t unit_offset = ctx.main.dwarf->getDebugAranges()->findAddress(address);
  const llvm::DWARFCompileUnit* unit = ctx.main.dwarf->getCompileUnitForOffset(unit_offset);
  return unit ? ctx.unit_index(*unit) : kNoUnit;
}

}  // namespace

size_t pick_lanes(size_t requested, const DebugInfoCounts& counts, uint64_t info_bytes) {
  if (counts.outside_references > 0 || counts.shared_line_programs) return 1;
  size_t lanes = requested;
  if (lanes == 0) {
    lanes = std::min({usable_processors(), kMaxLanes,
                      static_cast<size_t>(std::max<uint64_t>(1, info_bytes / kMinLaneBytes))});
  }
  return static_cast<size_t>(std::clamp<uint64_t>(lanes, 1, std::max<uint64_t>(1, counts.units)));
}

void assign_lanes(DebugContext& ctx, size_t lanes) {
  uint64_t total = 0;
  for (const auto& unit : ctx.main.dwarf->info_section_units()) {
    ctx.unit_offsets.push_back(unit->getOffset());
    ctx.unit_lengths.push_back(unit->getLength());
    total += unit->getLength();
  }
  lanes = std::min(lanes, ctx.unit_offsets.size());
  if (lanes <= 1 || total == 0) return;
  ctx.lane_count = lanes;
  ctx.lanes.resize(lanes);
  uint64_t before = 0;
  for (const uint64_t length : ctx.unit_lengths) {
    // The lane of the unit's middle.
    const uint64_t middle = before + length / 2;
    ctx.lane_of_unit.push_back(
        static_cast<uint32_t>(std::min<uint64_t>(lanes - 1, middle / (total / lanes + 1))));
    before += length;
  }
}

void look_up_each(DebugContext& ctx, std::span<const uint64_t> addresses, ReaderUse use,
                  const std::function<void(DwarfReader&, size_t, uint32_t)>& look) {
  std::vector<uint32_t> units(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) units[i] = unit_at(ctx, addresses[i]);
  if (!ctx.lane_readers || (use == ReaderUse::kKeep && ctx.lane_count <= 1)) {
    for (size_t i = 0; i < addresses.size(); ++i) look(ctx.main, i, units[i]);
    return;
  }
  // Addresses of no unit go to the first lane.
  std::vector<std::vector<size_t>> work(ctx.lane_count);
  for (size_t i = 0; i < addresses.size(); ++i) {
    work[units[i] == kNoUnit || ctx.lane_count <= 1 ? 0 : ctx.lane_of_unit[units[i]]].push_back(i);
  }
  std::vector<size_t> busy;
  for (size_t lane = 0; lane < work.size(); ++lane) {
    if (!work[lane].empty()) busy.push_back(lane);
  }
  if (use == ReaderUse::kKeep) {
    run_in_parallel(busy.size(), [&](size_t task) {
      const size_t lane = busy[task];
      DwarfReader& reader = ctx.lane(lane);
      for (const size_t i : work[lane]) look(reader, i, units[i]);
    });
    return;
  }
  // One pass: each lane takes its addresses unit by unit and starts a new reader (dropping what the
  // last one parsed) once it has parsed enough units that a reader's set-up, which reads every
  // unit header, costs little beside them.
  run_in_parallel(busy.size(), [&](size_t task) {
    std::vector<size_t>& mine = work[busy[task]];
    std::stable_sort(mine.begin(), mine.end(),
                     [&units](size_t a, size_t b) { return units[a] < units[b]; });
    DwarfReader reader;
    uint64_t parsed = 0;
    uint32_t unit = kNoUnit;
    for (const size_t i : mine) {
      if (units[i] != unit || !reader.dwarf) {
        if (parsed >= ctx.renew_reader_bytes) {
          reader = DwarfReader{};
          parsed = 0;
        }
        unit = units[i];
        if (unit != kNoUnit) parsed += ctx.unit_lengths[unit];
      }
      if (!reader.dwarf) reader.dwarf = ctx.quiet_reader();
      look(reader, i, units[i]);
    }
  });
}

}  // namespace celqor

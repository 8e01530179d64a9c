#include "dwarf/dwarf_prescan.h"

#include <map>
#include <set>
#include <vector>

#include "base/byte_reader.h"
#include "base/result.h"
#include "dwarf/parallel_for.h"

namespace celqor {
namespace {

// ULEB128; nullopt when it runs past the end or does not fit 64 bits.
std::optional<uint64_t> uleb(ByteReader& r) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t byte = r.u8();
    if (!r.ok()) return std::nullopt;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

bool zero_size_form(uint64_t form) { return form == 0x19 || form == 0x21; }

// DWARF 5 forms 0x01 and 0x03 to 0x2c and the GNU extension forms, less DW_FORM_addrx3 (0x2b),
// whose value the symboliser reads past its own buffer. Any other value (0 among them) is a form
// the symboliser cannot read safely.
bool known_form(uint64_t form) {
  if (form == 0x2b) return false;
  return form == 0x01 || (form >= 0x03 && form <= 0x2c) || form == 0x1f01 || form == 0x1f02 ||
         form == 0x1f20 || form == 0x1f21;
}

// The forms DWARF 5 allows in the entry formats of a line program header (paths, directory
// indexes, time stamps, sizes, MD5 digests).
bool line_table_form(uint64_t form) {
  switch (form) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0b:
    case 0x0e:
    case 0x0f:
    case 0x1a:
    case 0x1d:
    case 0x1e:
    case 0x1f:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
      return true;
    default:
      return false;
  }
}

enum class Skip { kOk, kOutOfData, kUnknownForm };

// Skips one value of a known form other than DW_FORM_indirect; false when the data runs out.
bool skip_known(ByteReader& r, uint64_t form, uint8_t address_size, uint8_t offset_size) {
  auto fixed = [&r](size_t n) {
    r.skip(n);
    return r.ok();
  };
  auto leb = [&r] { return uleb(r).has_value(); };
  switch (form) {
    case 0x01:
      return fixed(address_size);
    case 0x03: {
      const uint16_t n = r.u16();
      return fixed(n);
    }
    case 0x04: {
      const uint32_t n = r.u32();
      return fixed(n);
    }
    case 0x05:
    case 0x12:
    case 0x26:
    case 0x2a:
      return fixed(2);
    case 0x06:
    case 0x13:
    case 0x1c:
    case 0x28:
    case 0x2c:
      return fixed(4);
    case 0x07:
    case 0x14:
    case 0x20:
    case 0x24:
      return fixed(8);
    case 0x08: {
      while (true) {
        const uint8_t c = r.u8();
        if (!r.ok()) return false;
        if (c == 0) return true;
      }
    }
    case 0x09:
    case 0x18: {
      auto n = uleb(r);
      return n && fixed(static_cast<size_t>(*n));
    }
    case 0x0a: {
      const uint8_t n = r.u8();
      return fixed(n);
    }
    case 0x0b:
    case 0x0c:
    case 0x11:
    case 0x25:
    case 0x29:
      return fixed(1);
    case 0x27:
    case 0x2b:
      return fixed(3);
    case 0x1e:
      return fixed(16);
    case 0x0e:
    case 0x10:
    case 0x17:
    case 0x1d:
    case 0x1f:
    case 0x1f20:
    case 0x1f21:
      return fixed(offset_size);
    case 0x0d:
    case 0x0f:
    case 0x15:
    case 0x1a:
    case 0x1b:
    case 0x22:
    case 0x23:
    case 0x1f01:
    case 0x1f02:
      return leb();
    case 0x19:
    case 0x21:
      return true;
    default:
      return false;
  }
}

// Skips one value of `form`, following DW_FORM_indirect.
Skip skip_form(ByteReader& r, uint64_t form, uint8_t address_size, uint8_t offset_size,
               int depth = 0) {
  if (!known_form(form)) return Skip::kUnknownForm;
  if (form == 0x16) {  // DW_FORM_indirect: the real form precedes the value
    auto inner = uleb(r);
    if (!inner) return Skip::kOutOfData;
    if (depth >= 4 || *inner == 0x16) return Skip::kUnknownForm;
    return skip_form(r, *inner, address_size, offset_size, depth + 1);
  }
  return skip_known(r, form, address_size, offset_size) ? Skip::kOk : Skip::kOutOfData;
}

struct Format {
  std::vector<uint64_t> forms;
  bool takes_bytes() const {
    for (uint64_t f : forms) {
      if (!zero_size_form(f)) return true;
    }
    return false;
  }
};

std::optional<Format> read_format(ByteReader& r) {
  const uint8_t count = r.u8();
  Format format;
  for (uint8_t i = 0; i < count; ++i) {
    if (!uleb(r)) return std::nullopt;  // content type
    auto form = uleb(r);
    if (!form) return std::nullopt;
    format.forms.push_back(*form);
  }
  if (!r.ok()) return std::nullopt;
  return format;
}

// Entries nest no deeper than this. The symboliser walks the entry tree recursively, so a deeper
// tree could exhaust a thread's stack; real programs stay far below.
constexpr int kMaxEntryDepth = 1024;

struct AttributeForm {
  uint64_t attribute = 0;
  uint64_t form = 0;
  int64_t implicit = 0;  // the DW_FORM_implicit_const value
};

struct Abbreviation {
  bool has_children = false;
  bool has_address = false;  // DW_AT_low_pc or DW_AT_ranges
  bool refers_out = false;   // has a value that may name an entry of another unit
  std::vector<AttributeForm> forms;
};
using AbbreviationTable = std::map<uint64_t, Abbreviation>;

std::optional<int64_t> sleb(ByteReader& r) {
  int64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t byte = r.u8();
    if (!r.ok()) return std::nullopt;
    value |= static_cast<int64_t>(static_cast<uint64_t>(byte & 0x7f) << shift);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// The abbreviation table at `offset`; an error text when it is malformed.
Result<AbbreviationTable> read_abbreviations(std::span<const uint8_t> abbrev, uint64_t offset) {
  const std::string where = "abbreviation table at offset " + std::to_string(offset);
  if (offset >= abbrev.size()) return make_error(where + " is out of bounds");
  ByteReader r(abbrev, static_cast<size_t>(offset));
  AbbreviationTable table;
  while (true) {
    auto code = uleb(r);
    if (!code) return make_error(where + " is truncated");
    if (*code == 0) return table;
    if (!uleb(r)) return make_error(where + " is truncated");  // tag
    Abbreviation abbreviation;
    abbreviation.has_children = r.u8() != 0;
    while (true) {
      auto attribute = uleb(r);
      auto form = uleb(r);
      if (!attribute || !form) return make_error(where + " is truncated");
      if (*attribute == 0 && *form == 0) break;
      if (!known_form(*form)) {
        return make_error(where + " uses unknown form " + std::to_string(*form));
      }
      int64_t implicit = 0;
      if (*form == 0x21) {
        auto value = sleb(r);
        if (!value) return make_error(where + " is truncated");
        implicit = *value;
      }
      abbreviation.forms.push_back({*attribute, *form, implicit});
      if (*attribute == 0x11 || *attribute == 0x55) abbreviation.has_address = true;
      // DW_FORM_ref_addr, DW_FORM_ref_sig8, DW_FORM_GNU_ref_alt, or DW_FORM_indirect (any form).
      if (*form == 0x10 || *form == 0x20 || *form == 0x1f20 || *form == 0x16) {
        abbreviation.refers_out = true;
      }
    }
    if (!table.emplace(*code, std::move(abbreviation)).second) {
      return make_error(where + " defines code " + std::to_string(*code) + " twice");
    }
  }
}

}  // namespace

namespace {

// One unit of the section, its header read and its abbreviation table found.
struct UnitHeader {
  size_t start = 0;
  size_t end = 0;
  size_t entries = 0;  // offset of its first entry
  uint16_t version = 0;
  uint8_t address_size = 0;
  uint8_t offset_size = 4;
  uint64_t abbrev_offset = 0;  // of its abbreviation table in .debug_abbrev
  const AbbreviationTable* table = nullptr;
};

// How a unit is named in problem texts.
std::string unit_where(size_t start) { return "unit at offset " + std::to_string(start); }

// What a unit's entries hold, read up to its first problem.
struct UnitEntries {
  uint64_t entries = 0;  // entries counted before the problem (all of them without one)
  uint64_t address_entries = 0;
  uint64_t outside_references = 0;
  std::vector<uint64_t> line_programs;  // DW_AT_stmt_list values of the unit entry
  std::optional<std::string> problem;
  bool past_limit = false;  // stopped once more than the limit's entries were counted
};

// Reads the entries of one unit; stops at the first problem or once `max_entries` is passed.
UnitEntries read_entries(std::span<const uint8_t> info, const UnitHeader& unit, Endian endian,
                         uint64_t max_entries) {
  UnitEntries out;
  const std::string where = unit_where(unit.start);
  // Reads of this unit stop at its end.
  ByteReader r(info.first(unit.end), unit.entries, endian);
  const AbbreviationTable& table = *unit.table;
  // DW_FORM_ref_addr is address sized in version 2.
  const uint8_t ref_addr_size = unit.version == 2 ? unit.address_size : unit.offset_size;
  int depth = 0;
  bool unit_entry = true;
  while (r.ok() && r.offset() < unit.end) {
    const size_t entry = r.offset();
    auto code = uleb(r);
    if (!code) {
      out.problem = where + " has a truncated entry at offset " + std::to_string(entry);
      return out;
    }
    if (++out.entries > max_entries) {
      out.past_limit = true;
      return out;
    }
    if (*code == 0) {
      if (depth > 0) --depth;
      continue;
    }
    auto abbreviation = table.find(*code);
    if (abbreviation == table.end()) {
      out.problem = where + " uses undefined abbreviation code " + std::to_string(*code);
      return out;
    }
    if (abbreviation->second.has_children && ++depth > kMaxEntryDepth) {
      out.problem = where + " nests entries deeper than " + std::to_string(kMaxEntryDepth);
      return out;
    }
    if (abbreviation->second.has_address) ++out.address_entries;
    if (abbreviation->second.refers_out) ++out.outside_references;
    for (const AttributeForm& spec : abbreviation->second.forms) {
      const uint8_t size_for_form = spec.form == 0x10 ? ref_addr_size : unit.offset_size;
      // The unit entry's DW_AT_stmt_list: the line program the symboliser will parse.
      const bool stmt_list = unit_entry && spec.attribute == 0x10 &&
                             (spec.form == 0x17 || spec.form == 0x06 || spec.form == 0x07);
      ByteReader value = r;
      if (skip_form(r, spec.form, unit.address_size, size_for_form) != Skip::kOk) {
        out.problem = where + " has an entry at offset " + std::to_string(entry) +
                      " whose values run past the unit or use an unknown form";
        return out;
      }
      if (stmt_list) {
        const bool wide = spec.form == 0x07 || (spec.form == 0x17 && unit.offset_size == 8);
        out.line_programs.push_back(wide ? value.u64() : value.u32());
      }
    }
    unit_entry = false;
  }
  return out;
}

// Units are read in batches, the units of a batch in parallel when there are several: a batch
// ends after this much of the section or at 4 units per processor, so that a problem (or the
// limit) found early leaves at most one batch read in vain.
constexpr size_t kBatchBytes = size_t{16} << 20;
// Units are read by tasks of at least this much data: below it a thread costs more than it saves.
constexpr size_t kParallelBytes = size_t{2} << 20;

// Units whose headers and tables are in order but whose entries are not read yet.
struct UnitBatch {
  std::vector<UnitHeader> units;
  size_t bytes = 0;
};

// The header of the unit at `start` (< info.size()); fails with a description of its problem.
Result<UnitHeader> read_unit_header(std::span<const uint8_t> info, size_t start, Endian endian,
                                    bool types_section) {
  const std::string where = unit_where(start);
  ByteReader header(info, start, endian);
  uint64_t length = header.u32();
  uint8_t offset_size = 4;
  if (length == 0xffffffffu) {
    length = header.u64();
    offset_size = 8;
  } else if (length >= 0xfffffff0u) {
    return make_error(where + " has a reserved length");
  }
  if (!header.ok() || length > header.remaining()) {
    return make_error(where + " runs past the section");
  }
  UnitHeader unit;
  unit.start = start;
  unit.end = header.offset() + static_cast<size_t>(length);
  unit.offset_size = offset_size;
  ByteReader r(info.first(unit.end), header.offset(), endian);
  unit.version = r.u16();
  if (unit.version < 2 || unit.version > 5) {
    return make_error(where + " has unsupported version " + std::to_string(unit.version));
  }
  if (unit.version == 5) {
    const uint8_t unit_type = r.u8();
    unit.address_size = r.u8();
    unit.abbrev_offset = offset_size == 8 ? r.u64() : r.u32();
    switch (unit_type) {
      case 1:
      case 3:
        break;  // compile, partial
      case 4:
      case 5:
        r.skip(8);
        break;  // skeleton, split compile: unit id
      case 2:
      case 6:
        r.skip(8 + offset_size);
        break;  // type units: signature, type offset
      default:
        return make_error(where + " has unknown unit type " + std::to_string(unit_type));
    }
  } else {
    unit.abbrev_offset = offset_size == 8 ? r.u64() : r.u32();
    unit.address_size = r.u8();
    if (types_section) r.skip(8 + offset_size);  // type signature, type offset
  }
  if (!r.ok()) return make_error(where + " has a truncated header");
  if (unit.address_size != 1 && unit.address_size != 2 && unit.address_size != 4 &&
      unit.address_size != 8) {
    return make_error(where + " has unsupported address size " + std::to_string(unit.address_size));
  }
  unit.entries = r.offset();
  return unit;
}

// The abbreviation table at `offset`, read, counted and kept in `tables` on its first use; null
// once the tables read pass `max_items` declarations and attributes (the check then ends at the
// limit). Fails with the table's problem.
Result<const AbbreviationTable*> unit_abbreviations(std::map<uint64_t, AbbreviationTable>& tables,
                                                    std::span<const uint8_t> abbrev,
                                                    uint64_t offset, DebugInfoCounts& count,
                                                    uint64_t max_items) {
  auto found = tables.find(offset);
  if (found != tables.end()) return &found->second;
  auto table = read_abbreviations(abbrev, offset);
  if (!table.ok()) return std::move(table).take_error();
  // Tables at distinct offsets may overlap, each parsed again (by the symboliser too): their
  // total, not the section's size, is what they cost.
  count.abbreviations += table->size();
  for (const auto& [code, abbreviation] : *table) {
    (void)code;
    count.abbreviation_attributes += abbreviation.forms.size();
  }
  if (count.abbreviations + count.abbreviation_attributes > max_items) return nullptr;
  return &tables.emplace(offset, std::move(table).value()).first->second;
}

// Reads the entries of the batch's units, in tasks of consecutive units of about kParallelBytes
// each at least (in parallel when there are several); answers them in unit order.
std::vector<UnitEntries> read_batch_entries(std::span<const uint8_t> info, const UnitBatch& batch,
                                            Endian endian, uint64_t max_entries) {
  std::vector<UnitEntries> read(batch.units.size());
  const size_t tasks =
      std::min(batch.units.size(), std::max<size_t>(1, batch.bytes / kParallelBytes));
  std::vector<size_t> first_unit{0};
  for (size_t i = 0, bytes = 0; i < batch.units.size(); ++i) {
    bytes += batch.units[i].end - batch.units[i].start;
    if (bytes * tasks >= first_unit.size() * batch.bytes && first_unit.size() < tasks) {
      first_unit.push_back(i + 1);
    }
  }
  first_unit.push_back(batch.units.size());
  run_in_parallel(first_unit.size() - 1, [&](size_t task) {
    for (size_t i = first_unit[task]; i < first_unit[task + 1]; ++i) {
      read[i] = read_entries(info, batch.units[i], endian, max_entries);
    }
  });
  return read;
}

// Adds what the units' entries hold to `count`, in unit order; false when the check ends at one of
// them, with `problem` its answer: the unit's problem, or nullopt once the entries pass
// `max_entries` (count.over_limit set).
bool add_entries(std::span<const UnitEntries> read, uint64_t max_entries, DebugInfoCounts& count,
                 std::set<uint64_t>& line_programs, std::optional<std::string>& problem) {
  for (const UnitEntries& unit : read) {
    ++count.units;
    if (unit.entries > max_entries - std::min(max_entries, count.entries)) {
      // The limit is passed inside this unit, before anything later in it.
      count.entries = max_entries + 1;
      count.over_limit = true;
      problem = std::nullopt;
      return false;
    }
    count.entries += unit.entries;
    count.address_entries += unit.address_entries;
    count.outside_references += unit.outside_references;
    if (unit.problem) {
      problem = unit.problem;
      return false;
    }
    for (const uint64_t offset : unit.line_programs) {
      if (!line_programs.insert(offset).second) count.shared_line_programs = true;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> check_debug_info(std::span<const uint8_t> info,
                                            std::span<const uint8_t> abbrev, bool little_endian,
                                            bool types_section, DebugInfoCounts* counts,
                                            uint64_t max_abbreviation_items, uint64_t max_entries) {
  const Endian endian = little_endian ? Endian::kLittle : Endian::kBig;
  DebugInfoCounts ignored;
  DebugInfoCounts& count = counts ? *counts : ignored;
  std::set<uint64_t> line_programs;
  std::map<uint64_t, AbbreviationTable> tables;
  UnitBatch batch;
  // Reads the batch's entries and adds them up; false when the check ends there (a problem or the
  // limit), with `result` its answer.
  std::optional<std::string> result;
  auto finish_batch = [&]() -> bool {
    if (!add_entries(read_batch_entries(info, batch, endian, max_entries), max_entries, count,
                     line_programs, result)) {
      return false;
    }
    batch.units.clear();
    batch.bytes = 0;
    return true;
  };

  // The headers are read in order; a problem or the limit met in them ends the walk over them.
  std::optional<std::string> stop_problem;
  bool stop_over_limit = false;
  for (size_t unit_start = 0; unit_start < info.size();) {
    auto unit = read_unit_header(info, unit_start, endian, types_section);
    if (!unit) {
      stop_problem = unit.error();
      break;
    }
    auto table =
        unit_abbreviations(tables, abbrev, unit->abbrev_offset, count, max_abbreviation_items);
    if (!table) {
      stop_problem = unit_where(unit_start) + ": " + table.error();
      break;
    }
    if (*table == nullptr) {
      stop_over_limit = true;
      break;
    }
    unit->table = *table;
    batch.units.push_back(*unit);
    batch.bytes += unit->end - unit->start;
    unit_start = unit->end;
    if (batch.bytes >= kBatchBytes || batch.units.size() >= 4 * usable_processors()) {
      if (!finish_batch()) return result;
    }
  }
  // The units before a problem in the headers are read first: a problem in their entries comes
  // before it.
  if (!finish_batch()) return result;
  if (stop_over_limit) {
    count.over_limit = true;
    return std::nullopt;
  }
  if (stop_problem) return stop_problem;
  count.line_programs.assign(line_programs.begin(), line_programs.end());
  return std::nullopt;
}

std::optional<std::string> check_line_header(std::span<const uint8_t> debug_line, uint64_t offset,
                                             bool little_endian) {
  if (offset >= debug_line.size()) return std::nullopt;
  ByteReader r(debug_line, static_cast<size_t>(offset),
               little_endian ? Endian::kLittle : Endian::kBig);
  uint8_t offset_size = 4;
  if (r.u32() == 0xffffffffu) {
    offset_size = 8;
    r.skip(8);
  }
  if (r.u16() != 5) return std::nullopt;
  const uint8_t address_size = r.u8();
  r.skip(1);            // segment selector size
  r.skip(offset_size);  // header_length
  r.skip(5);            // min_inst_length .. line_range
  const uint8_t opcode_base = r.u8();
  if (opcode_base > 0) r.skip(opcode_base - 1u);
  if (!r.ok()) return std::nullopt;
  const std::string where = "line table at offset " + std::to_string(offset);

  // The directory table, then the file table: entry format, entry count, entries.
  for (const char* table : {"directory", "file"}) {
    auto format = read_format(r);
    if (!format) return std::nullopt;
    for (uint64_t form : format->forms) {
      if (!line_table_form(form)) {
        return where + " has a " + table + " entry field of form " + std::to_string(form) +
               ", not allowed there";
      }
    }
    auto count = uleb(r);
    if (!count) return std::nullopt;
    if (*count > 0 && !format->takes_bytes()) {
      return where + " has " + table + " entries without any field";
    }
    for (uint64_t i = 0; i < *count; ++i) {
      for (uint64_t form : format->forms) {
        // Data that runs out is left for the symboliser, which stops there itself.
        if (skip_form(r, form, address_size, offset_size) != Skip::kOk) return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace celqor

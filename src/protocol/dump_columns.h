#pragma once

// The columnar form (layout in base/columns.h) of a decoded dump, schema "DUMP", for the page: the
// same values as parsed_dump_json without the text. Column names are the JSON keys.
//
//   header scalars (one element each):
//     u32  version recordCount frequency droppedFunctions stackOverflows unmatchedExits
//          staleFrames contextOverflows timeMode headerFlags headerSize probeOverhead
//          nestedOverhead sessionId trailerCrc32
//     u8   crcValid (0 or 1)
//     str  timeModeName
//   extended metadata, one element each when the dump has the block, none when it has not:
//     str  ext.targetUuid ext.gitCommit ext.compilerFlags
//     u32  ext.elfChecksum ext.buildTimestamp
//   crash header, one element each when the dump has one, none when it has not:
//     u32  crash.reasonCode crash.timestamp crash.payloadLen crash.headerCrc32
//     str  crash.reasonName
//   records, one element per record:
//     u32  fnAddress callerSite callCount minCycles maxCycles jitterCycles stddevCycles p50Cycles
//          p99Cycles
//     u64  totalCycles
//     f64  avgCycles
//   and u16 buckets: eight per record, record by record.
//
// The records' placeholder texts (functionName, callerName, sourceLocation) are not written: they
// follow from the addresses by the rule of MetricRecord, which the reader applies.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "protocol/dump_decoder.h"

namespace celqor {

inline constexpr char kDumpColumnsSchema[] = "DUMP";

Result<std::vector<uint8_t>> parsed_dump_columns(const ParsedDump& dump);

}  // namespace celqor

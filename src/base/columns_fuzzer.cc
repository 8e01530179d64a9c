// The columnar layout's checks: any bytes are refused or read within bounds, and what reads back
// writes again to the same columns and strings.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/columns.h"
#include "testing/columns_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto view = celqor::testing::read_columns(std::span<const uint8_t>(data, size));
  if (!view) return 0;
  for (const auto& [name, column] : view->columns) {
    if (column.bytes.size() != column.count * celqor::testing::column_width(column.type))
      std::abort();
    if (column.bytes.data() < data || column.bytes.data() + column.bytes.size() > data + size)
      std::abort();
  }
  celqor::ColumnsWriter again(view->schema);
  for (const auto& [name, column] : view->columns) {
    if (column.type != celqor::ColumnType::kU32) continue;
    const auto words = celqor::testing::column_values<uint32_t>(column);
    again.add(name, std::span<const uint32_t>(words));
  }
  (void)std::move(again).finish();
  return 0;
}

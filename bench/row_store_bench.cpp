// The row store alone: 1,000,000 rows of four cells appended 1024 at a time with
// RowStore::AppendRows, as a generation hands them to the result list (a row number, the carrier,
// a region text of 6 to 16 bytes, an 11-digit phone number). Every row's texts are made before the
// clock starts, so that what is timed is the store. Prints the fastest and the median time of the
// runs, in nanoseconds per row.
//   bench/row_store_bench [ROWS [RUNS]]
// Under callgrind, one run (RUNS = 1) gives AppendRows' instructions per row:
//   valgrind --tool=callgrind bench/row_store_bench 1000000 1
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/row_store.h"

namespace {

constexpr std::size_t kColumns = 4;
constexpr std::size_t kBlockRows = 1024;

// Region texts in code page 936, as the program keeps them: two bytes a character.
constexpr std::string_view kRegions[] = {
    "\xb1\xb1\xbe\xa9",                                  // 北京
    "\xb9\xe3\xb6\xab\xca\xa1\xb9\xe3\xd6\xdd\xca\xd0",  // 广东省广州市
    "\xba\xda\xc1\xfa\xbd\xad\xca\xa1\xb9\xfe\xb6\xfb\xb1\xf5\xca\xd0",  // 黑龙江省哈尔滨市
    "\xd5\xe3\xbd\xad\xca\xa1\xba\xbc\xd6\xdd\xca\xd0",                  // 浙江省杭州市
};
constexpr std::string_view kCarrier = "\xd2\xc6\xb6\xaf";  // 移动

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  // The digits of every row number and phone number, back to back; the cells point into them.
  std::string digits;
  digits.reserve(rows * 18);
  std::vector<std::size_t> starts;
  starts.reserve(rows * 2 + 1);
  char buffer[24];
  for (std::size_t i = 1; i <= rows; ++i) {
    starts.push_back(digits.size());
    digits.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, i).ptr);
    starts.push_back(digits.size());
    digits.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, 13800000000ULL + i * 7919 % 100000000).ptr);
  }
  starts.push_back(digits.size());
  std::vector<std::string_view> cells;
  cells.reserve(rows * kColumns);
  for (std::size_t i = 0; i < rows; ++i) {
    cells.emplace_back(digits.data() + starts[2 * i], starts[2 * i + 1] - starts[2 * i]);
    cells.push_back(kCarrier);
    cells.push_back(kRegions[i * 7 % std::size(kRegions)]);
    cells.emplace_back(digits.data() + starts[2 * i + 1], starts[2 * i + 2] - starts[2 * i + 1]);
  }

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    platform::RowStore store;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t first = 0; first < rows; first += kBlockRows) {
      const std::size_t count = std::min(kBlockRows, rows - first);
      const std::span<const std::string_view> block(cells.data() + first * kColumns, count * kColumns);
      if (store.AppendRows(block, kColumns) != static_cast<std::int32_t>(count)) {
        std::fprintf(stderr, "rows refused\n");
        return 1;
      }
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A row read back, so that nothing of the appending can be left out.
    if (store.Cell(static_cast<std::int32_t>(rows), 1) != std::to_string(rows)) {
      std::fprintf(stderr, "row %zu reads back wrong\n", rows);
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("%zu rows, %d runs: fastest %.1f ns per row, median %.1f ns per row\n", rows, runs,
              times.front() * 1e9 / static_cast<double>(rows), times[times.size() / 2] * 1e9 / static_cast<double>(rows));
  return 0;
}

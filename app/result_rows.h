// The rows a generation makes, on their way into the result list: gathered and appended a block at
// a time, so that a million rows take the list's lock a thousand times rather than five million.
// A row is taken only while the list has room for it; the rows gathered are in the list once
// Append has been called, at the latest when this object goes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {
class Unit;
}

namespace app {

class ResultRows {
 public:
  explicit ResultRows(platform::Unit* list);
  ResultRows(const ResultRows&) = delete;
  ResultRows& operator=(const ResultRows&) = delete;
  ~ResultRows() { Append(); }

  // Takes a row: its number, the carrier, the region, and the phone number, which is the segment
  // followed by the tail. False, and nothing taken, when the list has no room for another row.
  bool Add(std::int32_t number, std::string_view carrier, std::string_view region, std::string_view segment,
           std::string_view tail);
  // Appends the rows taken so far to the list.
  void Append();

 private:
  static constexpr std::int32_t kColumns = 4;
  static constexpr std::int32_t kBlockRows = 1024;

  platform::Unit* list_;
  std::int32_t room_;
  // The rows taken and not yet appended: their cells' bytes back to back, of which used_ are taken,
  // and the cells in them.
  std::vector<char> bytes_;
  std::size_t used_ = 0;
  std::vector<std::string_view> cells_;
};

}  // namespace app

// The rows a generation makes, on their way into the result list: gathered and appended a block at
// a time, so that a million rows take the list's lock a thousand times rather than five million.
// A row is taken only while the list has room for it; the rows gathered are in the list once
// Append has been called, at the latest when this object goes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/codec.h"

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

  // Takes a row of four cells; false, and nothing taken, when the list has no room for another.
  bool Add(std::string_view number, std::string_view carrier, std::string_view region, std::string_view phone);
  // Appends the rows taken so far to the list.
  void Append();

 private:
  static constexpr std::int32_t kColumns = 4;
  static constexpr std::int32_t kBlockRows = 1024;

  platform::Unit* list_;
  std::int32_t room_;
  std::int32_t rows_ = 0;                   // taken and not yet appended
  std::vector<platform::Text> cells_;       // kColumns a row, reused from block to block
  std::vector<std::string_view> appended_;  // the cells handed to the list
};

}  // namespace app

#include "app/result_rows.h"

#include <algorithm>
#include <charconv>

#include "platform/window.h"

namespace app {
namespace {

// Room for a row's bytes: the row number, the carrier, a region and the phone number seldom take
// more together.
constexpr std::size_t kRowBytes = 48;
constexpr std::size_t kNumberDigits = 11;  // a 32-bit number, its sign included

char* Put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

}  // namespace

ResultRows::ResultRows(platform::Unit* list) : list_(list), room_(platform::RowRoom(list)) {
  bytes_.resize(kBlockRows * kRowBytes);
  ends_.reserve(kBlockRows * kColumns);
  cells_.reserve(kBlockRows * kColumns);
}

bool ResultRows::Add(std::int32_t number, std::string_view carrier, std::string_view region, std::string_view segment,
                     std::string_view tail) {
  if (room_ == 0) return false;
  const std::size_t most = kNumberDigits + carrier.size() + region.size() + segment.size() + tail.size();
  if (bytes_.size() - used_ < most) bytes_.resize(used_ + std::max(most, kBlockRows * kRowBytes));
  char* const start = bytes_.data();
  char* out = start + used_;
  const auto endCell = [&] { ends_.push_back(static_cast<std::size_t>(out - start)); };
  out = std::to_chars(out, out + kNumberDigits, number).ptr;
  endCell();
  out = Put(out, carrier);
  endCell();
  out = Put(out, region);
  endCell();
  out = Put(Put(out, segment), tail);
  endCell();
  used_ = static_cast<std::size_t>(out - start);
  --room_;
  if (ends_.size() == kBlockRows * kColumns) Append();
  return true;
}

void ResultRows::Append() {
  if (ends_.empty()) return;
  cells_.clear();
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    cells_.emplace_back(bytes_.data() + start, end - start);
    start = end;
  }
  platform::AppendRows(list_, cells_, kColumns);
  used_ = 0;
  ends_.clear();
}

}  // namespace app

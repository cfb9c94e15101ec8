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
  cells_.reserve(kBlockRows * kColumns);
}

bool ResultRows::Add(std::int32_t number, std::string_view carrier, std::string_view region, std::string_view segment,
                     std::string_view tail) {
  if (room_ == 0) return false;
  // The cells point into the bytes, which never move while they hold rows: when the bytes have no
  // room for another row, the rows go to the list first, and a row longer than all the bytes gets
  // bytes of its length.
  const std::size_t most = kNumberDigits + carrier.size() + region.size() + segment.size() + tail.size();
  if (bytes_.size() - used_ < most) {
    Append();
    if (bytes_.size() < most) bytes_.resize(most);
  }
  char* out = bytes_.data() + used_;
  const auto cell = [&](char* end) {
    cells_.emplace_back(out, static_cast<std::size_t>(end - out));
    out = end;
  };
  cell(std::to_chars(out, out + kNumberDigits, number).ptr);
  cell(Put(out, carrier));
  cell(Put(out, region));
  cell(Put(Put(out, segment), tail));
  used_ = static_cast<std::size_t>(out - bytes_.data());
  --room_;
  if (cells_.size() == kBlockRows * kColumns) Append();
  return true;
}

void ResultRows::Append() {
  if (cells_.empty()) return;
  platform::AppendRows(list_, cells_, kColumns);
  cells_.clear();
  used_ = 0;
}

}  // namespace app

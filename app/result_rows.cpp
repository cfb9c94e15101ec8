#include "app/result_rows.h"

#include "platform/window.h"

namespace app {

ResultRows::ResultRows(platform::Unit* list)
    : list_(list), room_(platform::RowRoom(list)), cells_(kBlockRows * kColumns) {}

bool ResultRows::Add(std::string_view number, std::string_view carrier, std::string_view region,
                     std::string_view phone) {
  if (room_ == 0) return false;
  platform::Text* row = &cells_[static_cast<std::size_t>(rows_ * kColumns)];
  row[0].assign(number);
  row[1].assign(carrier);
  row[2].assign(region);
  row[3].assign(phone);
  --room_;
  if (++rows_ == kBlockRows) Append();
  return true;
}

void ResultRows::Append() {
  if (rows_ == 0) return;
  appended_.assign(cells_.begin(), cells_.begin() + rows_ * kColumns);
  platform::AppendRows(list_, appended_, kColumns);
  rows_ = 0;
}

}  // namespace app

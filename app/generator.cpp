#include "app/generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "app/deciphered_fields.h"
#include "app/field_cipher.h"
#include "app/main_window.h"
#include "app/random_source.h"
#include "app/result_rows.h"
#include "app/shared_state.h"
#include "app_texts.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/window.h"

namespace app {
namespace {

constexpr std::int32_t kTypeMismatchError = 5;
constexpr int kTailDigits = 4;

// A field that must be text, read into value (which keeps its memory from record to record). Any
// other kind of value ends the program with the run time's fatal error; a field that is empty in
// the database reads as the empty text.
const platform::Text& TextField(platform::ExternalDatabase& database, std::int32_t records, const platform::Text& name,
                                platform::FieldValue& value) {
  database.ReadField(records, name, value);
  if (value.type == platform::FieldType::Null) {
    value.text.clear();
  } else if (value.type != platform::FieldType::Text) {
    platform::FatalError(kTypeMismatchError, texts::TYPE_MISMATCH);
  }
  return value.text;
}

// A random tail of four digits, never all zero: the number drawn, with zeros before it.
struct Tail {
  std::array<char, kTailDigits> digits;
  std::string_view Digits() const { return {digits.data(), digits.size()}; }
};

Tail DrawTail() {
  Tail tail{};
  std::int32_t value = RandomInteger(1, 9999);
  for (auto digit = tail.digits.rbegin(); digit != tail.digits.rend(); ++digit, value /= 10) {
    *digit = static_cast<char>('0' + value % 10);
  }
  return tail;
}

}  // namespace

void GenerateNumbers(const platform::Text& carrier, const platform::Text& region) {
  // Reset.
  g_recordsFound = 0;
  ResetNumberArrays();

  // Select the carrier's records by its stored form. The enciphered carrier is base64, whose
  // alphabet has no quote, so the statement keeps its form.
  const platform::Text sql = texts::SELECT_BY_TYPE + EncodeField(carrier) + "'";
  platform::ExternalDatabase* database = platform::DatabaseOf(MainWindowUnit(texts::UNIT_DATABASE));
  const std::int32_t records = database != nullptr ? database->Query(sql) : 0;

  // Walk the records and take those whose region text holds the region, in the record set's order.
  RegionFields areas(region);
  const platform::Text areaName = "Area", numberName = "Number";
  platform::FieldValue field;
  while (database != nullptr && !database->EndOfSet(records)) {
    const RegionFields::Region& area = areas.Decipher(TextField(*database, records, areaName, field));
    if (area.holdsRegion) {
      g_segmentTexts->push_back(TextField(*database, records, numberName, field));
      g_regionTexts->push_back(area.text);
      g_recordsFound = 1;
    }
    database->MoveNext(records);
  }
  if (database != nullptr) {
    // A walk that ended at a record that could not be read (a damaged database) saw only part of
    // the records: nothing is taken, as when the query cannot run at all.
    if (database->WalkFailed(records)) {
      g_recordsFound = 0;
      ResetNumberArrays();
    }
    database->CloseRecordSet(records);
  }

  if (g_recordsFound == 0) {
    platform::KitMessageBox(texts::NO_RECORDS, 0, texts::TITLE_WARNING, MainWindow());
    SetChoiceListsDisabled(false);
    return;
  }

  // Prepare the rows: the bar's maximum and the count are read from the count box, one after the
  // other; a count below 1 makes no row, and the bar's maximum keeps the value read.
  platform::Unit* bar = MainWindowUnit(texts::UNIT_PROGRESS);
  platform::Unit* countBox = MainWindowUnit(texts::UNIT_COUNT);
  platform::Unit* list = MainWindowUnit(texts::UNIT_LIST);
  platform::Unit* carriers = MainWindowUnit(texts::UNIT_CARRIERS);
  g_generationFinished = 0;
  platform::WriteProperty(bar, platform::kPropPosition, 0);
  platform::WriteProperty(bar, platform::kPropMaximum,
                          platform::TextToInteger(platform::ReadText(countBox, platform::kPropText)));
  const std::int32_t count = std::max(0, platform::TextToInteger(platform::ReadText(countBox, platform::kPropText)));

  // The rows: a record drawn, a tail drawn, and the row with its four cells.
  const TextArray& regions = *g_regionTexts;
  SegmentFields segments(*g_segmentTexts, count);
  ResultRows rows(list);
  for (std::int32_t i = 1; i <= count; ++i) {
    platform::ProcessPendingEvents();
    platform::WriteProperty(bar, platform::kPropPosition, platform::ReadInteger(bar, platform::kPropPosition) + 1);
    const std::int32_t k = RandomInteger(1, static_cast<std::int32_t>(regions.size()));
    const Tail tail = DrawTail();
    if (!rows.Add(i, platform::EntryText(carriers, platform::ReadInteger(carriers, platform::kPropSelection)),
                  regions[k - 1], segments.Of(k), tail.Digits())) {
      // The list is full: the rows made so far stay, the others are not made.
      rows.Append();
      platform::KitMessageBox(texts::LIST_FULL, 0, texts::TITLE_WARNING, MainWindow());
      break;
    }
  }
  rows.Append();

  // Finish.
  g_generationFinished = 1;
  SetChoiceListsDisabled(false);
  platform::WriteProperty(bar, platform::kPropPosition, platform::ReadInteger(bar, platform::kPropMaximum));
}

}  // namespace app

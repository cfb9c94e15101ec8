#include "app/generator.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "app/field_cipher.h"
#include "app/main_window.h"
#include "app/random_source.h"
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

platform::Unit* Unit(const char* name) { return platform::FindUnit(MainWindow(), name); }

// A field that must be text. Any other kind of value ends the program with the run time's fatal
// error; a field that is empty in the database reads as the empty text.
platform::Text TextField(platform::ExternalDatabase& database, std::int32_t records, const char* name) {
  platform::FieldValue value = database.ReadField(records, name);
  if (value.type == platform::FieldType::Null) return {};
  if (value.type != platform::FieldType::Text) platform::FatalError(kTypeMismatchError, texts::TYPE_MISMATCH);
  return std::move(value.text);
}

// Runs work(begin, end) over [0, count) in up to parts pieces at once, one of them on the calling
// thread. A piece whose thread cannot be started runs on the calling thread instead.
void RunInParts(std::size_t count, unsigned parts, const std::function<void(std::size_t, std::size_t)>& work) {
  parts = static_cast<unsigned>(std::clamp<std::size_t>(count / 256, 1, parts));
  std::vector<std::thread> helpers;
  const std::size_t size = (count + parts - 1) / parts;
  for (unsigned part = 1; part < parts; ++part) {
    const std::size_t begin = part * size, end = std::min(count, begin + size);
    try {
      helpers.push_back(platform::StartJoinableThread([&work, begin, end] { work(begin, end); }));
    } catch (const std::system_error&) {
      work(begin, end);
    }
  }
  work(0, std::min(count, size));
  for (std::thread& helper : helpers) helper.join();
}

// Threads that decipher at once besides the worker: the window thread keeps a core.
unsigned DecipherParts() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u) - 1; }

// Records as the walk reads them, a chunk at a time; a helper thread deciphers a chunk's region
// fields while the walk reads the next.
struct RecordChunk {
  static constexpr std::size_t kSize = 8192;
  std::vector<platform::Text> areas;
  std::vector<platform::FieldValue> numbers;  // read as they come; they must be text only when taken
  std::vector<platform::Text> regionTexts;
  std::thread decipherer;

  void Decipher() {
    regionTexts.resize(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) regionTexts[i] = platform::ByteSetToText(DecodeField(areas[i]));
  }
  void StartDeciphering() {
    try {
      decipherer = platform::StartJoinableThread([this] { Decipher(); });
    } catch (const std::system_error&) {
      Decipher();
    }
  }
};

// The selected records of the carrier whose region text holds region, into the two arrays, in the
// order of the record set: what is taken, and in which order, is what a walk of one record after
// the other takes.
void SelectRecords(const platform::Text& carrier, const platform::Text& region) {
  // The enciphered carrier is base64, whose alphabet has no quote: the statement keeps its form.
  const platform::Text sql = texts::SELECT_BY_TYPE + EncodeField(carrier) + "'";
  platform::ExternalDatabase* database = platform::DatabaseOf(Unit(texts::UNIT_DATABASE));
  if (database == nullptr) return;
  const std::int32_t records = database->Query(sql);
  std::vector<std::unique_ptr<RecordChunk>> chunks;
  while (!database->EndOfSet(records)) {
    if (chunks.empty() || chunks.back()->areas.size() == RecordChunk::kSize) {
      if (!chunks.empty()) chunks.back()->StartDeciphering();
      chunks.push_back(std::make_unique<RecordChunk>());
      chunks.back()->areas.reserve(RecordChunk::kSize);
      chunks.back()->numbers.reserve(RecordChunk::kSize);
    }
    chunks.back()->areas.push_back(TextField(*database, records, "Area"));
    chunks.back()->numbers.push_back(database->ReadField(records, "Number"));
    database->MoveNext(records);
  }
  // A walk that ended at a record that could not be read (a damaged database) saw only part of the
  // records: nothing is taken, as when the query cannot run at all.
  const bool readWhole = !database->WalkFailed(records);
  database->CloseRecordSet(records);
  if (readWhole && !chunks.empty()) chunks.back()->Decipher();

  for (const std::unique_ptr<RecordChunk>& chunk : chunks) {
    if (chunk->decipherer.joinable()) chunk->decipherer.join();
    if (!readWhole) continue;
    for (std::size_t i = 0; i < chunk->regionTexts.size(); ++i) {
      if (platform::FindText(chunk->regionTexts[i], region) == -1) continue;
      platform::FieldValue& number = chunk->numbers[i];
      if (number.type != platform::FieldType::Text && number.type != platform::FieldType::Null) {
        platform::FatalError(kTypeMismatchError, texts::TYPE_MISMATCH);
      }
      g_segmentTexts->push_back(std::move(number.text));
      g_regionTexts->push_back(std::move(chunk->regionTexts[i]));
      g_recordsFound = 1;
    }
  }
}

void EnableChoiceLists() {
  platform::WriteProperty(Unit(texts::UNIT_CARRIERS), platform::kPropComboDisabled, false);
  platform::WriteProperty(Unit(texts::UNIT_REGIONS), platform::kPropComboDisabled, false);
}

// A random tail of four digits, never all zero.
platform::Text Tail() {
  const platform::Text digits = platform::IntegerToText(RandomInteger(1, 9999));
  return platform::RepeatText(kTailDigits - platform::TextLength(digits), "0") + digits;
}

}  // namespace

void GenerateNumbers(const platform::Text& carrier, const platform::Text& region) {
  g_recordsFound = 0;
  ResetNumberArrays();
  SelectRecords(carrier, region);

  if (g_recordsFound == 0) {
    platform::KitMessageBox(texts::NO_RECORDS, 0, texts::TITLE_WARNING, MainWindow());
    EnableChoiceLists();
    return;
  }

  platform::Unit* bar = Unit(texts::UNIT_PROGRESS);
  platform::Unit* countBox = Unit(texts::UNIT_COUNT);
  platform::Unit* list = Unit(texts::UNIT_LIST);
  platform::Unit* carriers = Unit(texts::UNIT_CARRIERS);
  g_generationFinished = 0;
  platform::WriteProperty(bar, platform::kPropPosition, 0);
  platform::WriteProperty(bar, platform::kPropMaximum,
                          platform::TextToInteger(platform::ReadText(countBox, platform::kPropText)));
  // A count below 1 makes no row; the bar's maximum keeps the value read.
  const std::int32_t count = std::max(0, platform::TextToInteger(platform::ReadText(countBox, platform::kPropText)));

  // The rows go out in batches. The draws of a batch are made in row order, before the rows of the
  // batch before it are appended; helper threads decipher its numbers meanwhile.
  const TextArray& segments = *g_segmentTexts;
  const TextArray& regions = *g_regionTexts;
  const auto records = static_cast<std::int32_t>(regions.size());
  struct Batch {
    std::vector<std::int32_t> picks;     // k of each row
    std::vector<platform::Text> phones;  // the number of each row: the deciphered segment and the tail
  };
  auto draw = [&](Batch& batch, std::int32_t rows) {
    batch.picks.resize(rows);
    batch.phones.resize(rows);
    for (std::int32_t j = 0; j < rows; ++j) {
      batch.picks[j] = RandomInteger(1, records);
      batch.phones[j] = Tail();
    }
  };
  auto decipher = [&](Batch& batch) {
    RunInParts(batch.picks.size(), DecipherParts(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        batch.phones[j] = platform::ByteSetToText(DecodeField(segments[batch.picks[j] - 1])) + batch.phones[j];
      }
    });
  };
  constexpr std::int32_t kFirstBatch = 64, kBatch = 4096;  // the first rows show at once
  Batch current, next;
  std::int32_t done = 0;
  draw(current, std::min(count, kFirstBatch));
  decipher(current);
  bool full = false;
  while (!full && done < count) {
    const std::int32_t rows = static_cast<std::int32_t>(current.picks.size());
    const std::int32_t following = std::min(count - done - rows, kBatch);
    draw(next, following);
    std::thread helper;
    try {
      helper = platform::StartJoinableThread([&decipher, &next] { decipher(next); });
    } catch (const std::system_error&) {
      decipher(next);
    }
    for (std::int32_t j = 0; j < rows; ++j) {
      const std::int32_t i = done + j + 1;
      platform::ProcessPendingEvents();
      platform::WriteProperty(bar, platform::kPropPosition, platform::ReadInteger(bar, platform::kPropPosition) + 1);
      const std::int32_t row = platform::InsertRow(list);
      if (row == 0) {
        // The list is full: the rows made so far stay, the others are not made.
        platform::KitMessageBox(texts::LIST_FULL, 0, texts::TITLE_WARNING, MainWindow());
        full = true;
        break;
      }
      platform::SetCellText(list, row, 1, platform::IntegerToText(i));
      platform::SetCellText(list, row, 2,
                            platform::EntryText(carriers, platform::ReadInteger(carriers, platform::kPropSelection)));
      platform::SetCellText(list, row, 3, regions[current.picks[j] - 1]);
      platform::SetCellText(list, row, 4, current.phones[j]);
    }
    if (helper.joinable()) helper.join();
    done += rows;
    std::swap(current, next);
  }

  g_generationFinished = 1;
  EnableChoiceLists();
  platform::WriteProperty(bar, platform::kPropPosition, platform::ReadInteger(bar, platform::kPropMaximum));
}

}  // namespace app

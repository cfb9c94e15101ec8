// The number database the build made (Data_jingjian.accdb), read back against the segment list it
// was made from, and the builder itself run on small inputs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/field_cipher.h"
#include "app/key_text.h"
#include "app_texts.h"
#include "cipher/commands.h"
#include "platform/codec.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using namespace cipher;

std::intptr_t Host(std::int32_t code, std::intptr_t first, std::intptr_t) {
  if (code != kNotifyAllocate) return 0;
  return reinterpret_cast<std::intptr_t>(std::malloc(static_cast<std::size_t>(first)));
}

// The generator's own calls: each field, key text, algorithm 2.
std::string Encipher(const std::string& bytes) { return app::EncodeField(bytes); }
std::string Decipher(const std::string& text) { return app::DecodeField(text); }

struct Segment {
  std::string carrier;  // UTF-8, as listed
  std::string region;
  std::string number;
};

std::vector<Segment> ReadSegments(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<Segment> segments;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Segment s;
    std::getline(fields, s.carrier, '\t');
    std::getline(fields, s.region, '\t');
    std::getline(fields, s.number, '\t');
    segments.push_back(s);
  }
  return segments;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

const std::vector<std::string> kCarriers = {"联通", "移动", "电信"};
// The region names of the program's choice list, code page 936.
const std::vector<platform::Text> kRegions = platform::SplitText(app::texts::REGION_NAMES, ",");

// Whether region holds one of the names, found as the generator finds it.
bool HoldsARegionName(const platform::Text& region) {
  for (const platform::Text& name : kRegions) {
    if (platform::FindText(region, name) > 0) return true;
  }
  return false;
}

class NumberDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { segments_ = new std::vector<Segment>(ReadSegments(NUMBER_SEGMENTS)); }
  static void TearDownTestSuite() {
    delete segments_;
    segments_ = nullptr;
  }

  void SetUp() override {
    ReceiveHostNotify(kNotifyRegisterHost, reinterpret_cast<std::intptr_t>(&Host), 0);
    ASSERT_EQ(sqlite3_open_v2(NUMBER_DATABASE, &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(db_);
    ReceiveHostNotify(kNotifyRegisterHost, 0, 0);
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    return statement;
  }

  static inline std::vector<Segment>* segments_ = nullptr;
  sqlite3* db_ = nullptr;
};

TEST_F(NumberDatabase, KeyTextIsTheThirteenCharacterTextOfTheKeyNumber) {
  EXPECT_EQ(app::KeyText(), "20221108.1314");
  EXPECT_EQ(app::KeyText(), platform::RealToText(app::kKeyNumber));
}

TEST_F(NumberDatabase, SegmentListCoversTheMobileRangeInOrder) {
  const auto& segments = *segments_;
  ASSERT_GT(segments.size(), 300000u);
  std::set<std::string> carriers;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    ASSERT_EQ(s.number.size(), 7u) << i;
    ASSERT_FALSE(s.region.empty()) << s.number;
    if (i > 0) {
      ASSERT_LT(segments[i - 1].number, s.number);
    }
    carriers.insert(s.carrier);
  }
  EXPECT_GE(segments.front().number, "1300000");
  EXPECT_LE(segments.back().number, "1999999");
  EXPECT_EQ(carriers, std::set<std::string>(kCarriers.begin(), kCarriers.end()));
}

TEST_F(NumberDatabase, TableHasTheThreeTextColumnsAndAnIndexOnType) {
  sqlite3_stmt* columns = Prepare("PRAGMA table_info(Number)");
  std::vector<std::string> names;
  while (sqlite3_step(columns) == SQLITE_ROW) {
    names.push_back(ColumnText(columns, 1));
    EXPECT_EQ(ColumnText(columns, 2), "TEXT") << names.back();
  }
  sqlite3_finalize(columns);
  EXPECT_EQ(names, (std::vector<std::string>{"type", "Area", "Number"}));

  sqlite3_stmt* plan = Prepare("EXPLAIN QUERY PLAN select Area from Number where type='x'");
  std::string detail;
  while (sqlite3_step(plan) == SQLITE_ROW) detail += ColumnText(plan, 3);
  sqlite3_finalize(plan);
  EXPECT_NE(detail.find("USING INDEX"), std::string::npos) << detail;
}

TEST_F(NumberDatabase, RowCountEqualsTheSegmentList) {
  sqlite3_stmt* count = Prepare("select count(*) from Number");
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(static_cast<std::size_t>(sqlite3_column_int64(count, 0)), segments_->size());
  sqlite3_finalize(count);
}

TEST_F(NumberDatabase, SampledRowsDecipherToTheSegmentListInItsOrder) {
  const auto& segments = *segments_;
  sqlite3_stmt* rows = Prepare("select type, Area, Number from Number");
  std::size_t index = 0;
  std::size_t checked = 0;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    ASSERT_LT(index, segments.size());
    if (index % 997 == 0 || index + 1 == segments.size()) {
      const Segment& s = segments[index];
      for (int column = 0; column < 3; ++column) ASSERT_EQ(sqlite3_column_type(rows, column), SQLITE_TEXT);
      EXPECT_EQ(Decipher(ColumnText(rows, 0)), platform::FromUtf8(s.carrier)) << index;
      EXPECT_EQ(Decipher(ColumnText(rows, 1)), platform::FromUtf8(s.region)) << index;
      EXPECT_EQ(Decipher(ColumnText(rows, 2)), s.number) << index;
      ++checked;
    }
    ++index;
  }
  sqlite3_finalize(rows);
  EXPECT_EQ(index, segments.size());
  EXPECT_GE(checked, segments.size() / 997);
}

TEST_F(NumberDatabase, FieldsAreStoredEncipheredNotPlain) {
  sqlite3_stmt* row = Prepare("select type, Area, Number from Number limit 1");
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  const Segment& s = segments_->front();
  EXPECT_EQ(ColumnText(row, 0), Encipher(platform::FromUtf8(s.carrier)));
  EXPECT_NE(ColumnText(row, 1), platform::FromUtf8(s.region));
  EXPECT_NE(ColumnText(row, 2), s.number);
  sqlite3_finalize(row);
}

TEST_F(NumberDatabase, EveryCarrierAndRegionPairHasRecords) {
  for (const std::string& carrier : kCarriers) {
    const std::string type = Encipher(platform::FromUtf8(carrier));
    ASSERT_FALSE(type.empty());
    sqlite3_stmt* select = Prepare("select Area from Number where type=?");
    ASSERT_EQ(sqlite3_bind_text(select, 1, type.c_str(), -1, SQLITE_TRANSIENT), SQLITE_OK);
    std::set<std::string> areas;  // enciphered; the same region gives the same text
    while (sqlite3_step(select) == SQLITE_ROW) areas.insert(ColumnText(select, 0));
    sqlite3_finalize(select);
    ASSERT_FALSE(areas.empty()) << carrier;

    std::vector<std::string> regions;
    for (const std::string& area : areas) regions.push_back(Decipher(area));
    ASSERT_EQ(kRegions.size(), 31u);
    for (const platform::Text& name : kRegions) {
      bool found = false;
      for (const std::string& region : regions) found = found || platform::FindText(region, name) > 0;
      EXPECT_TRUE(found) << carrier << " / " << platform::ToUtf8(name);
    }
  }
}

// A record can be drawn only through the region name its region text holds, so every record must
// hold one.
TEST_F(NumberDatabase, EveryRecordsRegionTextHoldsARegionName) {
  sqlite3_stmt* select = Prepare("select distinct Area from Number");
  std::size_t areas = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const platform::Text region = Decipher(ColumnText(select, 0));
    EXPECT_TRUE(HoldsARegionName(region)) << platform::ToUtf8(region);
    ++areas;
  }
  sqlite3_finalize(select);
  EXPECT_GT(areas, 300u);

  // The data's short form "天津" became the name of the list, and nothing else of its records changed.
  std::size_t tianjin = 0;
  for (const Segment& s : *segments_) {
    if (s.number >= "1772600" && s.number <= "1772609") {
      EXPECT_EQ(s.carrier, "电信") << s.number;
      EXPECT_EQ(s.region, "天津市") << s.number;
      ++tianjin;
    }
  }
  EXPECT_EQ(tianjin, 10u);
}

// The builder on a small input of its own: the same input twice gives the same bytes, and a
// malformed input fails without leaving a file behind.
class NumberDatabaseBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("number_database_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static int Build(const fs::path& input, const fs::path& output) {
    const std::string command =
        std::string("\"") + NUMBER_DATABASE_BUILDER + "\" \"" + input.string() + "\" \"" + output.string() + "\"";
    return std::system(command.c_str());
  }

  fs::path dir_;
};

TEST_F(NumberDatabaseBuilder, SameInputGivesTheSameFile) {
  const fs::path input = dir_ / "small.tsv";
  {
    std::ofstream out(input, std::ios::binary);
    out << "联通\t山东省济南市\t1300000\n移动\t广西南宁市\t1340000\n电信\t新疆乌鲁木齐市\t1899999\n";
  }
  ASSERT_EQ(Build(input, dir_ / "a.accdb"), 0);
  ASSERT_EQ(Build(input, dir_ / "b.accdb"), 0);
  const std::string a = ReadBytes(dir_ / "a.accdb");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, ReadBytes(dir_ / "b.accdb"));
  EXPECT_FALSE(fs::exists(dir_ / "a.accdb.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "a.accdb.tmp-journal"));
}

TEST_F(NumberDatabaseBuilder, MalformedInputFailsAndLeavesNoFile) {
  const fs::path input = dir_ / "bad.tsv";
  {
    std::ofstream out(input, std::ios::binary);
    out << "联通\t山东省济南市\t1300000\n移动\t1340000\n";
  }
  EXPECT_NE(Build(input, dir_ / "bad.accdb"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "bad.accdb"));
}

}  // namespace

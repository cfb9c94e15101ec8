// Generations in the real main window on the offscreen platform: the start and region handlers,
// the worker and the rows it makes, from small databases made by the database builder and from the
// full one. Each test runs in a process of its own and loads the main window once; the tests share
// the folder of this program, their run directory, and run one at a time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/field_cipher.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/random_source.h"
#include "app/shared_state.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/units.h"
#include "platform/window.h"
#include "tests/app/window_driver.h"
#include "tests/platform_ui/probe_process.h"
#include "tests/platform_ui/ui_test_support.h"

namespace app {
namespace {

using namespace app::testing;
using platform::testing::Outcome;

const QString kNoRecords = QStringLiteral("由于是精简数据库，数据不完整，请更换运营商或归属地后继续尝试生成");

// ---- the rows ----

TEST(Generation, TenRowsByDefaultFromTheFullDatabase) {
  Start(NUMBER_DATABASE);
  Generate(kMobile, kGuangdong, "10");

  // The segments of each carrier and region text, as the database was made from them.
  std::set<std::tuple<std::string, std::string, std::string>> segments;
  std::size_t matching = 0;
  std::ifstream in(NUMBER_SEGMENTS);
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    const std::string carrier = line.substr(0, a), region = line.substr(a + 1, b - a - 1);
    segments.emplace(carrier, region, line.substr(b + 1));
    if (carrier == "移动" && region.find("广东省") == 0) ++matching;
  }

  ASSERT_EQ(platform::RowCount(List()), 10);
  for (std::int32_t row = 1; row <= 10; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, 1), std::to_string(row));
    EXPECT_EQ(Cell(row, 2), "移动");
    const std::string region = Cell(row, 3), number = Cell(row, 4);
    EXPECT_NE(region.find("广东省"), std::string::npos);
    ASSERT_EQ(number.size(), 11u);
    EXPECT_TRUE(segments.count({"移动", region, number.substr(0, 7)})) << region << " " << number;
    EXPECT_TRUE(IsTail(number.substr(7))) << number;
  }
  ExpectBar(10, 10);
  EXPECT_EQ(g_generationFinished.load(), 1);
  EXPECT_EQ(g_recordsFound.load(), 1);
  EXPECT_TRUE(ListsEnabled());
  // Every record of the carrier whose region text holds the name was taken, and only those.
  EXPECT_EQ(g_regionTexts->size(), matching);
  EXPECT_EQ(g_segmentTexts->size(), matching);
}

// Each row is the record and the tail that its two draws give, in that order, whether the segments
// are deciphered as rows draw them (fewer rows than records) or all before the first row (more).
TEST(Generation, EachRowIsTheRecordAndTheTailItsDrawsGive) {
  Start(NUMBER_DATABASE);
  for (const char* count : {"25", "50000"}) {
    SCOPED_TRACE(count);
    constexpr std::uint32_t kSeed = 20261214;
    const std::int32_t before = platform::RowCount(List());  // a generation appends its rows
    SeedRandom(kSeed);
    Generate(kMobile, kGuangdong, count);
    const TextArray& regions = *g_regionTexts;
    const TextArray& segments = *g_segmentTexts;
    const auto rows = static_cast<std::int32_t>(std::stol(count));
    ASSERT_EQ(platform::RowCount(List()), before + rows);

    SeedRandom(kSeed);
    for (std::int32_t row = 1; row <= rows; ++row) {
      const std::int32_t k = RandomInteger(1, static_cast<std::int32_t>(regions.size()));
      const std::string tail = std::to_string(10000 + RandomInteger(1, 9999)).substr(1);
      const platform::Text segment = platform::ByteSetToText(DecodeField(segments[k - 1]));
      ASSERT_EQ(platform::CellText(List(), before + row, 3), regions[k - 1]) << "row " << row;
      ASSERT_EQ(platform::CellText(List(), before + row, 4), segment + tail) << "row " << row;
    }
  }
}

TEST(Generation, ACountOfNothingMakesNoRowYetFinishes) {
  Start(SMALL_DATABASE);
  for (const char* count : {"0", ""}) {
    SCOPED_TRACE(count);
    g_generationFinished = 0;
    Generate(kMobile, kGuangdong, count);
    EXPECT_EQ(platform::RowCount(List()), 0);
    EXPECT_EQ(g_generationFinished.load(), 1);  // the export is allowed
    ExpectBar(0, 0);
    EXPECT_TRUE(ListsEnabled());
  }
}

// Whatever the count box holds, a count below 1 makes no row and the generation finishes as usual:
// the export is allowed, both lists are enabled, and the bar stands at the count read, drawn empty
// and still.
TEST(Generation, ACountBelowOneMakesNoRowAndTheBarStandsEmpty) {
  Start(SMALL_DATABASE);
  Generate(kMobile, kGuangdong, "3");
  auto* barWidget = qobject_cast<QProgressBar*>(Bar()->widget());
  ASSERT_NE(barWidget, nullptr);
  struct Case {
    const char* count;
    std::int32_t read;
  };
  const Case cases[] = {{"-5", -5},
                        {"-0", 0},
                        {"  -3", -3},
                        {"0", 0},
                        {"", 0},
                        {"abc", 0},
                        {"-99999999999", std::numeric_limits<std::int32_t>::min()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    g_generationFinished = 0;
    Generate(kMobile, kGuangdong, c.count);
    EXPECT_EQ(platform::RowCount(List()), 3);
    EXPECT_EQ(g_generationFinished.load(), 1);
    ExpectBar(c.read, c.read);
    EXPECT_TRUE(ListsEnabled());
    // The bar shows the worker's last writes once the window has caught up with them; a minimum
    // equal to the maximum would be Qt's busy bar.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return barWidget->minimum() < barWidget->maximum() && barWidget->value() == barWidget->minimum(); },
        5000))
        << "drawn from " << barWidget->minimum() << " to " << barWidget->maximum() << " at " << barWidget->value();
  }
  Generate(kMobile, kGuangdong, "2");
  EXPECT_EQ(platform::RowCount(List()), 5);
  ExpectBar(2, 2);
}

TEST(Generation, TwoGenerationsAppendAndNumberAfresh) {
  Start(SMALL_DATABASE);
  Generate(kMobile, kGuangdong, "3");
  Generate(kTelecom, kBeijing, "2");
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3", "1", "2"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"移动", "移动", "移动", "电信", "电信"}));
  // 电信 in 北京市 is one record: its rows differ in their tails only.
  for (std::int32_t row = 4; row <= 5; ++row) {
    EXPECT_EQ(Cell(row, 3), "北京市");
    EXPECT_EQ(Cell(row, 4).substr(0, 7), "1330000");
    EXPECT_TRUE(IsTail(Cell(row, 4).substr(7)));
  }
  for (std::int32_t row = 1; row <= 3; ++row) {
    EXPECT_TRUE(Cell(row, 4).starts_with("138000")) << Cell(row, 4);
  }
  ExpectBar(2, 2);
}

TEST(Generation, TheRegionNameMatchesWhereACharacterBegins) {
  Start(SMALL_DATABASE);
  Generate(kUnicom, kGuangxi, "20");
  // "肮阄鳌" holds the bytes of "广西" from its second byte on: not a match. The longer names that
  // begin with "广西" are, in record order.
  EXPECT_EQ(Utf8(*g_regionTexts), (std::vector<std::string>{"广西南宁市", "广西壮族自治区桂林市"}));
  ASSERT_EQ(g_segmentTexts->size(), 2u);
  EXPECT_EQ(DecodeField((*g_segmentTexts)[0]), "1300771");  // kept enciphered
  for (const std::string& region : Column(3)) EXPECT_TRUE(region == "广西南宁市" || region == "广西壮族自治区桂林市");
}

TEST(Generation, NoMatchingRecordWarnsAndLeavesTheListAndBar) {
  Start(SMALL_DATABASE);
  Generate(kMobile, kGuangdong, "3");
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  Generate(kTelecom, kGuangdong, "5");
  ExpectWarning(*seen, kNoRecords);
  EXPECT_EQ(platform::RowCount(List()), 3);
  ExpectBar(3, 3);
  EXPECT_EQ(g_generationFinished.load(), 1);  // the earlier rows can still be exported
  EXPECT_EQ(g_recordsFound.load(), 0);
  EXPECT_TRUE(g_regionTexts->empty());
  EXPECT_TRUE(ListsEnabled());
}

TEST(Generation, WithoutADatabaseWarns) {
  Start("");
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  Generate(kMobile, kGuangdong, "10");
  ExpectWarning(*seen, kNoRecords);
  EXPECT_EQ(platform::RowCount(List()), 0);
  EXPECT_EQ(g_generationFinished.load(), 0);
  ExpectBar(0, 100);
  EXPECT_TRUE(ListsEnabled());
}

// A number database made here with the builder's cipher calls, in a folder of this test's own, and
// opened in the main window's database unit: create makes the table, and insert (with ?1 to ?3 for
// the enciphered carrier, region and segment), when given, adds one record of 移动 for each record.
struct OwnRecord {
  platform::Text region;
  std::string segment;
};
fs::path OwnDatabaseFolder(const std::string& name) {
  return fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}
void OpenOwnDatabase(const fs::path& folder, const char* create, const char* insert,
                     const std::vector<OwnRecord>& records) {
  fs::create_directories(folder);
  const fs::path file = folder / "Data_jingjian.accdb";
  fs::remove(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, create, nullptr, nullptr, nullptr), SQLITE_OK);
  for (const OwnRecord& record : insert != nullptr ? records : std::vector<OwnRecord>()) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, insert, -1, &statement, nullptr), SQLITE_OK);
    const std::string fields[3] = {EncodeField(G("移动")), EncodeField(record.region), EncodeField(record.segment)};
    for (int i = 0; i < 3; ++i) sqlite3_bind_text(statement, i + 1, fields[i].c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  platform::ExternalDatabase* database = platform::DatabaseOf(Unit("外部数据库_ODBC方式"));
  ASSERT_TRUE(database->Open(NumberDatabaseConnectionText(platform::FromUtf8(folder.string())), false, false));
}

// A region text longer than all the room the generator gathers rows in: the rows before it, it and
// those after it keep their cells.
TEST(Generation, ARegionTextLongerThanARowBlockKeepsEveryCell) {
  Start(SMALL_DATABASE);
  const platform::Text longRegion = G("广东省") + platform::Text(100000, 'x'), shortRegion = G("广东省深圳市");
  const fs::path folder = OwnDatabaseFolder("generation-long");
  ASSERT_NO_FATAL_FAILURE(OpenOwnDatabase(folder, "create table Number (type text, Area text, Number text)",
                                          "insert into Number values (?1, ?2, ?3)",
                                          {{shortRegion, "1380001"}, {longRegion, "1380002"}}));

  const std::int32_t before = platform::RowCount(List());
  Generate(kMobile, kGuangdong, "3000");
  ASSERT_EQ(platform::RowCount(List()), before + 3000);
  std::int32_t longRows = 0;
  for (std::int32_t row = 1; row <= 3000; ++row) {
    const platform::Text region = platform::CellText(List(), before + row, 3);
    const std::string phone = Cell(before + row, 4);
    ASSERT_EQ(Cell(before + row, 1), std::to_string(row));
    ASSERT_EQ(Cell(before + row, 2), "移动");
    ASSERT_TRUE(region == shortRegion || region == longRegion) << "row " << row;
    ASSERT_EQ(phone.substr(0, 7), region == longRegion ? "1380002" : "1380001") << "row " << row;
    ASSERT_TRUE(IsTail(phone.substr(7))) << "row " << row;
    longRows += region == longRegion;
  }
  EXPECT_GT(longRows, 0);
  EXPECT_LT(longRows, 3000);
  platform::DatabaseOf(Unit("外部数据库_ODBC方式"))->Close();
  fs::remove_all(folder);
}

// Databases whose table lacks what the generator reads, made here with the builder's cipher calls.
TEST(Generation, ADatabaseWithoutItsTableOrFields) {
  Start(SMALL_DATABASE);
  struct Case {
    const char* name;
    const char* create;  // the table, with ? for the enciphered carrier, region and segment
    const char* insert;
    bool warns;
  };
  const Case cases[] = {
      {"no table", "create table Other (type text)", nullptr, true},
      {"no Area", "create table Number (type text, Number text)", "insert into Number values (?1, ?3)", true},
      {"Area empty", "create table Number (type text, Area text, Number text)",
       "insert into Number values (?1, null, ?3)", true},
      {"no Number", "create table Number (type text, Area text)", "insert into Number values (?1, ?2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = OwnDatabaseFolder("generation");
    ASSERT_NO_FATAL_FAILURE(OpenOwnDatabase(folder, c.create, c.insert, {{G("广东省广州市"), "1380000"}}));

    const std::int32_t rowsBefore = platform::RowCount(List());
    auto seen = std::make_shared<SeenBox>();
    CloseNextBox(seen);
    Generate(kMobile, kGuangdong, "2");
    if (c.warns) {
      ExpectWarning(*seen, kNoRecords);
      EXPECT_EQ(platform::RowCount(List()), rowsBefore);
    } else {
      // Without the field the segments read as empty: the number is the tail alone.
      EXPECT_FALSE(seen->seen);
      ASSERT_EQ(platform::RowCount(List()), rowsBefore + 2);
      EXPECT_TRUE(IsTail(Cell(rowsBefore + 1, 4))) << Cell(rowsBefore + 1, 4);
      EXPECT_EQ(Cell(rowsBefore + 1, 3), "广东省广州市");
    }
    platform::DatabaseOf(Unit("外部数据库_ODBC方式"))->Close();
    fs::remove_all(folder);
  }
}

// Overwrites the middle leaf pages of the table Number with zeros, as a damaged disk or a torn copy
// would: a walk of the table reads the records before them and then meets the damage.
void DamageTheMiddleOfTheTable(const fs::path& file) {
  std::vector<std::int64_t> leaves;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* pages = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "select pageno from dbstat where name = 'Number' and pagetype = 'leaf' order by path", -1,
                         &pages, nullptr),
      SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(pages) == SQLITE_ROW) leaves.push_back(sqlite3_column_int64(pages, 0));
  sqlite3_finalize(pages);
  sqlite3_close(db);
  ASSERT_GE(leaves.size(), 6u);

  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[2] = {};
  bytes.seekg(16);  // the page size, big-endian; 1 stands for 65536
  bytes.read(reinterpret_cast<char*>(header), 2);
  const std::size_t pageSize = header[0] == 0 && header[1] == 1 ? 65536 : header[0] << 8 | header[1];
  ASSERT_GE(pageSize, 512u);
  const std::string zeros(pageSize, '\0');
  for (std::size_t i = leaves.size() / 2; i < leaves.size() / 2 + 2; ++i) {
    bytes.seekp(static_cast<std::streamoff>((leaves[i] - 1) * pageSize));
    bytes.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ASSERT_TRUE(bytes.flush());
}

TEST(Generation, ADatabaseDamagedInTheMiddleWarnsAndDrawsNothing) {
  // A database the builder makes from 2,000 records of 移动 and 联通 in 广东省: its table spans many
  // pages, and the damage lies among the records that a generation of 移动 takes.
  const fs::path folder = fs::temp_directory_path() / ("generation-damaged-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "whole");
  {
    std::ofstream tsv(folder / "records.tsv", std::ios::binary);
    for (int i = 0; i < 2000; ++i) tsv << (i % 2 ? "联通" : "移动") << "\t广东省广州市\t" << 1340000 + i << "\n";
  }
  const fs::path whole = folder / "whole" / "Data_jingjian.accdb", damaged = folder / "damaged.accdb";
  const std::string build = std::string("\"") + NUMBER_DATABASE_BUILDER + "\" \"" + (folder / "records.tsv").string() +
                            "\" \"" + whole.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(build.c_str()), 0);
  fs::copy_file(whole, damaged);
  ASSERT_NO_FATAL_FAILURE(DamageTheMiddleOfTheTable(damaged));

  Start(damaged.string());
  // The select itself runs: the damage is met during the walk, after records have been read.
  platform::ExternalDatabase* database = platform::DatabaseOf(Unit("外部数据库_ODBC方式"));
  const std::int32_t records = database->Query("select * from [Number] where [type]='" + EncodeField(G("移动")) + "'");
  ASSERT_GT(records, 0);
  std::int32_t read = 0;
  for (; !database->EndOfSet(records); database->MoveNext(records)) ++read;
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 1000);
  EXPECT_TRUE(database->WalkFailed(records));
  database->CloseRecordSet(records);

  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  Generate(kMobile, kGuangdong, "5");
  ExpectWarning(*seen, kNoRecords);
  EXPECT_EQ(platform::RowCount(List()), 0);
  EXPECT_EQ(g_recordsFound.load(), 0);
  EXPECT_TRUE(g_regionTexts->empty());
  EXPECT_TRUE(g_segmentTexts->empty());
  EXPECT_EQ(g_generationFinished.load(), 0);
  ExpectBar(0, 100);
  EXPECT_TRUE(ListsEnabled());

  // The same database undamaged gives its rows: the warning came from the damage.
  ASSERT_TRUE(
      database->Open(NumberDatabaseConnectionText(platform::FromUtf8((folder / "whole").string())), true, false));
  Generate(kMobile, kGuangdong, "5");
  EXPECT_EQ(platform::RowCount(List()), 5);
  EXPECT_EQ(g_regionTexts->size(), 1000u);
  database->Close();
  fs::remove_all(folder);
}

TEST(Generation, AFullListRefusesFurtherRowsAndKeepsThoseMade) {
  Start(SMALL_DATABASE);
  platform::SetRowLimit(List(), 25);
  Generate(kMobile, kGuangdong, "3");
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  Generate(kTelecom, kBeijing, "99999999999");  // beyond 32 bits: the largest count
  ExpectWarning(*seen, QStringLiteral("结果列表最多容纳一千万行，已满。已生成的号码都保留，其余的不再生成。"));
  ASSERT_EQ(platform::RowCount(List()), 25);
  EXPECT_EQ(Cell(25, 1), "22");
  EXPECT_EQ(Cell(3, 2), "移动");
  EXPECT_EQ(g_generationFinished.load(), 1);
  ExpectBar(2147483647, 2147483647);
  EXPECT_TRUE(ListsEnabled());
}

// ---- while a generation runs ----

TEST(Generation, EditingTheCountDuringAGenerationChangesNothing) {
  Start(NUMBER_DATABASE);
  Choose(kMobile, kGuangdong, "200000");
  ClickStart();
  ASSERT_TRUE(WaitFor([] { return platform::RowCount(List()) > 0 || !g_generationRunning.load(); }));
  auto* edit = qobject_cast<QLineEdit*>(Unit("编辑框EX_次数")->widget());
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "3");
  EXPECT_EQ(platform::ReadText(Unit("编辑框EX_次数"), platform::kPropText), "3");
  ASSERT_TRUE(WaitFor([] { return !g_generationRunning.load(); }));
  EXPECT_EQ(platform::RowCount(List()), 200000);
  ExpectBar(200000, 200000);
}

TEST(Generation, AClickWhileOneRunsStartsNoSecond) {
  Start(NUMBER_DATABASE);
  Choose(kMobile, kGuangdong, "100000");
  ClickStart();
  ASSERT_TRUE(WaitFor([] { return platform::RowCount(List()) > 0 || !g_generationRunning.load(); }));
  ClickStart();
  ClickStart();
  ASSERT_TRUE(WaitFor([] { return !g_generationRunning.load(); }));
  ASSERT_EQ(platform::RowCount(List()), 100000);
  EXPECT_EQ(Cell(100000, 1), "100000");
  EXPECT_EQ(g_generationFinished.load(), 1);
  EXPECT_TRUE(ListsEnabled());
}

// Also run under ThreadSanitizer: the worker writes the controls while the window thread draws them.
TEST(Generation, AWorkerWritesTheListWhileTheWindowAnswers) {
  Start(NUMBER_DATABASE);
  Choose(kMobile, kGuangdong, "300000");
  // A timer of the window thread that notes how far the list had come each time it fired.
  std::vector<std::int32_t> seenRows;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { seenRows.push_back(platform::RowCount(List())); });
  timer.start(5);
  ClickStart();
  EXPECT_TRUE(platform::ReadBool(Carriers(), platform::kPropComboDisabled));
  EXPECT_TRUE(platform::ReadBool(Regions(), platform::kPropComboDisabled));
  ASSERT_TRUE(WaitFor([] { return !g_generationRunning.load(); }));
  timer.stop();
  EXPECT_TRUE(std::any_of(seenRows.begin(), seenRows.end(), [](std::int32_t rows) {
    return rows > 0 && rows < 300000;
  })) << "the window thread never ran while rows were being made";
  // The view caught up with every row.
  auto* view = Unit("超级列表框EX1")->widget();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(platform::RowCount(List()), 300000);
  EXPECT_EQ(Cell(300000, 1), "300000");
  EXPECT_TRUE(ListsEnabled());
}

// ---- the start handler ----

TEST(StartHandler, AMissingChoiceIsWarnedAboutInABoxOf350Pixels) {
  Start(SMALL_DATABASE);
  const std::int32_t choices[][2] = {{0, 0}, {kMobile, 0}, {0, kGuangdong}};
  for (const auto& [carrier, region] : choices) {
    SCOPED_TRACE(carrier * 100 + region);
    auto seen = std::make_shared<SeenBox>();
    CloseNextBox(seen);
    Choose(carrier, region, "10");
    ClickStart();
    ExpectWarning(*seen, QStringLiteral("您是不是漏选了运营商或者归属地，请选择后再次尝试生成。"));
    EXPECT_EQ(seen->width, 350);
    EXPECT_FALSE(g_generationRunning.load());
    EXPECT_TRUE(ListsEnabled());
    EXPECT_EQ(platform::RowCount(List()), 0);
  }
}

TEST(StartHandler, AWorkerThatCannotStartIsToldAndTheListsComeBack) {
  Start(SMALL_DATABASE);
  SetThreadStarter([](void (*)()) { return false; });
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  Choose(kMobile, kGuangdong, "10");
  ClickStart();
  ExpectWarning(*seen, QStringLiteral("无法启动生成号码的线程，请稍后再试。"));
  EXPECT_FALSE(g_generationRunning.load());
  EXPECT_TRUE(ListsEnabled());
  EXPECT_EQ(platform::RowCount(List()), 0);

  SetThreadStarter(nullptr);  // the platform's again: the next click generates
  Generate(kMobile, kGuangdong, "10");
  EXPECT_EQ(platform::RowCount(List()), 10);
}

// ---- the region handler ----

// The user picks entry index (from 0) of the region list's drop-down list.
void PickRegion(int index) {
  auto* combo = qobject_cast<QComboBox*>(Regions()->widget());
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

TEST(RegionHandler, WithoutACarrierOneIsChosenAtOnceThenItWaits) {
  Start("");  // no connection: the random source is unseeded
  auto* carrierCombo = qobject_cast<QComboBox*>(Carriers()->widget());
  auto* regionCombo = qobject_cast<QComboBox*>(Regions()->widget());
  QString carrierShownDuringWait, regionShownDuringWait;
  QTimer::singleShot(50, [&] {
    carrierShownDuringWait = carrierCombo->currentText();
    regionShownDuringWait = regionCombo->lineEdit()->text();
  });
  QElapsedTimer clock;
  clock.start();
  PickRegion(kGuangdong - 1);
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_EQ(platform::ReadInteger(Carriers(), platform::kPropSelection), kTelecom);
  EXPECT_EQ(carrierShownDuringWait, QStringLiteral("电信"));
  EXPECT_EQ(regionShownDuringWait, QString());  // the picked region shows once the handler returned
  EXPECT_EQ(regionCombo->lineEdit()->text(), QStringLiteral("广东省"));
  EXPECT_EQ(platform::ReadInteger(Regions(), platform::kPropSelection), kGuangdong);
}

TEST(RegionHandler, WithACarrierChosenNothingChanges) {
  Start(SMALL_DATABASE);
  platform::WriteProperty(Carriers(), platform::kPropSelection, kUnicom);
  PickRegion(kGuangxi - 1);
  PickRegion(kGuangxi - 1);  // the same entry again
  EXPECT_EQ(platform::ReadInteger(Carriers(), platform::kPropSelection), kUnicom);
  EXPECT_EQ(platform::ReadInteger(Regions(), platform::kPropSelection), kGuangxi);
}

// ---- the whole program ----

fs::path ProbeDirectory() { return fs::path(GENERATION_PROBE).parent_path(); }

Outcome RunProbe(const QString& mode) { return platform::testing::RunProbe(GENERATION_PROBE, mode); }

// Runs the probe with a copy of the database file beside it.
Outcome RunProbeOn(const char* databaseFile, const QString& mode) {
  const fs::path database = ProbeDirectory() / "Data_jingjian.accdb";
  fs::remove(database);
  fs::copy_file(databaseFile, database);
  const Outcome outcome = RunProbe(mode);
  fs::remove(database);
  return outcome;
}

TEST(Program, ClosingTheWindowDuringAGenerationEndsItCleanly) {
  const Outcome outcome = RunProbeOn(NUMBER_DATABASE, "close-during-generation");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
  EXPECT_EQ(outcome.output, QStringLiteral("closing;cleanup;"));
}

// A count below 1 ends nothing: the generation makes no row and the program goes on until its
// window is closed.
TEST(Program, ACountBelowOneLeavesTheProgramRunning) {
  const Outcome outcome = RunProbeOn(SMALL_DATABASE, "count-below-1");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
  EXPECT_EQ(outcome.output, QStringLiteral("rows:0;closing;cleanup;"));
}

// A stored field that is not text ends the program with the run time's fatal error 5.
TEST(Program, AFieldThatIsNotTextEndsTheProgramWithError5) {
  struct Case {
    const char* name;
    const char* insert;  // ?1 the enciphered 移动, ?2 the enciphered 广东省广州市
  };
  const Case cases[] = {
      {"Area a number", "insert into Number values (?1, 12345, 'x')"},
      {"Number binary", "insert into Number values (?1, ?2, x'00ff')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path database = ProbeDirectory() / "Data_jingjian.accdb";
    fs::remove(database);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    // Columns without a declared type keep the kind of each value.
    ASSERT_EQ(sqlite3_exec(db, "create table Number (type text, Area, Number)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, c.insert, -1, &insert, nullptr), SQLITE_OK);
    const std::string carrier = EncodeField(G("移动")), region = EncodeField(G("广东省广州市"));
    sqlite3_bind_text(insert, 1, carrier.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, region.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    const Outcome outcome = RunProbe("generate");
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_TRUE(outcome.output.startsWith(QStringLiteral("box:错误:运行时出错!"))) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("错误代码：5")));
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("错误信息：数据或数组类型不匹配")));
    EXPECT_FALSE(outcome.output.contains(QStringLiteral("cleanup;")));
    fs::remove(database);
  }
}

}  // namespace
}  // namespace app

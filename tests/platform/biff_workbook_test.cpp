#include "platform/biff_workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "platform/little_endian.h"
#include "workbook_test_support.h"

namespace platform {
namespace {

using testing::AddToLastSheet;
using testing::CellRecord;
using testing::CheckWithOutsideReaders;
using testing::EveryKindOfCell;
using testing::Formula;
using testing::NewStream;
using testing::Record;
using testing::ReplaceInGlobals;
using testing::SomeBytes;
using testing::Special;
using testing::TempDir;
using testing::U32;
using testing::UnicodeString;
using testing::Utf16;
using testing::Words;

constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;

BiffWorkbook ReadOrFail(std::string stream) {
  std::string error;
  std::optional<BiffWorkbook> book = BiffWorkbook::Read(std::move(stream), &error);
  if (!book) throw std::runtime_error("not read: " + error);
  return std::move(*book);
}

struct Expected {
  std::uint16_t row;
  std::uint8_t column;
  CellValue::Kind kind;
  std::u16string text = {};
  double number = 0;
  std::uint8_t code = 0;
};

void ExpectCells(const BiffWorkbook& book, std::size_t sheet, const std::vector<Expected>& expected) {
  const std::span<const Cell> cells = book.Cells(sheet);
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(::testing::Message() << "row " << e.row << " column " << int{e.column});
    EXPECT_EQ(cells[i].row, e.row);
    EXPECT_EQ(cells[i].column, e.column);
    ASSERT_EQ(cells[i].value.kind, e.kind);
    if (e.kind == CellValue::Kind::Text) {
      EXPECT_EQ(book.Text(cells[i].value), e.text);
    } else if (e.kind == CellValue::Kind::Number) {
      EXPECT_EQ(cells[i].value.number, e.number);
    } else if (e.kind != CellValue::Kind::Blank) {
      EXPECT_EQ(cells[i].value.code, e.code);
    }
  }
}

using Kind = CellValue::Kind;
const std::vector<Expected> kEveryKind = {
    {0, 0, Kind::Text, u"shared"},
    {0, 1, Kind::Text, u"label"},
    {0, 2, Kind::Text, u"标签"},
    {0, 3, Kind::Text, u"rich"},
    {1, 0, Kind::Number, {}, 2.5},
    {1, 1, Kind::Number, {}, 7},
    {1, 2, Kind::Number, {}, 12.34},
    {1, 3, Kind::Number, {}, 0.5},
    {1, 4, Kind::Number, {}, 1},
    {1, 5, Kind::Number, {}, 2},
    {1, 6, Kind::Number, {}, 3},
    {2, 0, Kind::Boolean, {}, 0, 1},
    {2, 1, Kind::Error, {}, 0, 7},
    {2, 2, Kind::Number, {}, 42},
    {2, 3, Kind::Text, u"ab计算"},
    {2, 4, Kind::Boolean, {}, 0, 1},
    {2, 5, Kind::Error, {}, 0, 0x2A},
    {2, 6, Kind::Text, u""},
    {3, 0, Kind::Blank},
    {3, 1, Kind::Blank},
    {3, 2, Kind::Blank},
    {3, 3, Kind::Blank},
    {5, 0, Kind::Text, u"富"},
};

TEST(BiffWorkbook, MakesAWorkbookOfEmptySheets) {
  const std::string stream = NewStream({u"Sheet1", u"数据", u"Sheet3"});
  const BiffWorkbook book = ReadOrFail(stream);
  ASSERT_EQ(book.SheetCount(), 3u);
  EXPECT_EQ(book.SheetName(1), u"数据");
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_TRUE(book.IsWorksheet(s));
    EXPECT_TRUE(book.Cells(s).empty());
    EXPECT_EQ(book.LastUsedRow(s), std::nullopt);
  }
  EXPECT_FALSE(book.Changed());
  EXPECT_EQ(book.Write(), stream) << "nothing changed, nothing rewritten";

  const std::vector<std::u16string> refused[] = {
      {}, {u""}, {u"1234567890123456789012345678901x"}, {u"a/b"}, {u"a[b]"}, {u"a:b"}, {u"Sheet1", u"SHEET1"},
  };
  for (const auto& names : refused) EXPECT_FALSE(testing::NewWorkbookStream(names)) << names.size();
}

TEST(BiffWorkbook, ReadsEveryKindOfCellAndKeepsThemWhenRowsAreAdded) {
  BiffWorkbook book = ReadOrFail(EveryKindOfCell());
  ExpectCells(book, 0, kEveryKind);
  EXPECT_EQ(book.LastUsedRow(0), 5);
  EXPECT_EQ(book.RowCells(0, 2).size(), 7u);
  EXPECT_TRUE(book.RowCells(0, 4).empty());

  const std::pair<std::uint8_t, std::uint32_t> added[] = {{1, book.ShareText(u"新")}, {3, book.ShareText(u"shared")}};
  EXPECT_EQ(added[1].second, 0u) << "a text already in the table is shared, not added again";
  ASSERT_TRUE(book.AppendRow(0, added));
  const std::string written = book.Write();

  std::vector<Expected> expected = kEveryKind;
  expected.push_back({6, 1, Kind::Text, u"新"});
  expected.push_back({6, 3, Kind::Text, u"shared"});
  ExpectCells(ReadOrFail(written), 0, expected);
  // The old cells are copied as they were: the formula with its STRING and CONTINUE, the
  // phonetic block of a shared string.
  const std::string original = EveryKindOfCell();
  const std::size_t formula = original.find(Formula(2, 3, Special(0, 0)));
  const std::size_t group = original.find(Formula(2, 4, Special(1, 1))) - formula;
  EXPECT_NE(written.find(original.substr(formula, group)), std::string::npos);
  EXPECT_NE(written.find(SomeBytes(6, 1)), std::string::npos);

  TempDir dir;
  const std::filesystem::path file = dir.path() / "cells.xls";
  testing::WriteBytes(file, CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", written).Write());
  testing::WorkbookExpectation want{file, {"Sheet1"}, {}, {}};
  want.rows.emplace_back("Sheet1", std::vector<std::vector<std::string>>{
                                       {"shared", "label", "标签", "rich"},
                                       {"2.5", "7.0", "12.34", "0.5", "1.0", "2.0", "3.0"},
                                       {"1", "7", "42.0", "ab计算", "1", "42", ""},
                                       {},
                                       {},
                                       {"富"},
                                       {"", "新", "", "shared"},
                                   });
  EXPECT_EQ(CheckWithOutsideReaders(want), "");
}

TEST(BiffWorkbook, ReadsSharedStringsAcrossContinueRecords) {
  // A rich string, a phonetic one, a string whose characters all lie in the next record (behind
  // its option byte) and one that goes on in two-byte characters there.
  const std::string runs = Words({0, 1, 2, 2});
  const std::string phonetic = SomeBytes(12, 7);
  const std::string sst =
      Record(kSst, U32(5) + U32(5) + UnicodeString(u"plain", false) + Words({4}) + char(0x08) + Words({2}) + "rich" +
                       runs + Words({2}) + char(0x05) + U32(12) + Utf16(u"汉字") + phonetic + Words({3}) + char(0)) +
      Record(kContinue, char(1) + Utf16(u"续写字") + Words({6}) + char(0) + "abc") +
      Record(kContinue, char(1) + Utf16(u"一二三"));
  std::string cells;
  for (std::uint16_t i = 0; i < 5; ++i) cells += CellRecord(0x00FD, i, 0, U32(i));
  BiffWorkbook book = ReadOrFail(AddToLastSheet(ReplaceInGlobals(NewStream({u"Sheet1"}), kSst, sst), cells));
  ExpectCells(book, 0,
              {{0, 0, Kind::Text, u"plain"},
               {1, 0, Kind::Text, u"rich"},
               {2, 0, Kind::Text, u"汉字"},
               {3, 0, Kind::Text, u"续写字"},
               {4, 0, Kind::Text, u"abc一二三"}});

  // Written again with a new row, the runs and the phonetic block stay with their strings.
  const std::pair<std::uint8_t, std::uint32_t> added[] = {{0, book.ShareText(u"x")}};
  ASSERT_TRUE(book.AppendRow(0, added));
  const std::string written = book.Write();
  EXPECT_NE(written.find(Words({4}) + char(0x08) + Words({2}) + "rich" + runs), std::string::npos);
  EXPECT_NE(written.find(Words({2}) + char(0x05) + U32(12) + Utf16(u"汉字") + phonetic), std::string::npos);
  ExpectCells(ReadOrFail(written), 0,
              {{0, 0, Kind::Text, u"plain"},
               {1, 0, Kind::Text, u"rich"},
               {2, 0, Kind::Text, u"汉字"},
               {3, 0, Kind::Text, u"续写字"},
               {4, 0, Kind::Text, u"abc一二三"},
               {5, 0, Kind::Text, u"x"}});
}

// Texts of many lengths, some in one byte a character, some CJK, some of surrogate pairs, so that
// the CONTINUE records of the table start at every kind of place in a string.
std::u16string VariedText(int i) {
  static const std::u16string pieces[] = {u"a", u"号码", u"\U0001F600", u"Z9", u"\U00020000"};
  std::u16string text;
  for (int k = 0; k < 1 + (i * 7) % 37; ++k) text += pieces[(i + k * (i % 5 + 1)) % 5];
  return text + u"#" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
}

TEST(BiffWorkbook, WritesRowsAndStringsThatOutsideReadersRead) {
  BiffWorkbook book = ReadOrFail(NewStream({u"Sheet1", u"Sheet2"}));
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 1000; ++r) {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> cells;
    std::vector<std::string>& row = rows.emplace_back();
    for (std::uint8_t c = 0; c < 4; ++c) {
      const std::u16string text = VariedText(r * 4 + c);
      cells.emplace_back(c * 2, book.ShareText(text));  // every other column
      row.push_back(ToUtf8(FromUtf16(text)));
      if (c < 3) row.emplace_back();
    }
    ASSERT_TRUE(book.AppendRow(1, cells)) << r;
  }
  const std::string written = book.Write();
  const BiffWorkbook again = ReadOrFail(written);
  ASSERT_EQ(again.Cells(1).size(), 4000u);
  for (std::size_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(again.Text(again.Cells(1)[i].value), VariedText(static_cast<int>(i))) << i;
  }

  TempDir dir;
  const std::filesystem::path file = dir.path() / "strings.xls";
  testing::WriteBytes(file, CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", written).Write());
  testing::WorkbookExpectation want{file, {"Sheet1", "Sheet2"}, {{"Sheet1", {}}, {"Sheet2", rows}}, {}};
  EXPECT_EQ(CheckWithOutsideReaders(want), "");
}

TEST(BiffWorkbook, MovesThePositionsOfTheSheetsItDidNotChange) {
  // Sheet2 gets rows (and so an INDEX with DBCELLs); then Sheet1 gets rows, the string table grows
  // and Sheet2 moves: its INDEX must follow. Sheet3 is turned into a chart sheet, kept as it is.
  BiffWorkbook first = ReadOrFail(NewStream({u"Sheet1", u"Sheet2", u"Sheet3"}));
  for (int r = 0; r < 40; ++r) {
    const std::pair<std::uint8_t, std::uint32_t> cell[] = {{0, first.ShareText(u"s2-" + VariedText(r))}};
    ASSERT_TRUE(first.AppendRow(1, cell));
  }
  std::string stream = first.Write();
  // Sheet3 as a chart: its BOUNDSHEET's type and its BOF's.
  const std::size_t bound = stream.find(std::string("Sheet3")) - 8;
  stream[bound + 5] = 2;
  const std::size_t chart = le::Get32(stream, bound);
  le::Set16(stream, chart + 6, 0x0020);
  // Past its BOF and INDEX (whose position of DEFCOLWIDTH moves with it), the chart is kept.
  const std::string chartBytes = stream.substr(chart + 40);

  BiffWorkbook second = ReadOrFail(stream);
  EXPECT_FALSE(second.IsWorksheet(2));
  std::vector<std::vector<std::string>> sheet1;
  for (int r = 0; r < 300; ++r) {
    const std::pair<std::uint8_t, std::uint32_t> cell[] = {{0, second.ShareText(u"s1-" + VariedText(r))}};
    ASSERT_TRUE(second.AppendRow(0, cell));
    sheet1.push_back({ToUtf8(FromUtf16(u"s1-" + VariedText(r)))});
  }
  EXPECT_FALSE(second.AppendRow(2, std::span<const std::pair<std::uint8_t, std::uint32_t>>()))
      << "a chart takes no rows";
  const std::string written = second.Write();
  EXPECT_EQ(written.substr(written.size() - chartBytes.size()), chartBytes);

  std::vector<std::vector<std::string>> sheet2;
  for (int r = 0; r < 40; ++r) sheet2.push_back({ToUtf8(FromUtf16(u"s2-" + VariedText(r)))});
  TempDir dir;
  const std::filesystem::path file = dir.path() / "moved.xls";
  testing::WriteBytes(file, CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", written).Write());
  // xlrd leaves chart sheets out.
  testing::WorkbookExpectation want{file, {"Sheet1", "Sheet2"}, {{"Sheet1", sheet1}, {"Sheet2", sheet2}}, {}};
  EXPECT_EQ(CheckWithOutsideReaders(want), "");
}

TEST(BiffWorkbook, AddsNoRowBeyondTheLastAndNoBadRow) {
  const std::string rowRecord = Record(0x0208, Words({65535, 0, 0, 255, 0, 0, 0x0100, 0x000F}));
  BiffWorkbook full = ReadOrFail(AddToLastSheet(NewStream({u"Sheet1"}), rowRecord));
  EXPECT_EQ(full.LastUsedRow(0), 65535) << "a ROW record of its own makes a row used";
  const std::pair<std::uint8_t, std::uint32_t> cell[] = {{0, full.ShareText(u"x")}};
  EXPECT_FALSE(full.AppendRow(0, cell));
  EXPECT_FALSE(full.Changed());

  BiffWorkbook almost = ReadOrFail(AddToLastSheet(NewStream({u"Sheet1"}), CellRecord(0x0201, 65534, 3, "")));
  const std::pair<std::uint8_t, std::uint32_t> other[] = {{0, almost.ShareText(u"x")}};
  EXPECT_TRUE(almost.AppendRow(0, other));
  EXPECT_EQ(almost.LastUsedRow(0), 65535);
  EXPECT_FALSE(almost.AppendRow(0, other));
  EXPECT_EQ(ReadOrFail(almost.Write()).LastUsedRow(0), 65535);

  BiffWorkbook book = ReadOrFail(NewStream({u"Sheet1"}));
  const std::uint32_t x = book.ShareText(u"x");
  const std::vector<std::vector<std::pair<std::uint8_t, std::uint32_t>>> bad = {
      {},
      {{2, x}, {1, x}},
      {{1, x}, {1, x}},
      {{0, x + 1}},
  };
  for (const auto& cells : bad) EXPECT_FALSE(book.AppendRow(0, cells)) << cells.size();
  EXPECT_FALSE(book.AppendRow(1, std::span(bad[3]))) << "no such sheet";
  EXPECT_FALSE(book.Changed());
}

TEST(BiffWorkbook, RefusesDamagedStreams) {
  const std::string good = EveryKindOfCell();
  ASSERT_TRUE(BiffWorkbook::Read(good));
  const std::string fresh = NewStream({u"Sheet1"});
  const auto patched = [](std::string stream, std::size_t at, std::uint16_t value) {
    le::Set16(stream, at, value);
    return stream;
  };
  const std::size_t boundSheet = fresh.find(std::string("Sheet1")) - 8;
  const std::size_t firstLabel = good.find(CellRecord(0x00FD, 0, 0, U32(0)));

  struct Case {
    const char* name;
    std::string stream;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", "not a BIFF8"},
      {"BIFF5", patched(fresh, 4, 0x0500), "not a BIFF8"},
      {"a worksheet first", patched(fresh, 6, 0x0010), "not a BIFF8"},
      {"encrypted", ReplaceInGlobals(fresh, 0x0042, Record(0x002F, Words({0}))), "encrypted"},
      {"cut inside a record", good.substr(0, good.size() - 10), "damaged"},
      {"the globals without EOF", fresh.substr(0, le::Get32(fresh, boundSheet) - 4), "damaged"},
      {"a sheet that points nowhere", patched(fresh, boundSheet, 3), "damaged"},
      {"a cell naming a string that is not there", patched(good, firstLabel + 10, 9), "string that is not there"},
      {"a string table that promises more", ReplaceInGlobals(fresh, kSst, Record(kSst, U32(1) + U32(1000))), "damaged"},
      {"a string longer than the table",
       ReplaceInGlobals(fresh, kSst, Record(kSst, U32(1) + U32(1) + Words({9}) + char(0) + "abc")), "damaged"},
      {"cells beyond the last column",
       AddToLastSheet(fresh, Record(0x00BE, Words({0, 250, 15, 15, 15, 15, 15, 15, 15, 255}))), "damaged"},
      {"a cell record too short", AddToLastSheet(fresh, Record(0x0203, Words({0, 0, 15}))), "damaged"},
      {"a label longer than its record", AddToLastSheet(fresh, CellRecord(0x0204, 0, 0, Words({50}) + char(0) + "abc")),
       "damaged"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(BiffWorkbook::Read(c.stream, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace platform

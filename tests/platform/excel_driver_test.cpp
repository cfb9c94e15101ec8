#include "platform/excel_driver.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "platform/connection_text.h"
#include "platform/external_database.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "workbook_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::AsOrdinaryUser;
using testing::CheckWithOutsideReaders;
using testing::FileSizeLimit;
using testing::FolderListing;
using testing::MakeWorkbookFile;
using testing::Gbk;
using testing::ReadBytes;
using testing::StreamSpec;
using testing::TempDir;
using testing::WorkbookSheet;
using testing::WriteBytes;

std::vector<Text> Titles() { return {Gbk("序号"), Gbk("运营商"), Gbk("归属地"), Gbk("手机号码")}; }

// What an office suite puts beside the workbook: a VBA project, property sets, the document
// class and a stream of its own, some in the mini stream and one in whole sectors.
std::vector<StreamSpec> OtherStreams() {
  return {
      {"\x01"
       "CompObj",
       testing::SomeBytes(104, 11)},
      {"\x05SummaryInformation", testing::SomeBytes(388, 12)},
      {"\x05"
       "DocumentSummaryInformation",
       testing::SomeBytes(564, 13)},
      {"_VBA_PROJECT_CUR/PROJECT", testing::SomeBytes(514, 14)},
      {"_VBA_PROJECT_CUR/PROJECTwm", testing::SomeBytes(104, 15)},
      {"_VBA_PROJECT_CUR/VBA/dir", testing::SomeBytes(560, 16)},
      {"_VBA_PROJECT_CUR/VBA/_VBA_PROJECT", testing::SomeBytes(2745, 17)},
      {"_VBA_PROJECT_CUR/VBA/ThisWorkbook", testing::SomeBytes(1262, 18)},
      {"_VBA_PROJECT_CUR/VBA/Sheet1", testing::SomeBytes(977, 19)},
      {"SuiteExtension", testing::SomeBytes(202, 20)},
      {"LargeExtension", testing::SomeBytes(9000, 21)},
  };
}

// The workbook the export starts from: "Sheet1" with the four titles, "Sheet2" and "Sheet3"
// empty, in a compound file that libgsf writes with the other streams.
std::string TemplateFile() {
  const std::string made = MakeWorkbookFile({{"Sheet1", Titles()}, {"Sheet2", {}}, {"Sheet3", {}}}).value();
  std::vector<StreamSpec> streams = {{"Workbook", *CompoundFile::Read(made)->FindRootStream(u"Workbook")}};
  for (StreamSpec& spec : OtherStreams()) streams.push_back(std::move(spec));
  return testing::GsfCompoundFile(streams);
}

// A path as the export has it from the save dialog: code page 936.
Text ExportPath(const fs::path& path) { return Gbk(path.string()); }

// The connection text of the export: its folder part ends at the path's last "\", if any.
Text ExportConnection(const Text& path) {
  return "ODBC;DBQ=" + path + ";DefaultDir=" + LeftText(path, FindTextFromEnd(path, "\\")) +
         ";Driver={Microsoft Excel Driver (*.xls)};DriverId=790;FIL=excel 8.0;MaxBufferSize=2048;MaxScanRows=8;"
         "PageTimeout=5;ReadOnly=0;SafeTransactions=0;Threads=3;UID=admin;UserCommitSync=Yes;";
}

Text Quoted(const Text& text) {
  Text out;
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

// The statement the export makes of a row.
Text ExportInsert(const std::vector<Text>& cells) {
  const std::vector<Text> titles = Titles();
  return "insert into [Sheet1$] ([" + titles[0] + "],[" + titles[1] + "],[" + titles[2] + "],[" + titles[3] +
         "]) values ('" + Quoted(cells[0]) + "','" + Quoted(cells[1]) + "','" + Quoted(cells[2]) + "','" +
         Quoted(cells[3]) + "')";
}

std::vector<std::string> Utf8Row(const std::vector<Text>& row) {
  std::vector<std::string> out;
  for (const Text& cell : row) out.push_back(ToUtf8(cell));
  return out;
}

// The expectation of the export's file: the template's sheets, the titles and these rows, the
// other streams unchanged.
testing::WorkbookExpectation ExportExpectation(const fs::path& file, const std::vector<std::vector<Text>>& rows) {
  testing::WorkbookExpectation want{file, {"Sheet1", "Sheet2", "Sheet3"}, {}, OtherStreams()};
  std::vector<std::vector<std::string>> sheet1 = {Utf8Row(Titles())};
  for (const auto& row : rows) sheet1.push_back(Utf8Row(row));
  want.rows = {{"Sheet1", sheet1}, {"Sheet2", {}}, {"Sheet3", {}}};
  return want;
}

std::vector<std::vector<FieldValue>> SelectAll(ExternalDatabase& db, const Text& table) {
  const std::int32_t handle = db.Query("select * from [" + table + "]");
  std::vector<std::vector<FieldValue>> rows;
  while (!db.EndOfSet(handle)) {
    auto& row = rows.emplace_back();
    for (const Text& title : Titles()) row.push_back(db.ReadField(handle, title));
    db.MoveNext(handle);
  }
  db.CloseRecordSet(handle);
  return rows;
}

std::vector<std::vector<FieldValue>> AsFields(const std::vector<std::vector<Text>>& rows) {
  std::vector<std::vector<FieldValue>> out;
  for (const auto& row : rows) {
    auto& fields = out.emplace_back();
    for (const Text& cell : row) fields.push_back(FieldValue::OfText(cell));
  }
  return out;
}

class ExcelDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_);
    WriteBytes(file_, template_);
  }

  const std::string template_ = TemplateFile();
  TempDir dir_;
  // "乗" is 0x81 0x5C in code page 936: its second byte is a backslash, and no folder separator.
  const fs::path folder_ = dir_.path() / "号码乗";
  const fs::path file_ = folder_ / "导出.xls";
  const Text path_ = ExportPath(file_);
  ExternalDatabase db_;
};

TEST(ExcelStatement, ReadsTheStatementsOfTheDriver) {
  using Kind = ExcelStatement::Kind;
  const std::vector<Text> titles = Titles();
  struct Case {
    Text sql;
    ExcelStatement expected;
  };
  const Case cases[] = {
      {ExportInsert({"1", Gbk("联通"), Gbk("it's [北京]"), "13800138000"}),
       {Kind::Insert, "Sheet1$", titles, {"1", Gbk("联通"), Gbk("it's [北京]"), "13800138000"}}},
      {"INSERT INTO [Sheet1$] VALUES ('a','b')", {Kind::Insert, "Sheet1$", std::nullopt, {"a", "b"}}},
      {" insert\tinto Sheet1$ (a, [b c]) values ( 'x' , 'it''s' ) ; ",
       {Kind::Insert, "Sheet1$", std::vector<Text>{"a", "b c"}, {"x", "it's"}}},
      {"insert into [Sheet1$]([a])values('')", {Kind::Insert, "Sheet1$", std::vector<Text>{"a"}, {""}}},
      {"insert into [Sheet1$] ([a]) values ('''')", {Kind::Insert, "Sheet1$", std::vector<Text>{"a"}, {"'"}}},
      // Trail bytes that look like "]" and "\" belong to their characters.
      {"insert into [\x81\x5D$] ([\x81\x5C]) values ('\x81\x5D)')",
       {Kind::Insert, "\x81\x5D$", std::vector<Text>{"\x81\x5C"}, {"\x81\x5D)"}}},
      {"insert into [Sheet1$] ([a]) values ('" + Gbk("😀") + "')",
       {Kind::Insert, "Sheet1$", std::vector<Text>{"a"}, {Gbk("😀")}}},
      {"select * from [Sheet1$]", {Kind::Select, "Sheet1$", std::nullopt, {}}},
      {"SELECT*FROM[Sheet1$];", {Kind::Select, "Sheet1$", std::nullopt, {}}},
      {"Select * From " + Gbk("数据") + "$", {Kind::Select, Gbk("数据") + "$", std::nullopt, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseExcelStatement(c.sql), c.expected) << ToUtf8(c.sql);

  const std::string refused[] = {
      "",
      ";",
      "delete from [Sheet1$]",
      "update [Sheet1$] set [a] = 'x'",
      "select a from [Sheet1$]",
      "select * from",
      "select * from []",
      "select * from [Sheet1$] where 1",
      "select * from [Sheet1$];;",
      "select * from [Sheet1$]; select * from [Sheet1$]",
      "insert [Sheet1$] values ('x')",
      "insertinto [Sheet1$] values ('x')",
      "insert into [Sheet1$ values ('x')",
      "insert into [Sheet1$] values ('a'",
      "insert into [Sheet1$] values ('a)",
      "insert into [Sheet1$] values ('a',)",
      "insert into [Sheet1$] values ()",
      "insert into [Sheet1$] values (x)",
      "insert into [Sheet1$] values (1)",
      "insert into [Sheet1$] values (NULL)",
      "insert into [Sheet1$] ([a] values ('x')",
      "insert into [Sheet1$] () values ('x')",
      "insert into [Sheet1$] ([a],) values ('x')",
      "insert into [Sheet1$] values ('x') ('y')",
      "insert into [Sheet1$] values ('x'); delete from [Sheet1$]",
      std::string("insert into [Sheet1$] values ('x\0y')", 36),
      std::string("select * from [Sheet1$]\0", 24),
  };
  for (const std::string& sql : refused) EXPECT_FALSE(ParseExcelStatement(sql)) << sql;
}

TEST_F(ExcelDriverTest, ExportsRowsThatOutsideReadersRead) {
  const std::vector<std::vector<Text>> rows = {
      {"1", Gbk("联通"), Gbk("广东省广州市"), "13000001234"},  {"2", Gbk("移动"), Gbk("it's [北京]"), "''"},
      {"3", Gbk("电信"), Gbk("😀𠀀 beyond code page 936"), ""}, {"4", Gbk("€"), "\\", "a;b=c"},
      {"5", std::string(32767, 'x'), Gbk("乗乚"), "1"},
  };
  ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
  for (const auto& row : rows) EXPECT_TRUE(db_.Execute(ExportInsert(row))) << ToUtf8(row[2]);
  EXPECT_EQ(db_.Query(ExportInsert(rows[0])), 0) << "an insert gives no record set and does not run";
  EXPECT_EQ(SelectAll(db_, "Sheet1$"), AsFields(rows)) << "the rows read back before the close";
  EXPECT_TRUE(db_.Close());

  EXPECT_EQ(CheckWithOutsideReaders(ExportExpectation(file_, rows)), "");

  ASSERT_TRUE(db_.Open(ExportConnection(path_), true, false));
  EXPECT_EQ(SelectAll(db_, "Sheet1$"), AsFields(rows));
  EXPECT_EQ(SelectAll(db_, "Sheet2$"), (std::vector<std::vector<FieldValue>>{}));
  db_.Close();

  const std::unique_ptr<ExcelTables> tables = ExcelTables::Open(ReadBytes(file_));
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->Tables(), (std::vector<Text>{"Sheet1$", "Sheet2$", "Sheet3$"}));
  EXPECT_EQ(tables->Columns("Sheet1$"), Titles());
  EXPECT_TRUE(tables->Columns("Sheet2$").empty());
}

TEST_F(ExcelDriverTest, FailedStatementsChangeNothingAndKeepTheRowsBefore) {
  const std::vector<Text> titles = Titles();
  const std::vector<Text> kept = {"1", Gbk("联通"), Gbk("北京市"), "13000000001"};
  ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
  ASSERT_TRUE(db_.Execute(ExportInsert(kept)));
  const Text all = "values ('1','2','3','4')";
  const std::string refused[] = {
      "insert into [Sheet4$] " + all,                               // no such sheet
      "insert into [Sheet1] " + all,                                // a sheet is a table with "$"
      "insert into [Sheet2$] ([a]) values ('1')",                   // a sheet without titles
      "insert into [Sheet1$] ([" + titles[0] + "x]) values ('1')",  // no such column
      "insert into [Sheet1$] ([" + titles[0] + "],[" + titles[0] + "]) values ('1','2')",
      "insert into [Sheet1$] values ('1','2','3')",                    // fewer values than columns
      "insert into [Sheet1$] values ('1','2','3','4','5')",            // more
      "insert into [Sheet1$] ([" + titles[0] + "]) values ('1','2')",  // more than the columns named
      "insert into [Sheet1$] ([" + titles[0] + "]) values ('\x81')",   // half a character
      "insert into [Sheet1$] ([" + titles[0] + "]) values ('\xFF\xFF')",
      "insert into [Sheet1$] ([" + titles[0] + "]) values ('" + std::string(32768, 'x') + "')",
      "insert into [Sheet1$] " + all + " junk",
      "delete from [Sheet1$]",
      "",
  };
  for (const std::string& sql : refused) EXPECT_FALSE(db_.Execute(sql)) << ToUtf8(sql.substr(0, 80));
  EXPECT_TRUE(db_.Execute("select * from [Sheet1$]")) << "a select runs, its rows passed over";
  EXPECT_FALSE(db_.Execute("select * from [Sheet4$]"));
  EXPECT_EQ(db_.Query("select * from [Sheet4$]"), 0);
  EXPECT_TRUE(db_.Close());
  EXPECT_EQ(CheckWithOutsideReaders(ExportExpectation(file_, {kept})), "");
}

TEST_F(ExcelDriverTest, LeavesTheFileAloneWhenNothingWasAdded) {
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  for (const bool readOnly : {true, false}) {
    ASSERT_TRUE(db_.Open(ExportConnection(path_), readOnly, false));
    // Read-only, an insert is refused; writable, this one fails.
    EXPECT_FALSE(db_.Execute(ExportInsert({"1", "2", "3", readOnly ? "4" : "\x81"})));
    EXPECT_EQ(SelectAll(db_, "Sheet1$"), (std::vector<std::vector<FieldValue>>{}));
    EXPECT_TRUE(db_.Close());
  }
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
  EXPECT_EQ(ReadBytes(file_), template_);
}

TEST_F(ExcelDriverTest, OpensOnlyWorkbooksAndCreatesNothing) {
  const std::string workbook = *CompoundFile::Read(template_)->FindRootStream(u"Workbook");
  const auto asFile = [](std::string stream) {
    return CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", std::move(stream)).Write();
  };
  std::string biff5 = workbook;
  le::Set16(biff5, 4, 0x0500);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case files[] = {
      {"empty.xls", ""},
      {"text.xls", std::string(3000, 'x')},
      {"other.xls", testing::GsfCompoundFile({{"Book", workbook}})},
      {"half.xls", template_.substr(0, template_.size() / 2)},
      {"encrypted.xls",
       asFile(testing::ReplaceInGlobals(workbook, 0x0042, testing::Record(0x002F, testing::Words({0}))))},
      {"biff5.xls", asFile(biff5)},
      {"cut.xls", asFile(workbook.substr(0, workbook.size() - 100))},
  };
  for (const Case& c : files) WriteBytes(folder_ / c.name, c.bytes);
  fs::create_directory(folder_ / "folder.xls");
  std::set<fs::path> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) before.insert(entry.path());

  std::vector<Text> texts;
  for (const Case& c : files) texts.push_back(ExportConnection(ExportPath(folder_ / c.name)));
  for (const char* missing : {"missing.xls", "missing/x.xls", "missing\\x.xls", "folder.xls"}) {
    texts.push_back(ExportConnection(ExportPath(folder_) + "/" + missing));
  }
  texts.push_back(ExportConnection(path_ + std::string(1, '\0')));
  texts.push_back("Driver={Microsoft Excel Driver (*.xls)};ReadOnly=0");
  texts.push_back("Driver={Microsoft Excel Driver (*.xls)};DBQ=");
  for (const bool readOnly : {true, false}) {
    for (const Text& text : texts) EXPECT_FALSE(db_.Open(text, readOnly, false)) << ToUtf8(text.substr(0, 120));
  }
  std::set<fs::path> after;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) after.insert(entry.path());
  EXPECT_EQ(after, before);
  for (const Case& c : files) EXPECT_EQ(ReadBytes(folder_ / c.name), c.bytes) << c.name;

  std::string error;
  EXPECT_FALSE(ExcelTables::Open(files[4].bytes, &error));
  EXPECT_NE(error.find("encrypted"), std::string::npos) << error;
}

TEST_F(ExcelDriverTest, TakesNoRowBeyondTheSheetsLast) {
  ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
  std::vector<std::vector<Text>> rows;
  const Text carriers[] = {Gbk("联通"), Gbk("移动"), Gbk("电信")};
  const Text regions[] = {Gbk("广东省广州市"), Gbk("北京市"), Gbk("新疆维吾尔自治区乌鲁木齐市")};
  for (int i = 1; i <= 65535; ++i) {
    rows.push_back({std::to_string(i), carriers[i % 3], regions[i % 3], std::to_string(13000000000LL + i * 7919LL)});
    ASSERT_TRUE(db_.Execute(ExportInsert(rows.back()))) << i;
  }
  EXPECT_FALSE(db_.Execute(ExportInsert({"65536", "x", "y", "z"}))) << "row 65,537 of the sheet";
  EXPECT_TRUE(db_.Close());
  EXPECT_EQ(CheckWithOutsideReaders(ExportExpectation(file_, rows)), "");

  ASSERT_TRUE(db_.Open(ExportConnection(path_), false, false));
  EXPECT_FALSE(db_.Execute(ExportInsert({"65536", "x", "y", "z"}))) << "full when opened again too";
  const std::vector<std::vector<FieldValue>> read = SelectAll(db_, "Sheet1$");
  ASSERT_EQ(read.size(), 65535u);
  EXPECT_EQ(read.back(), AsFields({rows.back()}).front());
}

void InsertRows(ExternalDatabase& db, int count) {
  for (int i = 0; i < count; ++i) ASSERT_TRUE(db.Execute(ExportInsert({std::to_string(i), "a", "b", "c"})));
}

TEST_F(ExcelDriverTest, AWriteBackThatFailsLeavesTheFileAsItWas) {
  ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
  ASSERT_NO_FATAL_FAILURE(InsertRows(db_, 500));
  {
    const FileSizeLimit limit(template_.size());  // as a full disk would
    EXPECT_FALSE(db_.Close()) << "the file could not be written";
  }
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(ReadBytes(file_), template_);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no temporary file left";
}

// As an ordinary user, whom a read-only folder stops (root it does not): the folder and the file
// are that user's.
TEST_F(ExcelDriverTest, AWriteBackIntoAReadOnlyFolderLeavesTheFileAsItWas) {
  fs::permissions(dir_.path(), fs::perms::all);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder_.c_str(), testing::kNobody, testing::kNobody), 0);
    ASSERT_EQ(chown(file_.c_str(), testing::kNobody, testing::kNobody), 0);
  }
  const std::string wrong = AsOrdinaryUser([&] {
    std::string out;
    ExternalDatabase db;
    if (!db.Open(ExportConnection(path_), false, true)) return std::string("not opened");
    for (int i = 0; i < 500; ++i) {
      if (!db.Execute(ExportInsert({std::to_string(i), "a", "b", "c"}))) return std::string("a row refused");
    }
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    if (db.Close()) out += "closed; ";
    fs::permissions(folder_, fs::perms::owner_all);
    return out;
  });
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(ReadBytes(file_), template_);
  EXPECT_EQ(FolderListing(folder_), std::vector<std::string>{file_.filename().string()});
}

// Content staged for the path is what a writable connection works on; the file keeps its old
// content until the close puts the complete workbook in its place, and keeps it whenever that
// close does not come or fails.
TEST_F(ExcelDriverTest, StagedContentTakesTheFilesPlaceOnlyAtASuccessfulClose) {
  const std::string old = "the old content, no workbook";
  const std::vector<Text> row = {"1", Gbk("联通"), Gbk("北京市"), "13000000001"};
  const auto reset = [&] {
    WriteBytes(file_, old);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  };

  // Rows added: the template and the rows, once the connection is closed.
  reset();
  {
    const std::shared_ptr<StagedFile> staged = StageFile(path_, template_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
    ASSERT_TRUE(db_.Execute(ExportInsert(row)));
    EXPECT_EQ(ReadBytes(file_), old) << "nothing in the file's place before the close";
    EXPECT_TRUE(db_.Close());
    EXPECT_EQ(FolderListing(folder_), std::vector<std::string>{file_.filename().string()})
        << "the staged content is gone with the close, while its holder still keeps it";
  }
  EXPECT_EQ(CheckWithOutsideReaders(ExportExpectation(file_, {row})), "");
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  // No row added: the staged template itself.
  reset();
  {
    const std::shared_ptr<StagedFile> staged = StageFile(path_, template_);
    ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
    EXPECT_TRUE(db_.Close());
  }
  EXPECT_EQ(ReadBytes(file_), template_);

  // A read-only connection reads the file, and a stage given up without a close leaves it.
  reset();
  {
    const std::shared_ptr<StagedFile> staged = StageFile(path_, template_);
    EXPECT_FALSE(db_.Open(ExportConnection(path_), true, false)) << "the file itself is no workbook";
    EXPECT_EQ(FolderListing(folder_).size(), 2u) << "the file and its staged content";
  }
  EXPECT_EQ(ReadBytes(file_), old);

  // A write-back that fails (the disk full) leaves the old file, and nothing beside it.
  reset();
  {
    const std::shared_ptr<StagedFile> staged = StageFile(path_, template_);
    ASSERT_TRUE(db_.Open(ExportConnection(path_), false, true));
    ASSERT_NO_FATAL_FAILURE(InsertRows(db_, 500));
    const FileSizeLimit limit(template_.size());
    EXPECT_FALSE(db_.Close());
    EXPECT_EQ(FolderListing(folder_), std::vector<std::string>{file_.filename().string()});
  }
  EXPECT_EQ(ReadBytes(file_), old);
  EXPECT_EQ(FolderListing(folder_), std::vector<std::string>{file_.filename().string()});
}

// What the driver tells the user when it cannot open or write back a file: its own title, the
// file, and the reason in Chinese.
TEST_F(ExcelDriverTest, SaysWhyAFileCannotBeOpenedOrWrittenBack) {
  std::string encrypted = *CompoundFile::Read(template_)->FindRootStream(u"Workbook");
  encrypted = CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook",
                                       testing::ReplaceInGlobals(encrypted, 0x0042,
                                                                 testing::Record(0x002F, testing::Words({0}))))
                  .Write();
  WriteBytes(folder_ / "text.xls", "plain text");
  WriteBytes(folder_ / "encrypted.xls", encrypted);
  fs::create_directory(folder_ / "folder.xls");
  struct Case {
    Text path;
    const char* reason;
  };
  const Case cases[] = {
      {ExportPath(folder_ / "missing.xls"), "找不到文件"},
      {ExportPath(folder_ / "missing" / "x.xls"), "找不到文件"},
      {ExportPath(folder_ / "text.xls"), "不是 Excel 97-2003 工作簿"},
      {ExportPath(folder_ / "encrypted.xls"), "工作簿已加密"},
      {ExportPath(folder_ / "folder.xls"), "这是一个文件夹"},
      {ExportPath(folder_ / "text.xls" / "x.xls"), "路径中的文件夹不存在"},
  };
  ExcelDriver driver;
  for (const Case& c : cases) {
    for (const bool readOnly : {true, false}) {
      DriverMessage message;
      EXPECT_FALSE(driver.Connect(*ParseConnectionText(ExportConnection(c.path)), readOnly, message));
      EXPECT_EQ(ToUtf8(message.title), "Microsoft Excel 驱动程序");
      EXPECT_EQ(ToUtf8(message.text), "无法打开文件“" + ToUtf8(c.path) + "”：" + c.reason + "。");
    }
  }

  DriverMessage message;
  std::unique_ptr<DatabaseConnection> connection =
      driver.Connect(*ParseConnectionText(ExportConnection(path_)), false, message);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->Execute(ExportInsert({"1", "2", "3", "4"})));
  {
    const FileSizeLimit limit(4096);
    EXPECT_FALSE(connection->Close(message));
  }
  EXPECT_EQ(ToUtf8(message.text), "无法写入文件“" + ToUtf8(path_) + "”：文件超出了允许的大小。");
}

// A writable connection on a file this user may not write fails at the open, whatever the folder
// allows; a read-only one reads it. Root may write anything, so the work runs as an ordinary user.
TEST_F(ExcelDriverTest, AWritableOpenOfAFileTheUserMayNotWriteFails) {
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(folder_, fs::perms::all);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string wrong = AsOrdinaryUser([&] {
    std::string out;
    ExternalDatabase db;
    ExcelDriver driver;
    DriverMessage message;
    if (driver.Connect(*ParseConnectionText(ExportConnection(path_)), false, message)) out += "opened writable; ";
    if (ToUtf8(message.text) != "无法打开文件“" + ToUtf8(path_) + "”：没有写入权限。") out += ToUtf8(message.text);
    if (StageFile(path_, template_)) out += "staged; ";
    if (!db.Open(ExportConnection(path_), true, false)) out += "not opened read-only; ";
    return out;
  });
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(ReadBytes(file_), template_);
  EXPECT_EQ(FolderListing(folder_), std::vector<std::string>{file_.filename().string()});
}

// A disk that fills up during the write-back, as a 1 MB file system does with 20,000 rows: the
// export's old file stays as it was, nothing is left beside it, and the driver says the disk is
// full. The file system is mounted in a mount namespace of a child of its own, which takes the
// mount with it when it ends; where that is not allowed the test is skipped.
TEST_F(ExcelDriverTest, AFullDiskLeavesTheOldFileAndSaysSo) {
  const fs::path mountPoint = dir_.path() / "small";
  fs::create_directory(mountPoint);
  const std::string old(100'000, 'o');
  const std::string result = testing::InChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("small", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
      return "skip";
    }
    const fs::path file = mountPoint / "导出.xls";
    WriteBytes(file, old);
    const Text path = ExportPath(file);
    std::shared_ptr<StagedFile> staged = StageFile(path, template_);
    if (!staged) return "the template was not staged";
    ExcelDriver driver;
    DriverMessage message;
    std::unique_ptr<DatabaseConnection> connection =
        driver.Connect(*ParseConnectionText(ExportConnection(path)), false, message);
    if (!connection) return "not opened";
    for (int i = 1; i <= 20000; ++i) {
      if (!connection->Execute(ExportInsert({std::to_string(i), Gbk("电信"), Gbk("北京市"),
                                             std::to_string(13300000000LL + i * 7919LL)}))) {
        return "row " + std::to_string(i) + " refused";
      }
    }
    std::string out;
    if (connection->Close(message)) out += "written back; ";
    connection.reset();
    staged.reset();  // as the export gives it up when it ends
    if (ToUtf8(message.text) != "无法写入文件“" + ToUtf8(path) + "”：磁盘空间不足。") out += ToUtf8(message.text) + "; ";
    if (ReadBytes(file) != old) out += "the old file changed; ";
    if (FolderListing(mountPoint) != std::vector<std::string>{"导出.xls"}) out += "something left beside it; ";
    return out;
  });
  if (result == "skip") GTEST_SKIP() << "no file system of our own may be mounted here";
  EXPECT_EQ(result, "");
  EXPECT_TRUE(fs::is_empty(mountPoint)) << "the mount went with the child";
}

TEST(ExcelTables, ReadsCellsOfEveryKindAsTexts) {
  const std::string file =
      CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", testing::EveryKindOfCell()).Write();
  const std::unique_ptr<ExcelTables> tables = ExcelTables::Open(file);
  ASSERT_TRUE(tables);
  // The title row is the first row: a shared string, two labels and a rich string.
  const std::vector<Text> columns = {"shared", "label", Gbk("标签"), "rich"};
  ASSERT_EQ(tables->Columns("Sheet1$"), columns);
  const std::unique_ptr<RecordSet> set = tables->Query("select * from [Sheet1$]");
  ASSERT_TRUE(set);
  const FieldValue null = FieldValue::OfNull();
  const std::vector<std::vector<FieldValue>> expected = {
      {FieldValue::OfText("2.5"), FieldValue::OfText("7"), FieldValue::OfText("12.34"), FieldValue::OfText("0.5")},
      {FieldValue::OfText("TRUE"), FieldValue::OfText("#DIV/0!"), FieldValue::OfText("42"),
       FieldValue::OfText(Gbk("ab计算"))},
      {null, null, null, null},  // blank cells
      {null, null, null, null},  // no cells
      {FieldValue::OfText(Gbk("富")), null, null, null},
  };
  std::vector<std::vector<FieldValue>> read;
  for (; !set->EndOfSet(); set->MoveNext()) {
    auto& row = read.emplace_back();
    for (const Text& column : columns) row.push_back(set->Field(column).value());
    EXPECT_EQ(set->Field("SHARED"), std::nullopt) << "a field is found by its exact name";
  }
  EXPECT_EQ(read, expected);
  EXPECT_EQ(set->Field("shared"), std::nullopt) << "past the end";
}

TEST(ExcelTables, GivesNumbersAsTheirShortestDecimals) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-42.0, "-42"},
      {0.1, "0.1"},
      {2.5e-7, "2.5e-07"},
      {13800138000.0, "13800138000"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {1.0 / 3, "0.3333333333333333"},
  };
  std::string cells = testing::CellRecord(0x0204, 0, 0, testing::UnicodeString(u"n", false));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cells += testing::CellRecord(0x0203, static_cast<std::uint16_t>(i + 1), 0, testing::Double(cases[i].number));
  }
  const std::string stream = testing::AddToLastSheet(testing::NewStream({u"Sheet1"}), cells);
  const std::unique_ptr<ExcelTables> tables =
      ExcelTables::Open(CompoundFile::WithStream(testing::kWorkbookClassBytes, u"Workbook", stream).Write());
  ASSERT_TRUE(tables);
  const std::unique_ptr<RecordSet> set = tables->Query("select * from [Sheet1$]");
  for (const Case& c : cases) {
    ASSERT_FALSE(set->EndOfSet());
    EXPECT_EQ(set->Field("n"), FieldValue::OfText(c.text)) << c.number;
    set->MoveNext();
  }
}

TEST(ExcelTables, ComparesNamesInStatementsWithoutLetterCase) {
  const std::unique_ptr<ExcelTables> tables =
      ExcelTables::Open(MakeWorkbookFile({{"Data", {"Name", "Phone"}}}).value());
  ASSERT_TRUE(tables);
  EXPECT_TRUE(tables->Execute("INSERT INTO [data$] ([PHONE], [name]) VALUES ('1', 'a')", true));
  EXPECT_TRUE(tables->Execute("insert into DATA$ values ('b', '2')", true));
  EXPECT_FALSE(tables->Execute("insert into [Data$] values ('c', '3')", false)) << "not writable";
  const std::unique_ptr<RecordSet> set = tables->Query("select * from [dAtA$]");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Field("Name"), FieldValue::OfText("a"));
  EXPECT_EQ(set->Field("Phone"), FieldValue::OfText("1"));
  set->MoveNext();
  EXPECT_EQ(set->Field("Name"), FieldValue::OfText("b"));
  set->MoveNext();
  EXPECT_TRUE(set->EndOfSet());
}

TEST(ExcelTables, MakesNoWorkbookOfNamesItCannotStore) {
  const std::vector<std::vector<WorkbookSheet>> refused = {
      {},
      {{"", {}}},
      {{"a/b", {}}},
      {{"Sheet1", {}}, {"sheet1", {}}},
      {{"\x81", {}}},                             // half a character
      {{"Sheet1", {"ok", "\xFF"}}},               // a title that is not code page 936
      {{"Sheet1", std::vector<Text>(257, "t")}},  // more titles than columns
  };
  for (const auto& sheets : refused) EXPECT_FALSE(MakeWorkbookFile(sheets)) << sheets.size();
}

}  // namespace
}  // namespace platform

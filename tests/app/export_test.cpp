// Exports of the result list in the real main window, the save dialog answered as a user would,
// each workbook read back by xlrd (tests/app/read_workbook.py), a reader that is not ours.
#include "app/export.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/workbook_template.h"
#include "platform/common_dialog.h"
#include "platform/connection_text.h"
#include "platform/external_database.h"
#include "platform/text.h"
#include "tests/app/window_driver.h"
#include "tests/platform/platform_test_support.h"
#include "tests/platform_ui/ui_test_support.h"

namespace app {
namespace {

using namespace app::testing;
using platform::testing::AnswerNextDialog;
using platform::testing::DialogSeen;
using platform::testing::FileSizeLimit;
using platform::testing::FolderListing;

struct Workbook {
  bool read = false;
  std::vector<std::string> sheets;
  int active = -1;
  std::vector<std::vector<std::string>> rows;  // every row of the first sheet, the titles first
};

Workbook ReadWorkbook(const fs::path& file) {
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"), {READ_WORKBOOK, QString::fromStdString(file.string())});
  Workbook workbook;
  if (!reader.waitForFinished(120'000) || reader.exitCode() != 0) {
    ADD_FAILURE() << "xlrd could not read " << file << ": " << reader.readAllStandardError().toStdString();
    return workbook;
  }
  const QJsonObject json = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  workbook.read = true;
  for (const QJsonValue& name : json["sheets"].toArray()) workbook.sheets.push_back(name.toString().toStdString());
  workbook.active = json["active"].toInt();
  for (const QJsonValue& row : json["rows"].toArray()) {
    std::vector<std::string> cells;
    for (const QJsonValue& cell : row.toArray()) cells.push_back(cell.toString().toStdString());
    workbook.rows.push_back(cells);
  }
  return workbook;
}

const std::vector<std::string> kTitles = {"序号", "运营商", "归属地", "手机号码"};

// The rows of the list, as the sheet should hold them under its titles.
std::vector<std::vector<std::string>> ListRows() {
  std::vector<std::vector<std::string>> rows;
  for (std::int32_t row = 1; row <= platform::RowCount(List()); ++row) {
    rows.push_back({Cell(row, 1), Cell(row, 2), Cell(row, 3), Cell(row, 4)});
  }
  return rows;
}

void ClickExport() {
  auto* button = qobject_cast<QPushButton*>(Unit("按钮EX2")->widget());
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks "导出到xls", answers the save dialog with name (typed in the folder the dialog shows) and
// gives the box the export ended with (none: seen is false).
std::shared_ptr<SeenBox> Export(const QString& name, std::shared_ptr<DialogSeen> dialog = nullptr) {
  if (!dialog) dialog = std::make_shared<DialogSeen>();
  AnswerNextDialog(dialog, name);
  auto box = std::make_shared<SeenBox>();
  CloseNextBox(box);
  ClickExport();
  EXPECT_TRUE(dialog->seen);
  return box;
}

// Clicks "导出到xls", answers the save dialog with name and gives every box the export showed, in
// order, each closed as it came (the driver's own box, then the export's).
std::vector<SeenBox> ExportSeeingBoxes(const QString& name) {
  auto dialog = std::make_shared<DialogSeen>();
  AnswerNextDialog(dialog, name);
  auto boxes = std::make_shared<std::vector<SeenBox>>();
  auto stop = std::make_shared<bool>(false);
  platform::testing::CloseEveryBox(boxes, stop);
  ClickExport();
  QTest::qWait(50);
  *stop = true;
  EXPECT_TRUE(dialog->seen);
  return *boxes;
}

// The Excel driver's own box: its title, the error icon, the file and the reason named.
void ExpectDriverBox(const SeenBox& box, const fs::path& file, const QString& reason) {
  EXPECT_EQ(box.title, QStringLiteral("Microsoft Excel 驱动程序"));
  EXPECT_EQ(box.iconStyle, 16);
  EXPECT_TRUE(box.text.contains(QString::fromStdString(file.string()))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(reason)) << box.text.toStdString();
}

void ExpectSuccess(const SeenBox& box) {
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text, QStringLiteral("恭喜您，导出成功！"));
  EXPECT_EQ(box.title, QStringLiteral("信息："));
  EXPECT_EQ(box.iconStyle, 64);
  EXPECT_FALSE(box.hasOwner);
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    Start(SMALL_DATABASE);
  }
  fs::path File(const char* utf8Name) const { return fs::path(folder.path().toStdString()) / utf8Name; }
  QTemporaryDir folder;
};

TEST_F(ExportTest, RefusedBeforeAnyGenerationHasFinished) {
  auto dialog = std::make_shared<DialogSeen>();
  AnswerNextDialog(dialog, QStringLiteral("x"));
  auto box = std::make_shared<SeenBox>();
  CloseNextBox(box);
  ClickExport();
  ExpectWarning(*box, QStringLiteral("生成过程导出会导致数据不完整，请稍等再导出。"));
  EXPECT_FALSE(dialog->seen);
  dialog->seen = true;  // the poller still waiting for a dialog gives up at the next one
}

TEST_F(ExportTest, EveryRowOfEveryGenerationInListOrder) {
  Generate(kMobile, kGuangdong, "60");
  Generate(kTelecom, kBeijing, "2");
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogInitialFolder,
                          platform::FromUtf8(folder.path().toStdString()));
  const auto box = Export(QStringLiteral("号码"));
  ExpectSuccess(*box);

  const fs::path file = File("号码.xls");  // the default extension was added
  const Workbook workbook = ReadWorkbook(file);
  ASSERT_TRUE(workbook.read);
  EXPECT_EQ(workbook.sheets, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  EXPECT_EQ(workbook.active, 0);
  ASSERT_EQ(workbook.rows.size(), 63u);
  EXPECT_EQ(workbook.rows[0], kTitles);
  const std::vector<std::vector<std::string>> expected = ListRows();
  EXPECT_EQ(std::vector<std::vector<std::string>>(workbook.rows.begin() + 1, workbook.rows.end()), expected);
  EXPECT_EQ(workbook.rows[61][0], "1");  // 序号 starts again with the second generation
  // A region text with a single quote arrives as it is (one of three records, drawn 60 times).
  EXPECT_TRUE(
      std::any_of(expected.begin(), expected.end(), [](const auto& row) { return row[2] == "广东省东莞市'新区"; }));
  // The unit keeps no connection between exports.
  EXPECT_FALSE(platform::DatabaseOf(Unit("外部数据库_Excel"))->IsOpen());
}

TEST_F(ExportTest, NoRowsWritesTheTemplateAndSucceeds) {
  Generate(kMobile, kGuangdong, "0");
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName,
                          platform::FromUtf8(File("空.xls").string()));
  const auto box = Export(QStringLiteral("空.xls"));
  ExpectSuccess(*box);
  const Workbook workbook = ReadWorkbook(File("空.xls"));
  ASSERT_EQ(workbook.rows.size(), 1u);
  EXPECT_EQ(workbook.rows[0], kTitles);
}

TEST_F(ExportTest, ASecondExportToTheSamePathStartsFromTheTemplate) {
  Generate(kMobile, kGuangdong, "3");
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName,
                          platform::FromUtf8(File("同.xls").string()));
  ExpectSuccess(*Export(QStringLiteral("同.xls")));
  // The next dialog offers the path chosen before; replacing the file is asked first.
  auto dialog = std::make_shared<DialogSeen>();
  auto asked = std::make_shared<bool>(false), over = std::make_shared<bool>(false);
  platform::testing::AnswerReplaceQuestion(asked, over);
  ExpectSuccess(*Export(QStringLiteral("同.xls"), dialog));
  *over = true;
  EXPECT_TRUE(*asked);
  EXPECT_EQ(dialog->shownName, QStringLiteral("同.xls"));
  const Workbook workbook = ReadWorkbook(File("同.xls"));
  EXPECT_EQ(workbook.rows.size(), 4u);  // the titles and the three rows, once
}

TEST_F(ExportTest, TheRowBeyondTheSheetFailsAndKeepsTheRowsBeforeIt) {
  Generate(kTelecom, kBeijing, "65536");
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName,
                          platform::FromUtf8(File("满.xls").string()));
  const auto box = Export(QStringLiteral("满.xls"));
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->text, QStringLiteral("导出excel数据失败"));
  EXPECT_EQ(box->title, QStringLiteral("信息："));
  EXPECT_EQ(box->iconStyle, 0);
  EXPECT_FALSE(platform::DatabaseOf(Unit("外部数据库_Excel"))->IsOpen());
  const Workbook workbook = ReadWorkbook(File("满.xls"));
  ASSERT_EQ(workbook.rows.size(), 65536u);  // the titles and 65,535 rows
  EXPECT_EQ(workbook.rows[65535][0], "65535");
  EXPECT_EQ(workbook.rows[65535][2], "北京市");
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenEndsTheExportWithTheDriversBoxAlone) {
  // /proc takes no new files, not even from root. The export itself says nothing; the Excel
  // driver, which may show its own box, tells why it could not open the file.
  Generate(kMobile, kGuangdong, "3");
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName, platform::Text("/proc/导出.xls"));
  const std::vector<SeenBox> boxes = ExportSeeingBoxes(QStringLiteral("/proc/导出.xls"));
  ASSERT_EQ(boxes.size(), 1u) << "the driver's box and no box of the export";
  ExpectDriverBox(boxes[0], "/proc/导出.xls", QStringLiteral("找不到文件"));
  EXPECT_FALSE(fs::exists("/proc/导出.xls"));
  EXPECT_EQ(platform::RowCount(List()), 3);  // nothing else lost
  EXPECT_EQ(g_generationFinished.load(), 1);
}

// An export that cannot write the whole workbook back (the disk full) leaves the file that was at
// the path as it was, byte for byte and with its permissions, and no temporary file beside it.
TEST_F(ExportTest, AWriteBackThatFailsLeavesTheOldFileAsItWas) {
  Generate(kMobile, kGuangdong, "3000");
  const fs::path file = File("旧.xls");
  std::string old(40000, '\0');
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(file, std::ios::binary) << old;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName, platform::FromUtf8(file.string()));
  auto asked = std::make_shared<bool>(false), over = std::make_shared<bool>(false);
  platform::testing::AnswerReplaceQuestion(asked, over);
  std::vector<SeenBox> boxes;
  {
    const FileSizeLimit limit(64 * 1024);  // the template fits, the workbook with 3,000 rows does not
    boxes = ExportSeeingBoxes(QStringLiteral("旧.xls"));
  }
  *over = true;
  EXPECT_TRUE(*asked);
  ASSERT_EQ(boxes.size(), 2u);
  ExpectDriverBox(boxes[0], file, QStringLiteral("文件超出了允许的大小"));
  EXPECT_EQ(boxes[1].text, QStringLiteral("导出excel数据失败"));
  EXPECT_EQ(boxes[1].title, QStringLiteral("信息："));
  EXPECT_EQ(platform::testing::ReadBytes(file), old);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FolderListing(folder.path().toStdString()), std::vector<std::string>{"旧.xls"});
  EXPECT_FALSE(platform::DatabaseOf(Unit("外部数据库_Excel"))->IsOpen());
}

// A template that cannot be written leaves the path to the driver: a file there that is no
// workbook fails the open, and the driver's box says so; the file stays as it was.
TEST_F(ExportTest, ATemplateThatCannotBeWrittenLeavesTheFileAndTheDriverSaysWhy) {
  Generate(kMobile, kGuangdong, "3");
  const fs::path file = File("文本.xls");
  std::ofstream(file, std::ios::binary) << "not a workbook";
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName, platform::FromUtf8(file.string()));
  auto asked = std::make_shared<bool>(false), over = std::make_shared<bool>(false);
  platform::testing::AnswerReplaceQuestion(asked, over);
  std::vector<SeenBox> boxes;
  {
    const FileSizeLimit limit(8 * 1024);  // smaller than the template
    boxes = ExportSeeingBoxes(QStringLiteral("文本.xls"));
  }
  *over = true;
  ASSERT_EQ(boxes.size(), 1u);
  ExpectDriverBox(boxes[0], file, QStringLiteral("不是 Excel 97-2003 工作簿"));
  EXPECT_EQ(platform::testing::ReadBytes(file), "not a workbook");
  EXPECT_EQ(FolderListing(folder.path().toStdString()), std::vector<std::string>{"文本.xls"});
}

// Names as the user gives them: up to the longest a folder takes (255 bytes), with a "\" that is
// part of the name and no folder separator.
TEST_F(ExportTest, EveryNameTheDialogTakesIsTheFileWritten) {
  Generate(kMobile, kGuangdong, "2");
  fs::create_directories(File("sub"));
  const std::string longest = std::string(251, 'n') + ".xls";
  std::string chinese;
  for (int i = 0; i < 83; ++i) chinese += "号";  // 249 bytes in UTF-8, ".xls" added: 253
  for (const std::string& name : {longest, std::string(246, 'm'), chinese, std::string("sub\\x.xls")}) {
    platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName,
                            platform::FromUtf8(File(name.c_str()).string()));
    const auto box = Export(QString::fromStdString(name));
    ExpectSuccess(*box);
    const fs::path written = File(name.c_str()).string() + (name.ends_with(".xls") ? "" : ".xls");
    EXPECT_EQ(ReadWorkbook(written).rows.size(), 3u) << name;
  }
  EXPECT_TRUE(fs::is_empty(File("sub"))) << "a \\ in a name is no folder separator";
  EXPECT_EQ(FolderListing(folder.path().toStdString()).size(), 5u) << "four workbooks and the folder, nothing else";
}

// A folder whose name holds ";" still names the folder: the rows go into the file chosen.
TEST_F(ExportTest, APathWithASemicolonIsTheFileChosen) {
  Generate(kMobile, kGuangdong, "2");
  const fs::path inner = File("a;b");
  fs::create_directories(inner);
  fs::create_directories(File("a"));
  platform::WriteProperty(Unit("通用对话框1"), platform::kPropDialogFileName,
                          platform::FromUtf8((inner / "表.xls").string()));
  ExpectSuccess(*Export(QStringLiteral("表.xls")));
  EXPECT_EQ(ReadWorkbook(inner / "表.xls").rows.size(), 3u);
  EXPECT_TRUE(fs::is_empty(File("a")));
}

TEST(ExportStatements, EachCellIsAStringLiteralWithItsQuotesDoubled) {
  EXPECT_EQ(platform::ToUtf8(InsertStatement("1", G("移动"), G("广东省东莞市'新区"), "13800020042")),
            "insert into [Sheet1$] ([序号],[运营商],[归属地],[手机号码]) values ('1','移动','广东省东莞市''新区',"
            "'13800020042')");
  // Brackets and a quote at either end stay literal.
  EXPECT_EQ(
      InsertStatement("'", "[x]", "", "''"),
      platform::FromUtf8("insert into [Sheet1$] ([序号],[运营商],[归属地],[手机号码]) values ('''','[x]','','''''')"));
}

TEST(ExportStatements, TheConnectionTextNamesThePathAndItsFolder) {
  EXPECT_EQ(WorkbookConnectionText("D:\\数据\\号码.xls", "D:\\数据\\"),
            "ODBC;DBQ=D:\\数据\\号码.xls;DefaultDir=D:\\数据\\;Driver={Microsoft Excel Driver (*.xls)};DriverId=790;"
            "FIL=excel 8.0;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;ReadOnly=0;SafeTransactions=0;Threads=3;"
            "UID=admin;UserCommitSync=Yes;");
  // A "\\" that is part of a file name on this system ends the folder part all the same, and the
  // text stays as it is.
  const platform::Text path = "/t/sub\\x.xls";
  EXPECT_EQ(WorkbookConnectionText(path, platform::LeftText(path, platform::FindTextFromEnd(path, "\\"))),
            "ODBC;DBQ=/t/sub\\x.xls;DefaultDir=/t/sub\\;Driver={Microsoft Excel Driver (*.xls)};DriverId=790;"
            "FIL=excel 8.0;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;ReadOnly=0;SafeTransactions=0;Threads=3;"
            "UID=admin;UserCommitSync=Yes;");
  // A path that would not read back as itself goes in braces: the driver is given the very path.
  EXPECT_EQ(WorkbookConnectionText("/t/a;b}.xls", "").substr(0, 32), "ODBC;DBQ={/t/a;b}}.xls};DefaultD");
  for (const char* path : {"/t/a;b}.xls", " x.xls", "{x}.xls", "/t/plain.xls", "/t/x.xls "}) {
    const std::optional<platform::ConnectionText> parsed =
        platform::ParseConnectionText(WorkbookConnectionText(path, "\\d;ir\\"));
    ASSERT_TRUE(parsed.has_value()) << path;
    EXPECT_EQ(parsed->Find("DBQ")->value, path);
    EXPECT_EQ(parsed->Find("DefaultDir")->value, "\\d;ir\\");
    EXPECT_EQ(parsed->Find("Driver")->value, "Microsoft Excel Driver (*.xls)");
  }
}

}  // namespace
}  // namespace app

// The main window as the tool creates it, on the offscreen platform: the controls made ready, the
// number database connected or its failure told. Each test runs in a process of its own, so each
// loads the main window once.
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/random_source.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/units.h"
#include "platform/window.h"
#include "tests/platform_ui/ui_test_support.h"

namespace app {
namespace {

using platform::testing::CloseNextBox;
using platform::testing::G;
using platform::testing::SeenBox;

std::filesystem::path DatabasePath() {
  return std::filesystem::path(platform::ToUtf8(platform::RunDirectory())) / "Data_jingjian.accdb";
}

// A number database with an empty table "Number" in the run directory.
void PlaceDatabase() {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table if not exists Number (type text, Area text, Number text)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

platform::Window* Load() {
  platform::RegisterEventHandler("OnMainWindowCreated", OnMainWindowCreated);
  return platform::LoadWindow();
}

platform::Unit* Unit(platform::Window* window, const char* utf8Name) {
  platform::Unit* unit = platform::FindUnit(window, G(utf8Name));
  EXPECT_NE(unit, nullptr) << utf8Name;
  return unit;
}

void ExpectReadyControls(platform::Window* window) {
  EXPECT_TRUE(platform::ReadBool(platform::FindUnit(window, ""), platform::kPropVisible));

  platform::Unit* regions = Unit(window, "组合框EX_归属地");
  platform::Unit* carriers = Unit(window, "组合框EX_运营商");
  ASSERT_EQ(platform::EntryCount(regions), 31);
  EXPECT_EQ(platform::EntryText(regions, 1), G("安徽省"));
  EXPECT_EQ(platform::EntryText(regions, 6), G("广西"));
  EXPECT_EQ(platform::EntryText(regions, 31), G("重庆市"));
  ASSERT_EQ(platform::EntryCount(carriers), 3);
  EXPECT_EQ(platform::EntryText(carriers, 1), G("联通"));
  EXPECT_EQ(platform::EntryText(carriers, 2), G("移动"));
  EXPECT_EQ(platform::EntryText(carriers, 3), G("电信"));
  EXPECT_EQ(platform::ReadInteger(regions, platform::kPropSelection), 0);
  EXPECT_EQ(platform::ReadInteger(carriers, platform::kPropSelection), 0);

  EXPECT_EQ(platform::ReadInteger(regions, platform::kPropInputFilter), 1);
  EXPECT_EQ(platform::ReadInteger(carriers, platform::kPropInputFilter), 1);
  platform::Unit* count = Unit(window, "编辑框EX_次数");
  EXPECT_EQ(platform::ReadInteger(count, platform::kPropInputFilter), 2028);
  EXPECT_EQ(platform::ReadText(count, platform::kPropText), "10");

  platform::Unit* list = Unit(window, "超级列表框EX1");
  struct Column {
    const char* title;
    std::int32_t width;
  };
  const Column columns[] = {{"序号", 80}, {"运营商", 135}, {"归属地", 200}, {"手机号码", 140}};
  ASSERT_EQ(platform::ColumnCount(list), 4);
  for (std::int32_t c = 1; c <= 4; ++c) {
    EXPECT_EQ(platform::ColumnTitle(list, c), G(columns[c - 1].title)) << c;
    EXPECT_EQ(platform::ColumnWidth(list, c), columns[c - 1].width) << c;
  }
  EXPECT_EQ(platform::RowCount(list), 0);

  platform::Unit* bar = Unit(window, "进度条EX1");
  EXPECT_EQ(platform::ReadInteger(bar, platform::kPropPosition), 0);
  EXPECT_EQ(platform::ReadInteger(bar, platform::kPropMaximum), 100);
}

TEST(MainWindowCreation, MissingDatabaseIsToldAndTheWindowIsReadyAllTheSame) {
  std::filesystem::remove(DatabasePath());
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);
  platform::Window* window = Load();
  ASSERT_TRUE(seen->seen) << "the box was shown while the window was being created";
  EXPECT_EQ(seen->title, QStringLiteral("信息："));
  EXPECT_EQ(seen->text, QStringLiteral("连接access数据库失败。"));
  EXPECT_EQ(seen->iconStyle, 0);
  EXPECT_FALSE(seen->hasOwner);
  EXPECT_EQ(seen->buttons.size(), 1);
  ExpectReadyControls(window);
  // The source was not seeded: it still starts from the state 1.
  EXPECT_EQ(RandomInteger(1, 3), 3);
}

TEST(MainWindowCreation, PresentDatabaseOpensWithoutAWord) {
  PlaceDatabase();
  auto seen = std::make_shared<SeenBox>();
  CloseNextBox(seen);  // closes a box if one came, so that the test ends either way
  platform::Window* window = Load();
  EXPECT_FALSE(seen->seen);
  ExpectReadyControls(window);
  platform::ExternalDatabase* database = platform::DatabaseOf(Unit(window, "外部数据库_ODBC方式"));
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->IsOpen());
  std::filesystem::remove(DatabasePath());
}

// The group box draws its picture itself, under its controls: wherever they overlap, the picture
// covers part of a control's text.
TEST(MainWindowCreation, TheGroupBoxPictureCoversNoControl) {
  CloseNextBox(std::make_shared<SeenBox>());  // the database is not needed here
  platform::Window* window = Load();
  QWidget* box = Unit(window, "分组框EX1")->widget();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->size(), QSize(608, 320));

  // The group box alone, without its controls. Inside its border it is one even colour, but for
  // the picture.
  QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  box->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  const QRgb ground = image.pixel(box->width() / 2, box->height() / 2);
  QRect picture;
  const QRect inside = box->rect().adjusted(3, 3, -3, -3);
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixel(x, y) != ground) picture |= QRect(x, y, 1, 1);
    }
  }
  EXPECT_GE(picture.height(), 16) << "the picture is drawn, and not too small to be seen";

  int controls = 0;
  for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!control->isVisible()) continue;
    ++controls;
    EXPECT_FALSE(picture.intersects(control->geometry()))
        << control->metaObject()->className() << " at " << control->x() << ", " << control->y() << "; picture "
        << picture.x() << ", " << picture.y() << ", " << picture.width() << " x " << picture.height();
  }
  EXPECT_EQ(controls, 10);
}

TEST(MainWindowCreation, ConnectionTextNamesTheDatabaseInTheRunDirectory) {
  EXPECT_EQ(NumberDatabaseConnectionText("D:\\tool"),
            "ODBC;DBQ=D:\\tool\\Data_jingjian.accdb;DefaultDir=D:\\tool;Driver={Microsoft Access Driver (*.mdb, "
            "*.accdb)};DriverId=25;FIL=MS Access;;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;SafeTransactions=0;"
            "Threads=3;UID=admin;UserCommitSync=Yes;");
  // A program in the root folder: the database path is the separator and the file name.
  EXPECT_EQ(NumberDatabaseConnectionText("").substr(0, 30), "ODBC;DBQ=\\Data_jingjian.accdb;");
  // A folder name in code page 936 goes in unchanged.
  const platform::Text folder = G("/数据/工具");
  EXPECT_NE(NumberDatabaseConnectionText(folder).find("DBQ=" + folder + "\\Data_jingjian.accdb;"), std::string::npos);
}

}  // namespace
}  // namespace app

/*
 * Checks the window layer against two sets of descriptions: the program's main window, loaded as
 * the startup window, and the test windows, reached by name. Each fixture registers its event
 * handlers before LoadWindow so that the creation event is seen. Tests read units by name through
 * FindUnit and the property calls, then compare them with the Qt widgets behind them; CatchUp
 * first lets queued work reach the widgets. Later tests have worker threads write to units while
 * the window thread is blocked or busy. They check that the calls return, that values read from
 * two threads stay whole and ordered, and that the widgets catch up in few, spaced updates. The
 * last test swaps the loaded descriptions to check that loading is all or nothing.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/main_window_description.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/units.h"
#include "test_windows.h"
#include "ui_test_support.h"

namespace platform {
namespace {

using testing::CatchUp;
using testing::CloseNextBox;
using testing::G;
using testing::Q;
using testing::SeenBox;

// Gives null both when no unit has that name and when its widget is not a W, as qobject_cast
// returns null on a type mismatch.
template <typename W>
W* WidgetOf(Window* window, const char* name) {
  Unit* unit = FindUnit(window, G(name));
  return unit != nullptr ? qobject_cast<W*>(unit->widget()) : nullptr;
}

// Closes only a window that is still open; CatchUp then lets the close, and any work it queued, be
// handled before the next test starts.
void CloseWindow(Window* window) {
  if (WindowIsOpen(window)) window->widget()->close();
  CatchUp();
}

// ---- the program's main window as its description gives it ----

int g_mainCreated = 0;
// Set by the creation handler: true only if the window was hidden when the event came and the
// visibility write showed it at once.
bool g_mainVisibleInHandler = false;

// Loads the startup window for each test with a creation handler in place; TearDown unregisters
// the handler by passing null after closing the window.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mainCreated = 0;
    RegisterEventHandler("OnMainWindowCreated", [] {
      ++g_mainCreated;
      // The handler reaches its window by name; showing it takes effect at once.
      Window* created = FindWindow();
      // FindUnit with an empty name gives the window's root unit, as checked below, so this writes
      // the window's own visibility.
      g_mainVisibleInHandler = created != nullptr && !created->widget()->isVisible() &&
                               WriteProperty(FindUnit(created, ""), kPropVisible, true) &&
                               created->widget()->isVisible();
    });
    window = LoadWindow();
    ASSERT_NE(window, nullptr);
    CatchUp();
  }
  void TearDown() override {
    CloseWindow(window);
    RegisterEventHandler("OnMainWindowCreated", nullptr);
  }
  Window* window = nullptr;
};

TEST_F(MainWindowTest, HasEveryUnitWithItsKindPlaceAndSize) {
  struct Case {
    const char* name;
    UnitKind kind;
    int left, top, width, height;
  };
  // Places are those of the description, each relative to the unit's parent; the button checked
  // below lies inside the group box, so its 529, 295 is measured from the group box's corner.
  const Case cases[] = {
      {"窗口EX1", UnitKind::Frame, 0, 0, 60, 60},
      {"分组框EX1", UnitKind::GroupBox, 15, 16, 608, 320},
      {"外部数据库_ODBC方式", UnitKind::ExternalDatabase, 104, 16, 26, 26},
      {"标签EX2", UnitKind::Label, 16, 24, 64, 24},
      {"组合框EX_运营商", UnitKind::ComboBox, 80, 24, 96, 24},
      {"标签EX1", UnitKind::Label, 184, 24, 64, 24},
      {"组合框EX_归属地", UnitKind::ComboBox, 248, 24, 96, 24},
      {"标签EX3", UnitKind::Label, 352, 24, 64, 24},
      {"编辑框EX_次数", UnitKind::EditBox, 416, 24, 96, 24},
      {"按钮EX1", UnitKind::Button, 520, 24, 64, 24},
      {"超级列表框EX1", UnitKind::List, 16, 64, 576, 224},
      {"进度条EX1", UnitKind::ProgressBar, 16, 296, 505, 16},
      {"按钮EX2", UnitKind::Button, 529, 295, 63, 18},
      {"通用对话框1", UnitKind::CommonDialog, 1, 56, 26, 26},
      {"外部数据库_Excel", UnitKind::ExternalDatabase, 1, 104, 26, 26},
  };
  for (const Case& c : cases) {
    Unit* unit = FindUnit(window, G(c.name));
    ASSERT_NE(unit, nullptr) << c.name;
    EXPECT_EQ(unit->kind(), c.kind) << c.name;
    EXPECT_EQ(ReadInteger(unit, kPropLeft), c.left) << c.name;
    EXPECT_EQ(ReadInteger(unit, kPropTop), c.top) << c.name;
    EXPECT_EQ(ReadInteger(unit, kPropWidth), c.width) << c.name;
    EXPECT_EQ(ReadInteger(unit, kPropHeight), c.height) << c.name;
  }
  // The controls sit where the description puts them, inside the group box.
  auto* group = FindUnit(window, G("分组框EX1"))->widget();
  auto* button = WidgetOf<QPushButton>(window, "按钮EX2");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parentWidget(), group);
  EXPECT_EQ(button->geometry(), QRect(529, 295, 63, 18));
  // An external database has a unit but no widget.
  EXPECT_EQ(FindUnit(window, G("外部数据库_ODBC方式"))->widget(), nullptr);  // never drawn
  EXPECT_EQ(FindUnit(window, G("没有这个")), nullptr);
  // The root is a unit of its own, of kind Window, and is not the 窗口EX1 frame unit.
  EXPECT_EQ(FindUnit(window, ""), window->root());
  EXPECT_EQ(window->root()->kind(), UnitKind::Window);
}

TEST_F(MainWindowTest, StartsWithTheDescribedContent) {
  // One load raises one creation event, and the handler saw its visibility write take effect.
  EXPECT_EQ(g_mainCreated, 1);
  EXPECT_TRUE(g_mainVisibleInHandler);
  // With no name, FindWindow finds the startup window, the same one that its name 主窗口 finds.
  EXPECT_EQ(FindWindow(), window);
  EXPECT_EQ(FindWindow(G("主窗口")), window);
  EXPECT_EQ(FindWindow(G("没有这个窗口")), nullptr);
  for (const char* name : {"组合框EX_运营商", "组合框EX_归属地"}) {
    Unit* combo = FindUnit(window, G(name));
    EXPECT_EQ(EntryCount(combo), 0) << name;
    // Selection counts from 1, so 0 means that no entry is chosen, which matches the empty current
    // text below.
    EXPECT_EQ(ReadInteger(combo, kPropSelection), 0) << name;
    EXPECT_EQ(ReadInteger(combo, kPropInputFilter), 0) << name;
    EXPECT_FALSE(ReadBool(combo, kPropComboDisabled)) << name;
    auto* widget = WidgetOf<QComboBox>(window, name);
    EXPECT_EQ(widget->count(), 0);
    EXPECT_EQ(widget->currentText(), QString());
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_EQ(widget->font().pointSize(), 12);
    EXPECT_EQ(widget->font().families().value(0), QStringLiteral("微软雅黑"));
  }
  EXPECT_EQ(ReadText(FindUnit(window, G("编辑框EX_次数")), kPropText), "10");
  EXPECT_EQ(WidgetOf<QLineEdit>(window, "编辑框EX_次数")->text(), QStringLiteral("10"));
  Unit* list = FindUnit(window, G("超级列表框EX1"));
  EXPECT_EQ(ColumnCount(list), 0);
  EXPECT_EQ(RowCount(list), 0);
  Unit* bar = FindUnit(window, G("进度条EX1"));
  EXPECT_EQ(ReadInteger(bar, kPropPosition), 0);
  EXPECT_EQ(ReadInteger(bar, kPropMinimum), 0);
  EXPECT_EQ(ReadInteger(bar, kPropMaximum), 100);
  auto* barWidget = WidgetOf<QProgressBar>(window, "进度条EX1");
  EXPECT_EQ(barWidget->value(), 0);
  EXPECT_EQ(barWidget->maximum(), 100);
  struct Texts {
    const char* name;
    const char* text;
  };
  for (Texts t : {Texts{"标签EX2", "运营商："}, Texts{"标签EX1", "归属地："}, Texts{"标签EX3", "生成数："},
                  Texts{"按钮EX1", "开始生成"}, Texts{"按钮EX2", "导出到xls"}}) {
    EXPECT_EQ(ReadText(FindUnit(window, G(t.name)), kPropText), G(t.text)) << t.name;
  }
  const Text title = ReadText(FindUnit(window, G("窗口EX1")), kPropText);
  // rfind from position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(title.rfind(G("青梧工具;by:"), 0), 0u);
  EXPECT_GT(title.size(), G("青梧工具;by:").size());  // a maker's tag follows
  Unit* dialog = FindUnit(window, G("通用对话框1"));
  EXPECT_EQ(ReadInteger(dialog, kPropDialogKind), 0);
  EXPECT_EQ(ReadText(dialog, kPropDialogFileName), "");
  EXPECT_EQ(ReadText(dialog, kPropDialogExtension), "xls");
}

TEST_F(MainWindowTest, IsAFixedWindowWithoutMaximiseBoxCentredOnTheScreen) {
  QWidget* top = window->widget();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isVisible());
  // Minimum and maximum sizes equal to the size keep the window fixed at 641 by 351.
  EXPECT_EQ(top->size(), QSize(641, 351));
  EXPECT_EQ(top->minimumSize(), QSize(641, 351));
  EXPECT_EQ(top->maximumSize(), QSize(641, 351));
  EXPECT_FALSE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(top->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(top->windowFlags() & Qt::WindowCloseButtonHint);
  const QRect area = top->screen()->availableGeometry();
  // Centred in the available area: with an area at x 0 and 1920 wide, the left edge is (1920 -
  // 641) / 2 = 639; one pixel of slack allows for rounding.
  EXPECT_LE(std::abs(top->x() - (area.x() + (area.width() - 641) / 2)), 1);
  EXPECT_LE(std::abs(top->y() - (area.y() + (area.height() - 351) / 2)), 1);
  EXPECT_NE(top->pos(), QPoint(50, 50));
}

// The skin is the window's only frame: the window asks for no decoration of the window manager's,
// and stays an ordinary window with its caption and icon in the taskbar.
TEST_F(MainWindowTest, AsksForNoDecorationAndStaysAnOrdinaryWindow) {
  QWidget* top = window->widget();
  EXPECT_TRUE(top->windowFlags() & Qt::FramelessWindowHint);
  ASSERT_NE(top->windowHandle(), nullptr);
  // The hint must also reach the platform window, which is what the window manager reads.
  EXPECT_TRUE(top->windowHandle()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(top->windowType(), Qt::Window);  // not a tool window, which has no taskbar entry
  EXPECT_FALSE(top->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(top->windowTitle(), QStringLiteral("号码生成工具"));
  EXPECT_EQ(top->windowIcon().availableSizes(), QList<QSize>{QSize(64, 64)});
}

// Neither the code nor the window manager maximises the window or makes it fill the screen; the
// skin's minimise button still minimises it.
TEST_F(MainWindowTest, IsNeverMaximisedButMinimises) {
  QWidget* top = window->widget();
  const QRect placed = top->geometry();
  // A maximise request from code is ignored and leaves the placed geometry as it was.
  top->showMaximized();
  CatchUp();
  EXPECT_FALSE(top->isMaximized());
  EXPECT_EQ(top->geometry(), placed);
  // As the window manager would: the platform window's state changes, and the window hears of it.
  for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
    // Setting the state on the QWindow imitates the window manager; both the widget and the
    // platform window must go back to no state.
    top->windowHandle()->setWindowStates(state);
    CatchUp();
    EXPECT_EQ(top->windowState(), Qt::WindowNoState) << state;
    EXPECT_EQ(top->windowHandle()->windowStates(), Qt::WindowNoState) << state;
    EXPECT_EQ(top->geometry(), placed) << state;
  }
  // The skin's own button minimises the window, and a minimised window still counts as open.
  QTest::mouseClick(top->findChild<QWidget*>("minimizeButton"), Qt::LeftButton);
  CatchUp();
  EXPECT_TRUE(top->isMinimized());
  EXPECT_TRUE(WindowIsOpen(window));
}

TEST_F(MainWindowTest, EscClosesTheWindowAndEndsTheMessageLoop) {
  QWidget* top = window->widget();
  // Activated so that the key reaches it; the Esc press is queued, so it is sent once
  // RunMessageLoop is running.
  top->activateWindow();
  QTimer::singleShot(0, top, [top] { QTest::keyClick(top, Qt::Key_Escape); });
  RunMessageLoop();  // returns once the window is gone
  EXPECT_FALSE(WindowIsOpen(window));
  EXPECT_EQ(OpenWindowCount(), 0);
  // Units stay readable after the window has gone.
  EXPECT_EQ(ReadText(FindUnit(window, G("编辑框EX_次数")), kPropText), "10");
  RunMessageLoop();  // no window: returns at once
}

TEST_F(MainWindowTest, FrameButtonsCloseTheWindow) {
  auto* close = window->widget()->findChild<QWidget*>("closeButton");
  auto* minimise = window->widget()->findChild<QWidget*>("minimizeButton");
  ASSERT_NE(close, nullptr);
  ASSERT_NE(minimise, nullptr);
  // QRect::right is left + width - 1, so the close button spans 602 to 640 of the 641-pixel-wide
  // window, and the minimise button ends at 601, right against it.
  EXPECT_EQ(close->size(), QSize(39, 20));
  EXPECT_EQ(minimise->size(), QSize(28, 20));
  EXPECT_EQ(close->geometry().right(), 640);
  EXPECT_EQ(minimise->geometry().right(), close->geometry().left() - 1);
  QTest::mouseClick(close, Qt::LeftButton);
  CatchUp();
  EXPECT_FALSE(WindowIsOpen(window));
}

TEST_F(MainWindowTest, FrameButtonsHaveThreeStates) {
  auto* minimise = window->widget()->findChild<QWidget*>("minimizeButton");
  ASSERT_NE(minimise, nullptr);
  // skinState is 0 at rest, 1 under the pointer and 2 while pressed.
  auto state = [&] { return minimise->property("skinState").toInt(); };
  EXPECT_EQ(state(), 0);
  QEvent enter(QEvent::HoverEnter);
  QCoreApplication::sendEvent(minimise, &enter);
  EXPECT_EQ(state(), 1);
  QTest::mousePress(minimise, Qt::LeftButton);
  EXPECT_EQ(state(), 2);
  QTest::mouseRelease(minimise, Qt::LeftButton, {}, QPoint(-5, -5));  // released outside: no minimise
  // Released outside, the button returns to the hover state rather than to rest, and does not act.
  EXPECT_EQ(state(), 1);
  EXPECT_FALSE(window->widget()->isMinimized());
  QEvent leave(QEvent::HoverLeave);
  QCoreApplication::sendEvent(minimise, &leave);
  EXPECT_EQ(state(), 0);
}

TEST_F(MainWindowTest, MovesWhenDraggedByTheTitleAreaOnly) {
  QWidget* top = window->widget();
  QWidget* frame = FindUnit(window, G("窗口EX1"))->widget();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry(), QRect(0, 0, 641, 351));  // the skin covers the whole window
  const QPoint start = top->pos();
  // Sends press, move and release straight to the frame, with global points built from the press
  // point plus the offset, so no real pointer is needed.
  auto drag = [&](QPoint from, QPoint by) {
    QMouseEvent press(QEvent::MouseButtonPress, from, frame->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame, &press);
    const QPoint to = from + by;
    QMouseEvent move(QEvent::MouseMove, to, frame->mapToGlobal(from) + by, Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, frame->mapToGlobal(from) + by, Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(frame, &release);
  };
  // A press 8 pixels from the top is in the title area and moves the window by the drag offset.
  drag(QPoint(200, 8), QPoint(30, 20));
  EXPECT_EQ(top->pos(), start + QPoint(30, 20));
  drag(QPoint(5, 340), QPoint(30, 20));  // below the title area
  // The position is still the one after the first drag: a press near the bottom does not move the
  // window.
  EXPECT_EQ(top->pos(), start + QPoint(30, 20));
}

// ---- the test window: controls, events and threads ----

int g_created = 0;
int g_clicks = 0;
std::vector<std::int32_t> g_picks;  // the selection seen by each choice event
std::vector<QString> g_shownDuringPick;
// The handlers capture nothing, so the one that reads the combo box reaches the window through
// this pointer, which SetUp sets.
Window* g_testWindow = nullptr;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_created = g_clicks = 0;
    g_picks.clear();
    g_shownDuringPick.clear();
    RegisterEventHandler("TestWindowCreated", [] { ++g_created; });
    RegisterEventHandler("TestClicked", [] { ++g_clicks; });
    // Records the selection and the shown text at the moment the choice event runs, which shows
    // whether the event comes before the text changes.
    RegisterEventHandler("TestEntryPicked", [] {
      Unit* combo = FindUnit(g_testWindow, G("组合框"));
      g_picks.push_back(ReadInteger(combo, kPropSelection));
      g_shownDuringPick.push_back(qobject_cast<QComboBox*>(combo->widget())->lineEdit()->text());
    });
    window = g_testWindow = LoadWindow(G("测试窗口"));
    ASSERT_NE(window, nullptr);
    CatchUp();
  }
  void TearDown() override { CloseWindow(window); }
  Unit* unit(const char* name) { return FindUnit(window, G(name)); }
  Window* window = nullptr;
};

TEST_F(ControlsTest, CreationEventRunsOnceAndTheWindowKeepsItsPlace) {
  EXPECT_EQ(g_created, 1);
  EXPECT_TRUE(window->widget()->isVisible());
  EXPECT_EQ(window->widget()->pos(), QPoint(10, 20));  // not centred by its description
  // Without a skin of the kit's, the window manager draws the window's frame.
  EXPECT_FALSE(window->widget()->windowFlags() & Qt::FramelessWindowHint);
}

// The skin's pictures are those the description names: the test window's group box names none and
// is drawn without one, one even colour inside its border.
TEST_F(ControlsTest, AGroupBoxWhoseDescriptionNamesNoPictureShowsNone) {
  QWidget* box = unit("分组")->widget();
  ASSERT_NE(box, nullptr);
  QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  box->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());  // without its controls
  // The centre pixel is taken as the ground colour; every pixel at least 3 pixels inside the edge
  // must match it, which leaves the border out of the count.
  const QRgb ground = image.pixel(box->width() / 2, box->height() / 2);
  int other = 0;
  const QRect inside = box->rect().adjusted(3, 3, -3, -3);
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) other += image.pixel(x, y) != ground;
  }
  EXPECT_EQ(other, 0);
}

TEST_F(ControlsTest, ButtonClickRaisesEventZero) {
  auto* button = WidgetOf<QPushButton>(window, "按钮");
  // Two clicks raise two events; the button with no handler bound raises none, so the counter
  // stays at 2.
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(g_clicks, 2);
  QTest::mouseClick(WidgetOf<QPushButton>(window, "无处理按钮"), Qt::LeftButton);  // nothing bound: nothing
  EXPECT_EQ(g_clicks, 2);
  // A disabled button takes no clicks, so the count stays at 2.
  EXPECT_TRUE(WriteProperty(unit("按钮"), kPropDisabled, true));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(g_clicks, 2);
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(ControlsTest, PropertiesConvertAndRefuseWhatTheUnitDoesNotHave) {
  Unit* edit = unit("编辑框");
  // An integer written to a text property is stored as its decimal text and reads back as either
  // type.
  EXPECT_TRUE(WriteProperty(edit, kPropText, std::int32_t{25}));
  EXPECT_EQ(ReadText(edit, kPropText), "25");
  EXPECT_EQ(ReadInteger(edit, kPropText), 25);
  // Property 99 is not one that the edit box has: the write is refused and a read gives 0.
  EXPECT_FALSE(WriteProperty(edit, 99, std::int32_t{1}));
  EXPECT_EQ(ReadInteger(edit, 99), 0);
  // A null unit refuses every write.
  EXPECT_FALSE(WriteProperty(nullptr, kPropText, Text("x")));
  EXPECT_TRUE(WriteProperty(unit("标签"), kPropText, G("新文本")));
  EXPECT_EQ(WidgetOf<QLabel>(window, "标签")->text(), QStringLiteral("新文本"));
  EXPECT_TRUE(WriteProperty(edit, kPropVisible, false));
  EXPECT_TRUE(WidgetOf<QLineEdit>(window, "编辑框")->isHidden());
  EXPECT_TRUE(WriteProperty(edit, kPropLeft, std::int32_t{33}));
  EXPECT_EQ(WidgetOf<QLineEdit>(window, "编辑框")->x(), 33);
}

TEST_F(ControlsTest, EditBoxTextFollowsTheUserAndTheCode) {
  auto* edit = WidgetOf<QLineEdit>(window, "编辑框");
  EXPECT_EQ(edit->text(), QStringLiteral("10"));
  edit->setFocus();
  // Moves the cursor to the end without selecting, so the typed keys append: 10 becomes 105x.
  edit->end(false);
  QTest::keyClicks(edit, "5x");
  EXPECT_EQ(ReadText(unit("编辑框"), kPropText), "105x");
  WriteProperty(unit("编辑框"), kPropText, G("代码写的"));
  EXPECT_EQ(edit->text(), QStringLiteral("代码写的"));
}

TEST_F(ControlsTest, ComboSelectionWrittenByCodeShowsTheEntryAndRaisesNothing) {
  Unit* combo = unit("组合框");
  for (const char* entry : {"联通", "移动", "电信"}) AddEntry(combo, G(entry));
  EXPECT_EQ(EntryCount(combo), 3);
  EXPECT_EQ(EntryText(combo, 2), G("移动"));
  // Entries count from 1: index 0 and any index past the count give empty text.
  EXPECT_EQ(EntryText(combo, 0), "");
  EXPECT_EQ(EntryText(combo, 4), "");
  EXPECT_EQ(ReadInteger(combo, kPropSelection), 0);  // adding chooses nothing
  auto* widget = WidgetOf<QComboBox>(window, "组合框");
  EXPECT_EQ(widget->count(), 3);
  EXPECT_EQ(widget->currentText(), QString());
  // Selection 3 is the third entry, 电信; 4, which is past the three entries, and -1 are refused and
  // leave 3 chosen.
  EXPECT_TRUE(WriteProperty(combo, kPropSelection, std::int32_t{3}));
  EXPECT_EQ(widget->currentText(), QStringLiteral("电信"));
  EXPECT_FALSE(WriteProperty(combo, kPropSelection, std::int32_t{4}));
  EXPECT_FALSE(WriteProperty(combo, kPropSelection, std::int32_t{-1}));
  EXPECT_EQ(ReadInteger(combo, kPropSelection), 3);
  EXPECT_TRUE(WriteProperty(combo, kPropSelection, std::int32_t{0}));
  EXPECT_EQ(widget->currentText(), QString());
  // None of the writes from code raised the choice event.
  EXPECT_TRUE(g_picks.empty());
  EXPECT_TRUE(WriteProperty(combo, kPropComboDisabled, true));
  EXPECT_FALSE(widget->isEnabled());
  EXPECT_TRUE(WriteProperty(combo, kPropComboDisabled, false));
  EXPECT_TRUE(widget->isEnabled());
}

// Picks entry (from 1) from the open drop-down list with the mouse.
void PickFromList(QComboBox* combo, int entry) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(view->isVisible());
  // The entry number counts from 1 and the model row from 0.
  const QModelIndex index = view->model()->index(entry - 1, 0);
  // Scrolled into view so that the centre of its rectangle lies in the viewport and the click
  // lands on it.
  view->scrollTo(index);
  const QPoint at = view->visualRect(index).center();
  QTest::mouseMove(view->viewport(), at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  CatchUp();
}

TEST_F(ControlsTest, PickingFromTheListRaisesTheEventBeforeTheTextShowsIt) {
  Unit* combo = unit("组合框");
  for (const char* entry : {"安徽省", "北京市", "福建省"}) AddEntry(combo, G(entry));
  auto* widget = WidgetOf<QComboBox>(window, "组合框");
  PickFromList(widget, 2);
  PickFromList(widget, 2);  // the entry already chosen: raised again
  PickFromList(widget, 3);
  EXPECT_EQ(g_picks, (std::vector<std::int32_t>{2, 2, 3}));
  // The first pick sees empty text, with selection 2 already set but the line edit not yet
  // changed; the repeat of entry 2 sees 北京市 from the first pick, and picking 3 still sees 北京市
  // while its own event runs.
  EXPECT_EQ(g_shownDuringPick, (std::vector<QString>{QString(), QStringLiteral("北京市"), QStringLiteral("北京市")}));
  EXPECT_EQ(widget->currentText(), QStringLiteral("福建省"));
  EXPECT_EQ(ReadInteger(combo, kPropSelection), 3);
}

TEST_F(ControlsTest, ProgressBarPositionAndMaximum) {
  Unit* bar = unit("进度条");
  auto* widget = WidgetOf<QProgressBar>(window, "进度条");
  struct Case {
    std::int32_t maximum, position, shown;
  };
  // Position 20 above maximum 10 shows as 10, and -3 shows as 0, while both properties read back
  // exactly what was written.
  for (Case c : {Case{100, 50, 50}, Case{1000, 1000, 1000}, Case{10, 20, 10}, Case{10, -3, 0}}) {
    WriteProperty(bar, kPropMaximum, c.maximum);
    WriteProperty(bar, kPropPosition, c.position);
    EXPECT_EQ(ReadInteger(bar, kPropPosition), c.position);
    EXPECT_EQ(ReadInteger(bar, kPropMaximum), c.maximum);
    EXPECT_EQ(widget->maximum(), c.maximum);
    EXPECT_EQ(widget->value(), c.shown);
  }
}

// A maximum not above the minimum has nothing to show: the bar is drawn as an empty one, still,
// never as Qt's busy animation, and the properties read back what was written.
TEST_F(ControlsTest, ProgressBarWithoutARangeStandsEmptyAndStill) {
  Unit* bar = unit("进度条");
  auto* widget = WidgetOf<QProgressBar>(window, "进度条");
  WriteProperty(bar, kPropMaximum, 100);
  WriteProperty(bar, kPropPosition, 0);
  // The reference image: a bar with a real range, standing at its start.
  const QImage empty = widget->grab().toImage();
  struct Case {
    std::int32_t minimum, maximum, position;
  };
  // Equal bounds, a maximum below the minimum, and positions outside the bounds must all look like
  // the reference.
  for (Case c : {Case{0, 0, 0}, Case{0, -5, -5}, Case{0, 0, 7}, Case{10, 10, 10}, Case{10, 3, 5}}) {
    SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " at " + std::to_string(c.position));
    WriteProperty(bar, kPropMinimum, c.minimum);
    WriteProperty(bar, kPropMaximum, c.maximum);
    WriteProperty(bar, kPropPosition, c.position);
    CatchUp();
    EXPECT_EQ(ReadInteger(bar, kPropMinimum), c.minimum);
    EXPECT_EQ(ReadInteger(bar, kPropMaximum), c.maximum);
    EXPECT_EQ(ReadInteger(bar, kPropPosition), c.position);
    EXPECT_LT(widget->minimum(), widget->maximum());  // an equal pair is Qt's busy bar
    EXPECT_EQ(widget->value(), widget->minimum());
    EXPECT_TRUE(widget->grab().toImage() == empty) << "not drawn as an empty bar";
  }
}

TEST_F(ControlsTest, ListColumnsAndCells) {
  Unit* list = unit("列表");
  struct Column {
    int width;
    const char* title;
  };
  const Column columns[] = {{80, "序号"}, {135, "运营商"}, {200, "归属地"}, {140, "手机号码"}};
  for (int position = 1; position <= 4; ++position) {
    const Column& c = columns[position - 1];
    // Columns filled in order from 1 to 4 each return the position they were given.
    EXPECT_EQ(InsertColumn(list, position, c.width, G(c.title)), position);
  }
  EXPECT_EQ(ColumnCount(list), 4);
  auto* view = WidgetOf<QTableView>(window, "列表");
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ColumnTitle(list, i + 1), G(columns[i].title));
    EXPECT_EQ(ColumnWidth(list, i + 1), columns[i].width);
    EXPECT_EQ(view->model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(columns[i].title));
    EXPECT_EQ(view->horizontalHeader()->sectionSize(i), columns[i].width);
  }
  // There is no column 5, so its title reads as empty text.
  EXPECT_EQ(ColumnTitle(list, 5), "");
  // Each inserted row is added at the end and numbered from 1.
  EXPECT_EQ(InsertRow(list), 1);
  EXPECT_EQ(InsertRow(list), 2);
  EXPECT_TRUE(SetCellText(list, 2, 3, G("广东省广州市")));
  EXPECT_FALSE(SetCellText(list, 3, 1, "x"));  // no such row
  EXPECT_FALSE(SetCellText(list, 1, 5, "x"));  // no such column
  EXPECT_FALSE(SetCellText(list, 1, 0, "x"));
  EXPECT_EQ(CellText(list, 2, 3), G("广东省广州市"));
  EXPECT_EQ(CellText(list, 1, 3), "");
  EXPECT_EQ(RowCount(list), 2);
  CatchUp();
  EXPECT_EQ(view->model()->rowCount(), 2);
  // Row 2, column 3 in the run time's numbering is row 1, column 2 of the model.
  EXPECT_EQ(view->model()->index(1, 2).data().toString(), QStringLiteral("广东省广州市"));
}

// Rows appended with their cells at once: as many as the list has room for, none with more cells
// than the list has columns, and shown like rows appended one by one.
TEST_F(ControlsTest, RowsAppendedWithTheirCells) {
  Unit* list = unit("列表");
  InsertColumn(list, 1, 80, "a");
  InsertColumn(list, 2, 80, "b");
  SetRowLimit(list, 4);
  EXPECT_EQ(RowRoom(list), 4);
  // With a limit of 4 and this row in place, 3 rows of room are left.
  ASSERT_EQ(InsertRow(list), 1);
  const std::vector<std::string_view> cells = {"1", "x", "2", "y", "3", "z", "4", "w"};
  EXPECT_EQ(AppendRows(list, cells, 3), 0);  // more cells a row than columns
  EXPECT_EQ(AppendRows(list, cells, 0), 0);
  EXPECT_EQ(AppendRows(list, cells, 2), 3);  // room for three
  EXPECT_EQ(RowRoom(list), 0);
  EXPECT_EQ(RowCount(list), 4);
  // Row 1, inserted on its own, keeps empty cells; the appended rows take the cells two at a time,
  // so rows 2 to 4 hold 1 x, 2 y and 3 z, and the pair 4 w is left out.
  EXPECT_EQ(CellText(list, 1, 1), "");
  EXPECT_EQ(CellText(list, 4, 1), "3");
  EXPECT_EQ(CellText(list, 4, 2), "z");
  CatchUp();
  auto* view = WidgetOf<QTableView>(window, "列表");
  EXPECT_EQ(view->model()->rowCount(), 4);
  // Model row 2, column 1 is run-time row 3, cell 2, which holds y.
  EXPECT_EQ(view->model()->index(2, 1).data().toString(), QStringLiteral("y"));
}

TEST_F(ControlsTest, AWorkerWritesControlsWithoutWaitingForTheWindowThread) {
  Unit* list = unit("列表");
  InsertColumn(list, 1, 80, G("序号"));
  InsertColumn(list, 2, 140, G("手机号码"));
  Unit* bar = unit("进度条");
  Unit* edit = unit("编辑框");
  constexpr int kRows = 5000;
  // The window thread does not run events while the worker works: every call must return on its own.
  std::thread worker([&] {
    WriteProperty(bar, kPropMaximum, std::int32_t{kRows});
    for (int i = 1; i <= kRows; ++i) {
      const std::int32_t row = InsertRow(list);
      SetCellText(list, row, 1, std::to_string(i));
      // The suffix 1000 + i % 9000 stays between 1000 and 9999, so every number has the same
      // length.
      SetCellText(list, row, 2, "1300000" + std::to_string(1000 + i % 9000));
      WriteProperty(bar, kPropPosition, i);
      WriteProperty(edit, kPropText, std::to_string(i));
    }
  });
  worker.join();
  EXPECT_EQ(RowCount(list), kRows);
  EXPECT_EQ(ReadInteger(bar, kPropPosition), kRows);
  auto* view = WidgetOf<QTableView>(window, "列表");
  // Only now does the window thread run the queued catch-up that brings the widgets up to date.
  CatchUp();
  EXPECT_EQ(view->model()->rowCount(), kRows);
  EXPECT_EQ(view->model()->index(kRows - 1, 0).data().toString(), QString::number(kRows));
  EXPECT_EQ(WidgetOf<QProgressBar>(window, "进度条")->value(), kRows);
  EXPECT_EQ(WidgetOf<QLineEdit>(window, "编辑框")->text(), QString::number(kRows));
}

// An integer property is read without the unit's lock: a reader on another thread sees each value
// whole, never one older than a value it saw before, and the last one once the writer is done.
TEST_F(ControlsTest, IntegerPropertiesReadFromTwoThreads) {
  Unit* bar = unit("进度条");
  constexpr std::int32_t kWrites = 20000;
  WriteProperty(bar, kPropMaximum, kWrites);
  WriteProperty(bar, kPropPosition, std::int32_t{0});
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (std::int32_t i = 1; i <= kWrites; ++i) WriteProperty(bar, kPropPosition, i);
    writing = false;
  });
  std::int32_t last = 0;
  bool ordered = true;
  while (writing.load()) {
    const std::int32_t seen = ReadInteger(bar, kPropPosition);
    // The text is read after the integer, and the writer only ever raises the position, so the
    // text is never behind the integer just read.
    const std::int32_t seenAsText = std::stoi(ReadText(bar, kPropPosition));
    ordered = ordered && seen >= last && seen <= kWrites && seenAsText >= seen;
    last = seen;
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(ReadInteger(bar, kPropPosition), kWrites);
  EXPECT_EQ(ReadText(bar, kPropPosition), std::to_string(kWrites));
}

// A combo box's entries are read without a lock while another thread appends: every entry counted
// reads back whole, and the entries keep their order across the blocks they are kept in.
TEST_F(ControlsTest, ComboEntriesReadFromTwoThreads) {
  Unit* combo = unit("组合框");
  const std::int32_t before = EntryCount(combo);
  constexpr std::int32_t kEntries = 3000;
  std::atomic<bool> adding{true};
  std::thread writer([&] {
    for (std::int32_t i = 1; i <= kEntries; ++i) AddEntry(combo, "entry " + std::to_string(i));
    adding = false;
  });
  bool whole = true;
  while (adding.load() && whole) {
    const std::int32_t count = EntryCount(combo);
    // A counted entry must already read back whole: the count-th entry is the writer's number
    // count minus before.
    if (count > before) whole = EntryText(combo, count) == "entry " + std::to_string(count - before);
  }
  writer.join();
  EXPECT_TRUE(whole);
  ASSERT_EQ(EntryCount(combo), before + kEntries);
  for (std::int32_t i = 1; i <= kEntries; ++i) {
    ASSERT_EQ(EntryText(combo, before + i), "entry " + std::to_string(i)) << i;
  }
  EXPECT_EQ(EntryText(combo, before + kEntries + 1), "");
  EXPECT_EQ(EntryText(combo, 0), "");
}

// Counts the catch-up calls that reach the units on the window thread.
class QueuedCallCounter : public QObject {
 public:
  int calls = 0;

 protected:
  // Installed on the application, the filter sees events to every object; it counts the catch-up
  // events sent to the object named unitNotifier and passes every event on untouched.
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == kCatchUpEvent && target->objectName() == QStringLiteral("unitNotifier")) ++calls;
    return QObject::eventFilter(target, event);
  }
};

TEST_F(ControlsTest, ManyWritesFromAWorkerCostOneCatchUpPerControl) {
  Unit* edit = unit("编辑框");
  Unit* bar = unit("进度条");
  Unit* list = unit("列表");
  InsertColumn(list, 1, 80, "a");
  CatchUp();
  QueuedCallCounter counter;
  // Installed after CatchUp so that catch-ups caused by the column insert are not counted.
  qApp->installEventFilter(&counter);
  // 6000 writes across three controls while the window thread runs no events; the expected count
  // of 3 means that writes arriving while a catch-up is pending ask for no further one.
  std::thread([&] {
    for (int i = 1; i <= 2000; ++i) {
      WriteProperty(edit, kPropText, std::to_string(i));
      WriteProperty(bar, kPropPosition, i % 100);
      SetCellText(list, InsertRow(list), 1, std::to_string(i));
    }
  }).join();
  CatchUp();
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.calls, 3);  // one for each of the three controls
  EXPECT_EQ(WidgetOf<QLineEdit>(window, "编辑框")->text(), QStringLiteral("2000"));
  // The last position written is 2000 % 100 = 0.
  EXPECT_EQ(WidgetOf<QProgressBar>(window, "进度条")->value(), 0);
  EXPECT_EQ(WidgetOf<QTableView>(window, "列表")->model()->rowCount(), 2000);
}

// A worker that writes all the time while the window thread runs its events: the list is shown
// again while it works, but at most once every 25 ms, so the window thread keeps time for events.
TEST_F(ControlsTest, AWorkerWritingAllTheTimeIsShownAtMostEvery25Milliseconds) {
  Unit* list = unit("列表");
  InsertColumn(list, 1, 80, "a");
  CatchUp();
  // Each catch-up that finds new rows shows them in one go.
  auto* view = WidgetOf<QTableView>(window, "列表");
  int shown = 0;
  const QMetaObject::Connection counting =
      QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, [&shown] { ++shown; });
  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
      SetCellText(list, InsertRow(list), 1, "x");
    }
    done = true;
  });
  while (!done) QTest::qWait(1);
  worker.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Waits up to a second for the view to show every row that the run time holds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == RowCount(list); }, 1000));
  QObject::disconnect(counting);
  EXPECT_GE(shown, 2);
  // At most one showing per 25 ms of the run, plus slack of 3: about 300 ms allows at most 12 + 3
  // = 15.
  EXPECT_LE(shown, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 25 + 3);
}

TEST_F(ControlsTest, ControlsOfAClosedWindowStillAnswer) {
  Unit* list = unit("列表");
  InsertColumn(list, 1, 50, "a");
  CloseWindow(window);
  EXPECT_FALSE(WindowIsOpen(window));
  // After the window has closed, a worker's writes still return and their values are kept.
  std::thread([&] {
    EXPECT_EQ(InsertRow(list), 1);
    EXPECT_TRUE(SetCellText(list, 1, 1, "x"));
  }).join();
  CatchUp();
  EXPECT_EQ(CellText(list, 1, 1), "x");
}

TEST_F(ControlsTest, ExternalDatabaseUnitsHoldAConnectionOfTheirOwn) {
  ExternalDatabase* database = DatabaseOf(unit("数据库"));
  ASSERT_NE(database, nullptr);
  // The unit keeps a single connection object, so asking twice gives the same one.
  EXPECT_EQ(DatabaseOf(unit("数据库")), database);
  EXPECT_FALSE(database->IsOpen());
  // Open fails for a driver that is not there.
  EXPECT_FALSE(database->Open("ODBC;Driver={No Such Driver};", false, false));
  // Units of other kinds, and a null unit, give no database.
  EXPECT_EQ(DatabaseOf(unit("编辑框")), nullptr);
  EXPECT_EQ(DatabaseOf(unit("对话框")), nullptr);
  EXPECT_EQ(DatabaseOf(nullptr), nullptr);
}

TEST(WindowLoading, UnknownOrBrokenWindowsGiveNoWindow) {
  EXPECT_EQ(TryLoadWindow(G("没有这个窗口")), nullptr);
  EXPECT_EQ(TryLoadWindow(G("坏窗口")), nullptr);
  // Starts at a non-null value so that the check shows the worker really got null back.
  Window* fromWorker = reinterpret_cast<Window*>(1);
  std::thread([&] { fromWorker = TryLoadWindow(G("测试窗口")); }).join();
  EXPECT_EQ(fromWorker, nullptr);  // windows are made on the window thread only
}

// ---- the kit's message box ----

TEST(KitMessageBox, StyleZeroHasNoIconAndTheSingleButton) {
  // Loads the startup window with no creation handler bound.
  RegisterEventHandler("OnMainWindowCreated", nullptr);
  Window* owner = LoadWindow();
  struct Case {
    std::optional<std::int32_t> width;
    int minWidth, maxWidth;  // what the box's width may be
  };
  // A negative width gives the box exactly that many pixels (350, 200), a positive one is a least
  // width, and none leaves the width free.
  const Case cases[] = {{-350, 350, 350}, {std::nullopt, 1, 100000}, {500, 500, 100000}, {-200, 200, 200}};
  for (const Case& c : cases) {
    auto seen = std::make_shared<SeenBox>();
    CloseNextBox(seen);
    const std::int32_t pressed = KitMessageBox(G("请先选择运营商和归属地"), 0, G("告警 :"), owner, c.width);
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(seen->title, QStringLiteral("告警 :"));
    EXPECT_EQ(seen->text, QStringLiteral("请先选择运营商和归属地"));
    EXPECT_EQ(seen->iconStyle, 0);
    EXPECT_TRUE(seen->hasOwner);
    EXPECT_EQ(seen->buttons, QStringList{QStringLiteral("确定")});
    EXPECT_GE(seen->width, c.minWidth);
    EXPECT_LE(seen->width, c.maxWidth);
  }
  CloseWindow(owner);
}

TEST(KitMessageBox, FromAWorkerWaitsUntilClosed) {
  auto seen = std::make_shared<SeenBox>();
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    // With no owner window given, the box has no parent.
    KitMessageBox(G("由于是精简数据库"), 0, G("告警 :"), nullptr);
    returned = true;
  });
  CloseNextBox(seen);
  while (!returned) {
    QCoreApplication::processEvents();
    if (!seen->seen) {
      // Until the box is closed, the worker must still be waiting.
      ASSERT_FALSE(returned);
    }
  }
  worker.join();
  EXPECT_EQ(seen->text, QStringLiteral("由于是精简数据库"));
  EXPECT_FALSE(seen->hasOwner);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(WindowDescriptions, AreRefusedWholeWhenAnyPartIsWrongAndTheOldOnesStay) {
  // Each text is wrong in one way: not an object with a windows array, a window with no kind or
  // with a negative width, a unit with an empty or repeated name, a parent named before it is
  // declared, an event key that is not a number, or a handler that is not a string.
  const char* bad[] = {
      "",
      "not json",
      "[]",
      R"({"windows": {}})",
      R"({"windows": [1]})",
      R"({"windows": [{"name": "w", "width": 10, "height": 10}]})",  // no kind
      R"({"windows": [{"name": "w", "kind": "窗口", "width": -1, "height": 10}]})",
      R"({"windows": [{"name": "w", "kind": "窗口", "units": [{"name": "", "kind": "标签EX"}]}]})",
      R"({"windows": [{"name": "w", "kind": "窗口", "units": [{"name": "a", "kind": "标签EX"},
                                                           {"name": "a", "kind": "标签EX"}]}]})",
      R"({"windows": [{"name": "w", "kind": "窗口", "units": [{"name": "a", "kind": "标签EX", "parent": "b"},
                                                           {"name": "b", "kind": "分组框EX"}]}]})",
      R"({"windows": [{"name": "w", "kind": "窗口", "events": {"zero": "Handler"}}]})",
      R"({"windows": [{"name": "w", "kind": "窗口", "events": {"0": 5}}]})",
  };
  const std::string_view good = R"({"windows": [{"name": "w", "kind": "窗口", "startup": true, "width": 10,
      "height": 10, "units": [{"name": "b", "kind": "分组框EX"}, {"name": "a", "kind": "标签EX", "parent": "b"}]}]})";
  for (const char* content : bad) {
    EXPECT_FALSE(LoadWindowDescriptions({content})) << content;
    // A bad text beside a good one still makes the whole set be refused.
    EXPECT_FALSE(LoadWindowDescriptions({good, content})) << "beside a good one: " << content;
  }
  EXPECT_FALSE(LoadWindowDescriptions({}));
  // After the refusals, the descriptions loaded before are kept, so the test window is still
  // found.
  EXPECT_NE(FindWindowDescription(G("测试窗口")), nullptr);

  EXPECT_TRUE(LoadWindowDescriptions({good}));
  // An empty name finds the window marked as the startup window.
  ASSERT_NE(FindWindowDescription(""), nullptr);
  EXPECT_EQ(FindWindowDescription("")->units.size(), 2u);
  // A successful load replaces the whole set, so the test window is gone.
  EXPECT_EQ(FindWindowDescription(G("测试窗口")), nullptr);
  // Restores the main and test descriptions from which the other tests load their windows.
  ASSERT_TRUE(LoadWindowDescriptions({app::MainWindowDescription(), testing::TestWindowsDescription()}));
  EXPECT_EQ(FindWindowDescription("")->name, G("主窗口"));
  EXPECT_EQ(FindWindowDescription("")->units.size(), 15u);  // the window itself and its 15 units
}

}  // namespace
}  // namespace platform

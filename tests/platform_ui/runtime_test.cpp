/*
 * Checks the run time's services inside one test process: the clean-up routine list, the text of
 * fatal errors, the run directory, which thread is the window thread, the host allocation call,
 * the tick count, started threads, event pumping, delays and the message box. Box tests close the
 * boxes they cause from the event loop with the support helpers, so a blocking call returns on its
 * own. The fatal paths run in death-test child processes. Each child prints what its box showed to
 * stderr for the exit matcher. Its clean-up routines write to a per-test marker file beside the
 * program, which the parent reads once the child has ended.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "cipher/commands.h"
#include "platform/window.h"
#include "ui_test_support.h"

namespace platform {
namespace {

using testing::CatchUp;
using testing::CloseNextBox;
using testing::G;
using testing::SeenBox;

// Each routine appends its own number, so the vector records which routines ran and in what order.
std::vector<int> g_calls;
void First() { g_calls.push_back(1); }
void Second() { g_calls.push_back(2); }
void Third() { g_calls.push_back(3); }

TEST(CleanupRoutines, RunOnceInRegistrationOrderAndAreKeptOnce) {
  g_calls.clear();
  // Running the routines also empties their list, as the second run below shows by adding nothing,
  // so this drops whatever earlier tests left registered.
  RunCleanupRoutines();  // nothing left over from elsewhere
  g_calls.clear();
  RegisterCleanupRoutine(Second);
  RegisterCleanupRoutine(First);
  RegisterCleanupRoutine(Second);  // already there: stays where it was
  RegisterCleanupRoutine(nullptr);
  RegisterCleanupRoutine(Third);
  RunCleanupRoutines();
  // Second keeps its first place, its repeat is ignored and the null entry is skipped: 2, 1, 3
  // rather than 2, 1, 2, 3.
  EXPECT_EQ(g_calls, (std::vector<int>{2, 1, 3}));
  RunCleanupRoutines();
  EXPECT_EQ(g_calls, (std::vector<int>{2, 1, 3}));
}

TEST(FatalErrorText, HasTheErrorNumberOnlyWhenGiven) {
  struct Case {
    std::optional<std::int32_t> code;
    const char* message;
    const char* text;
  };
  // The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int, so the
  // plain literal would be negated as a wider type.
  const Case cases[] = {
      {std::nullopt, "载入启动窗口失败", "运行时出错!\n\n错误信息：载入启动窗口失败\n"},
      {0, "x", "运行时出错!\n\n错误代码：0\n\n错误信息：x\n"},
      {-2147483647 - 1, "", "运行时出错!\n\n错误代码：-2147483648\n\n错误信息：\n"},
      {1234, "分配 16 字节内存失败!", "运行时出错!\n\n错误代码：1234\n\n错误信息：分配 16 字节内存失败!\n"},
  };
  // With a code the text has a line for it between the heading and the message; without one, that
  // line and its blank line are gone.
  for (const Case& c : cases) EXPECT_EQ(FatalErrorText(c.code, G(c.message)), G(c.text)) << c.message;
}

TEST(RunTime, RunDirectoryIsTheProgramsFolderAndTheCurrentDirectory) {
  // /proc/self/exe links to the running test program, whose folder the run time must report and
  // also make the current directory.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ToUtf8(RunDirectory()), program.parent_path().string());
  EXPECT_NE(RunDirectory().back(), '/');
  EXPECT_EQ(std::filesystem::current_path(), program.parent_path());
}

TEST(RunTime, KnowsTheWindowThread) {
  EXPECT_TRUE(OnWindowThread());
  bool onWorker = true;
  std::thread([&] { onWorker = OnWindowThread(); }).join();
  EXPECT_FALSE(onWorker);
}

TEST(RunTime, AllocatesBlocksForTheFieldCipher) {
  // The block comes back as an integer and is released with std::free, so the run time must hand
  // out malloc-compatible memory; writing the last byte checks that all 24 bytes are there.
  auto* block = reinterpret_cast<unsigned char*>(cipher::CallHost(cipher::kNotifyAllocate, 24, 0));
  ASSERT_NE(block, nullptr);
  block[23] = 1;  // the whole block is there
  std::free(block);
  // A request for zero bytes still gives a non-null block.
  void* empty = reinterpret_cast<void*>(cipher::CallHost(cipher::kNotifyAllocate, 0, 0));
  EXPECT_NE(empty, nullptr);
  std::free(empty);
}

TEST(RunTime, TickCountFollowsTheSystemClock) {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Boot-clock milliseconds truncated to 32 bits, the value TickCount is expected to give.
  const std::uint32_t expected = static_cast<std::uint32_t>(now.tv_sec * 1000ULL + now.tv_nsec / 1000000ULL);
  const std::uint32_t tick = TickCount();
  // The subtraction is unsigned, so a tick earlier than the clock reading would wrap to a huge
  // number and fail as well.
  EXPECT_LT(tick - expected, 1000u);  // read right after the clock, in the same unit
  EXPECT_GE(TickCount() - tick, 0u);
}

TEST(RunTime, StartedThreadRunsWithoutBeingWaitedFor) {
  // The thread's lambda captures nothing, so the flags it sets are statics.
  static std::atomic<bool> ran{false};
  static std::atomic<bool> wasWindowThread{true};
  ran = false;
  ASSERT_TRUE(StartThread([] {
    wasWindowThread = OnWindowThread();
    ran = true;
  }));
  while (!ran) std::this_thread::yield();
  EXPECT_FALSE(wasWindowThread);
  EXPECT_FALSE(StartThread(nullptr));
}

TEST(RunTime, PendingEventsOfTheCallingThreadAreHandled) {
  bool handled = false;
  QMetaObject::invokeMethod(
      qApp, [&] { handled = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(handled);
  ProcessPendingEvents();
  EXPECT_TRUE(handled);

  // A worker's own objects get their events when the worker asks for them.
  std::atomic<bool> workerHandled{false};
  // A QObject made on this worker belongs to it, so its queued call can run only when the worker
  // itself pumps events.
  std::thread([&] {
    QObject target;
    QMetaObject::invokeMethod(
        &target, [&] { workerHandled = true; }, Qt::QueuedConnection);
    const bool before = workerHandled;
    ProcessPendingEvents();
    EXPECT_FALSE(before);
  }).join();
  EXPECT_TRUE(workerHandled);
}

TEST(RunTime, DelayKeepsHandlingEventsUntilTheTimeHasPassed) {
  int handled = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { ++handled; }, Qt::QueuedConnection);
  const std::uint32_t start = TickCount();
  // Delay pumps events while it waits, so the call queued above runs inside it.
  Delay(30);
  EXPECT_GT(TickCount() - start, 30u);
  EXPECT_EQ(handled, 1);
  Delay(0);
  Delay(-5);  // returns after one round of events
}

TEST(RunTimeMessageBox, HasTheDefaultTitleNoOwnerAndIsTaskModal) {
  struct Case {
    std::int32_t style;
    std::optional<const char*> title;
    const char* shownTitle;
    int icon;
  };
  const Case cases[] = {
      {0, std::nullopt, "信息：", 0},
      {64, std::nullopt, "信息：", 64},
      {64, "标题", "标题", 64},
      {0, "", "", 0},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<SeenBox>();
    CloseNextBox(seen);
    std::optional<Text> title;
    if (c.title) title = G(*c.title);
    // CloseNextBox polls from the event loop that runs while the box waits, and presses button1,
    // which MessageBox reports as 1.
    const std::int32_t pressed = MessageBox(G("连接access数据库失败。"), c.style,
                                            title ? std::optional<std::string_view>(*title) : std::nullopt);
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(seen->title, QString::fromUtf8(c.shownTitle));
    EXPECT_EQ(seen->text, QStringLiteral("连接access数据库失败。"));
    EXPECT_EQ(seen->iconStyle, c.icon);
    EXPECT_FALSE(seen->hasOwner);
    EXPECT_EQ(seen->modality, Qt::ApplicationModal);
    EXPECT_EQ(seen->buttons, QStringList{QStringLiteral("确定")});
  }
}

TEST(RunTimeMessageBox, FromAWorkerWaitsUntilTheBoxIsClosed) {
  auto seen = std::make_shared<SeenBox>();
  std::atomic<bool> returned{false};
  std::atomic<std::int32_t> pressed{0};
  std::thread worker([&] {
    pressed = MessageBox(G("来自工作线程"), 1);
    returned = true;
  });
  // Armed after the worker starts; the box appears on the window thread, which the loop below
  // keeps pumping. Pressing button2 must make the worker's call return 2, and style 1 gives two
  // buttons.
  CloseNextBox(seen, QStringLiteral("button2"));
  while (!returned) {
    QCoreApplication::processEvents();
    // Until the box has been read and closed, the worker must still be blocked.
    if (!seen->seen) {
      EXPECT_FALSE(returned);
    }
  }
  worker.join();
  EXPECT_TRUE(seen->seen);
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(seen->text, QStringLiteral("来自工作线程"));
  EXPECT_EQ(seen->buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
}

// In a child process: prints what the next box shows to stderr as "BOX[title|text|icon]" (line
// breaks as "#") and closes it.
void ReportNextBox() {
  // Runs inside a death-test child; the stderr line is what EXPECT_EXIT matches, with line breaks
  // written as # so the pattern stays on one line.
  testing::PollUntil([] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return false;
    QString text = box->findChild<QLabel*>("messageText")->text();
    text.replace('\n', '#');
    auto* icon = box->findChild<QLabel*>("messageIcon");
    std::fprintf(stderr, "BOX[%s|%s|%d]\n", box->windowTitle().toUtf8().constData(), text.toUtf8().constData(),
                 icon != nullptr ? icon->property("iconStyle").toInt() : 0);
    box->findChild<QPushButton*>("button1")->click();
    return true;
  });
}

// The clean-up routines of the child processes leave their trace in a file beside the program.
// One file per test, as the tests may run side by side.
std::filesystem::path MarkerPath() {
  // The file name carries the current test's name, so tests running side by side do not share a
  // marker.
  const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return std::filesystem::path(ToUtf8(RunDirectory())) / (std::string("cleanup_marker_") + test + ".txt");
}
void Mark(const char* text) {
  if (FILE* file = std::fopen(MarkerPath().c_str(), "a")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}
void SayCleanup() { Mark("cleanup-ran"); }
void SayCleanupFirst() { Mark("first-"); }
std::string ReadMarker() {
  std::string text;
  if (FILE* file = std::fopen(MarkerPath().c_str(), "r")) {
    char buffer[256];
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    text.assign(buffer, n);
    std::fclose(file);
  }
  return text;
}

class RunTimeDeathTest : public ::testing::Test {
 protected:
  // The marker is removed before and after each test, so an empty ReadMarker means the child's
  // clean-up routines did not run.
  void SetUp() override { std::filesystem::remove(MarkerPath()); }
  void TearDown() override { std::filesystem::remove(MarkerPath()); }
};

TEST_F(RunTimeDeathTest, FatalErrorShowsTheBoxDropsTheCleanupRoutinesAndExitsMinusOne) {
  // FatalError exits with -1, which the system reports as 255, its low eight bits; the box has the
  // title 错误 and icon style 16.
  EXPECT_EXIT(
      {
        RegisterCleanupRoutine(SayCleanup);
        ReportNextBox();
        FatalError(7, G("坏了"));
      },
      ::testing::ExitedWithCode(255), "BOX\\[错误\\|运行时出错!##错误代码：7##错误信息：坏了#\\|16\\]");
  // The marker stays empty: a fatal error skips the registered routines.
  EXPECT_EQ(ReadMarker(), "");
}

TEST_F(RunTimeDeathTest, FatalErrorWithoutANumberLeavesTheNumberOut) {
  EXPECT_EXIT(
      {
        ReportNextBox();
        FatalError(G("载入启动窗口失败"));
      },
      ::testing::ExitedWithCode(255), "BOX\\[错误\\|运行时出错!##错误信息：载入启动窗口失败#\\|16\\]");
}

TEST_F(RunTimeDeathTest, FatalErrorOnAWorkerHandsTheExitToTheWindowThread) {
  // The worker's FatalError hands the box and the exit to the window thread, so the child pumps
  // events forever until that exit ends it.
  EXPECT_EXIT(
      {
        RegisterCleanupRoutine(SayCleanup);
        ReportNextBox();
        std::thread([] { FatalError(3, G("工作线程")); }).detach();
        for (;;) ProcessPendingEvents();
      },
      ::testing::ExitedWithCode(255), "BOX\\[错误\\|运行时出错!##错误代码：3##错误信息：工作线程#\\|16\\]");
  EXPECT_EQ(ReadMarker(), "");
}

TEST_F(RunTimeDeathTest, NormalExitRunsTheCleanupRoutinesInOrder) {
  EXPECT_EXIT(
      {
        RegisterCleanupRoutine(SayCleanupFirst);
        RegisterCleanupRoutine(SayCleanup);
        RegisterCleanupRoutine(SayCleanupFirst);
        ExitProgram(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Routines run in registration order with the repeat of SayCleanupFirst dropped, so first-
  // appears once, before cleanup-ran.
  EXPECT_EQ(ReadMarker(), "first-cleanup-ran");
}

TEST_F(RunTimeDeathTest, MissingWindowDescriptionsAreFatal) {
  // An empty list of descriptions is fatal with a message of its own, not the load-window message.
  EXPECT_EXIT(
      {
        ReportNextBox();
        InitialiseRunTime({});
      },
      ::testing::ExitedWithCode(255), "BOX\\[错误\\|运行时出错!##错误信息：载入窗口模板数据段出错!#\\|16\\]");
}

TEST_F(RunTimeDeathTest, UnreadableWindowDescriptionsAreFatal) {
  // A description cut off in the middle of an object cannot be parsed; only the message text is
  // matched here.
  EXPECT_EXIT(
      {
        ReportNextBox();
        InitialiseRunTime({R"({"windows": [ {"name": "x", "kind": "窗口", )"});
      },
      ::testing::ExitedWithCode(255), "载入窗口模板数据段出错!");
}

TEST_F(RunTimeDeathTest, AWindowThatCannotBeLoadedIsFatal) {
  // An unknown window name and a window whose description cannot be built both end in the same
  // fatal text, and neither runs the clean-up routines.
  for (const char* name : {"没有这个窗口", "坏窗口"}) {
    EXPECT_EXIT(
        {
          RegisterCleanupRoutine(SayCleanup);
          ReportNextBox();
          LoadWindow(G(name));
        },
        ::testing::ExitedWithCode(255), "BOX\\[错误\\|运行时出错!##错误信息：载入启动窗口失败#\\|16\\]")
        << name;
    EXPECT_EQ(ReadMarker(), "") << name;
  }
}

}  // namespace
}  // namespace platform

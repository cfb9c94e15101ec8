#include "platform/runtime.h"

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "cipher/commands.h"
#include "platform/external_database.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "platform/units.h"

namespace platform {
namespace {

std::mutex g_cleanupMutex;
std::vector<CleanupRoutine> g_cleanupRoutines;
// Written once, before g_windowThreadKnown is set; read on every property call.
std::thread::id g_windowThread;
std::atomic<bool> g_windowThreadKnown{false};
int g_openWindows = 0;  // window thread only

// The run time's notify function as the support libraries call it.
std::intptr_t HostNotify(std::int32_t code, std::intptr_t first, std::intptr_t /*second*/) {
  if (code == cipher::kNotifyAllocate) {
    const std::size_t size = first > 0 ? static_cast<std::size_t>(first) : 1;
    void* block = std::malloc(size);
    if (block == nullptr) FatalAllocationError(first);
    return reinterpret_cast<std::intptr_t>(block);
  }
  return 0;
}

Text FindRunDirectory() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = std::filesystem::current_path(error) / "program";
  std::string folder = program.parent_path().string();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return FromUtf8(folder);
}

bool IsWindowThread() {
  if (g_windowThreadKnown.load(std::memory_order_acquire)) return g_windowThread == std::this_thread::get_id();
  return qApp != nullptr && QThread::currentThread() == qApp->thread();
}

// Ends the process with the exit code; the clean-up routines have run or been dropped.
[[noreturn]] void EndProcess(int exitCode) {
  cipher::ReceiveHostNotify(cipher::kNotifyProgramEnd, 0, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode);
}

[[noreturn]] void FatalExit() {
  {
    std::lock_guard lock(g_cleanupMutex);
    g_cleanupRoutines.clear();
  }
  EndProcess(-1);
}

[[noreturn]] void Fatal(std::optional<std::int32_t> errorCode, std::string_view message) {
  const Text text = FatalErrorText(errorCode, message);
  if (qApp == nullptr) {
    std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
    FatalExit();
  }
  BoxRequest request;
  request.message = Q(text);
  request.title = QStringLiteral("错误");
  request.style = 16;
  if (IsWindowThread()) {
    ShowBox(request);
    FatalExit();
  }
  // Another thread: the box is shown for it, then the window thread ends the process. This thread
  // waits for that end.
  QMetaObject::invokeMethod(
      qApp,
      [request] {
        ShowBox(request);
        FatalExit();
      },
      Qt::QueuedConnection);
  for (;;) pause();
}

// The tool speaks Chinese only: Qt's own dialogs and standard buttons (the save dialog, its question
// before a file is replaced, "取消") read in Chinese whatever the system's language, from Qt's own
// translations. Without them installed they stay as Qt writes them.
void InstallQtTranslations() {
  static bool installed = false;  // window thread
  if (installed) return;
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = true;
}

}  // namespace

int RunApplication(int& argc, char** argv, int (*startRoutine)()) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  startRoutine();
  // The process ends here: a worker that a closed window left running ends with it, and nothing is
  // torn down under its feet.
  ExitProgram(0);
}

void InitialiseRunTime(std::initializer_list<std::string_view> windowDescriptions) {
  const Text& folder = RunDirectory();
  std::error_code error;
  std::filesystem::current_path(folder.empty() ? std::string("/") : ToUtf8(folder), error);
  if (!g_windowThreadKnown.load(std::memory_order_acquire)) {
    g_windowThread = std::this_thread::get_id();
    g_windowThreadKnown.store(true, std::memory_order_release);
  }
  cipher::ReceiveHostNotify(cipher::kNotifyRegisterHost, reinterpret_cast<std::intptr_t>(&HostNotify), 0);
  // A database driver that may show its own box tells the user in a box of the run time's, with
  // the error icon.
  SetDriverMessageBox([](const DriverMessage& message) { MessageBox(message.text, 16, message.title); });
  if (qApp != nullptr) InstallQtTranslations();
  if (!LoadWindowDescriptions(windowDescriptions)) {
    FatalError(FromUtf8("载入窗口模板数据段出错!"));
  }
}

const Text& RunDirectory() {
  static const Text directory = FindRunDirectory();
  return directory;
}

bool OnWindowThread() { return IsWindowThread(); }

void RegisterCleanupRoutine(CleanupRoutine routine) {
  if (routine == nullptr) return;
  std::lock_guard lock(g_cleanupMutex);
  if (std::find(g_cleanupRoutines.begin(), g_cleanupRoutines.end(), routine) == g_cleanupRoutines.end()) {
    g_cleanupRoutines.push_back(routine);
  }
}

void RunCleanupRoutines() {
  std::vector<CleanupRoutine> routines;
  {
    std::lock_guard lock(g_cleanupMutex);
    routines.swap(g_cleanupRoutines);
  }
  for (CleanupRoutine routine : routines) routine();
}

void ExitProgram(int exitCode) {
  if (exitCode == 0) {
    RunCleanupRoutines();
  } else {
    std::lock_guard lock(g_cleanupMutex);
    g_cleanupRoutines.clear();
  }
  EndProcess(exitCode);
}

Text FatalErrorText(std::optional<std::int32_t> errorCode, std::string_view message) {
  Text text = FromUtf8("运行时出错!\n\n");
  if (errorCode) text += FromUtf8("错误代码：") + IntegerToText(*errorCode) + "\n\n";
  text += FromUtf8("错误信息：");
  text += message;
  text += "\n";
  return text;
}

void FatalError(std::string_view message) { Fatal(std::nullopt, message); }

void FatalAllocationError(std::optional<std::int64_t> bytes) {
  if (!bytes) Fatal(std::nullopt, FromUtf8("分配内存失败!"));
  Fatal(std::nullopt, FromUtf8("分配 ") + IntegerToText(*bytes) + FromUtf8(" 字节内存失败!"));
}

void FatalException(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    FatalAllocationError();
  } catch (const std::exception& error) {
    Fatal(std::nullopt, FromUtf8("未处理的异常：") + FromUtf8(error.what()));
  } catch (...) {
    Fatal(std::nullopt, FromUtf8("未处理的异常"));
  }
}
void FatalError(std::int32_t errorCode, std::string_view message) { Fatal(errorCode, message); }

std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

bool StartThread(void (*routine)()) {
  if (routine == nullptr) return false;
  try {
    StartThreadToJoin(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void ProcessPendingEvents() {
  if (qApp == nullptr) return;
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

void Delay(std::int32_t milliseconds) {
  const std::uint32_t start = TickCount();
  const std::uint32_t span = milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0;
  auto passed = [&] { return TickCount() - start > span; };
  ProcessPendingEvents();
  if (qApp != nullptr && IsWindowThread()) {
    // The window thread waits in an event loop of its own, which handles events as they come and
    // sleeps in between, until a timer ends it.
    while (!passed()) {
      QEventLoop loop;
      QTimer::singleShot(static_cast<int>(span - (TickCount() - start)) + 1, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return;
  }
  // Another thread has no event loop to wait in: it handles its events every millisecond.
  while (!passed()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ProcessPendingEvents();
  }
}

void WindowOpened() { ++g_openWindows; }

void WindowDestroyed() {
  if (--g_openWindows == 0) QCoreApplication::quit();
}

int OpenWindowCount() { return g_openWindows; }

void RunMessageLoop() {
  if (qApp == nullptr || OpenWindowCount() == 0) return;
  QApplication::exec();
}

}  // namespace platform

// The result list under load: a worker thread appends 1,000,000 rows of four cells through the
// property calls, as the generator does, while the window thread runs its event loop. Prints the
// time the worker took and the resident memory the rows added, per row. Run on the offscreen
// platform: bench/list_bench [ROWS]
#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTableView>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/main_window_description.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

// Resident memory of this process in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::InitialiseRunTime({app::MainWindowDescription()});
  platform::Window* window = platform::LoadWindow();
  platform::Unit* list = platform::FindUnit(window, platform::FromUtf8("超级列表框EX1"));
  for (const char* title : {"序号", "运营商", "归属地", "手机号码"}) {
    platform::InsertColumn(list, platform::ColumnCount(list) + 1, 100, platform::FromUtf8(title));
  }
  const platform::Text carrier = platform::FromUtf8("移动");
  const platform::Text region = platform::FromUtf8("广东省广州市");

  QApplication::processEvents();
  const long before = ResidentBytes();
  double seconds = 0;
  // Not QCoreApplication::quit(): in Qt 6 that closes every window first, and the view with its
  // rows would be gone before the memory is measured.
  QEventLoop loop;
  std::thread worker([&] {
    // The texts are made in buffers on the stack, so that what is timed is the list, not the
    // making of strings.
    char number[16];
    char phone[16] = "1380013";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= rows; ++i) {
      const std::int32_t row = platform::InsertRow(list);
      const char* numberEnd = std::to_chars(number, number + sizeof number, i).ptr;
      const char* phoneEnd = std::to_chars(phone + 7, phone + sizeof phone, 1000 + i % 9000).ptr;
      platform::SetCellText(list, row, 1, std::string_view(number, numberEnd - number));
      platform::SetCellText(list, row, 2, carrier);
      platform::SetCellText(list, row, 3, region);
      platform::SetCellText(list, row, 4, std::string_view(phone, phoneEnd - phone));
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.exit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  // The view catches up: changes from a worker are shown at intervals.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
       std::chrono::steady_clock::now() < until;) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const long after = ResidentBytes();
  // The view is counted only if it is still there and has laid out every row.
  int shown = -1;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* view = qobject_cast<QTableView*>(widget))
      shown = view->verticalScrollBar()->maximum() + view->verticalScrollBar()->pageStep();
  }
  std::printf("rows %d: worker %.3f s, resident memory %.1f bytes per row (total %.1f MB), view scrolls over %d rows\n",
              platform::RowCount(list), seconds, static_cast<double>(after - before) / rows, after / 1048576.0, shown);
  std::fflush(stdout);
  std::_Exit(0);
}

// What the benchmarks that drive the real main window share: the window loaded as the program
// loads it, with the number database beside the benchmark in its run directory, and generations
// started by a click and waited for.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/export.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_description.h"
#include "app/shared_state.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/units.h"
#include "platform/window.h"

namespace bench {

inline platform::Unit* Unit(const char* utf8Name) {
  return platform::FindUnit(app::MainWindow(), platform::FromUtf8(utf8Name));
}

inline void Click(const char* button) { qobject_cast<QPushButton*>(Unit(button)->widget())->click(); }

// Loads the main window with the program's handlers; false, told on standard error, when the number
// database could not be connected.
inline bool LoadMainWindow() {
  platform::InitialiseRunTime({app::MainWindowDescription()});
  app::ResetNumberArrays();
  platform::RegisterEventHandler("OnMainWindowCreated", app::OnMainWindowCreated);
  platform::RegisterEventHandler("OnStartClicked", app::OnStartClicked);
  platform::RegisterEventHandler("OnExportClicked", app::OnExportClicked);
  platform::LoadWindow();
  if (!platform::DatabaseOf(Unit("外部数据库_ODBC方式"))->IsOpen()) {
    std::fprintf(stderr, "no number database in the run directory\n");
    return false;
  }
  QApplication::processEvents();
  return true;
}

// Clicks "开始生成" with the choices (entry numbers) and count, runs the window's event loop until
// the generation has ended, and gives the seconds it took.
inline double Generate(std::int32_t carrier, std::int32_t region, std::int32_t rows) {
  platform::WriteProperty(Unit("组合框EX_运营商"), platform::kPropSelection, carrier);
  platform::WriteProperty(Unit("组合框EX_归属地"), platform::kPropSelection, region);
  platform::WriteProperty(Unit("编辑框EX_次数"), platform::kPropText, platform::IntegerToText(rows));
  const auto start = std::chrono::steady_clock::now();
  Click("按钮EX1");
  // The window thread waits in an event loop, as in the program's own message loop, and looks at
  // the flag every millisecond.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
    if (!app::g_generationRunning.load()) loop.quit();
  });
  check.start(1);
  if (app::g_generationRunning.load()) loop.exec();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The main of such a benchmark: the application on the offscreen platform unless another is asked
// for, run() in it, and its exit code.
[[noreturn]] inline void RunInApplication(int argc, char** argv, int (*run)()) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int code = run();
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace bench

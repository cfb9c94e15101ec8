// The window tests run with one application object on the offscreen platform; the run time is
// initialised with the program's window descriptions and the tests' own.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "app/main_window_description.h"
#include "platform/runtime.h"
#include "test_windows.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests start the program again rather than forking a process that owns an application.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // In the C locale, whatever the system's language: the tool and Qt's standard dialogs read in
  // Chinese all the same.
  qputenv("LC_ALL", "C");
  qputenv("LANG", "C");
  // Qt keeps the file dialog's last folder and history in the user's settings: the tests, and the
  // programs they start, keep theirs apart.
  const std::filesystem::path settings = std::filesystem::temp_directory_path() / "numberlist-test-settings";
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.string()));
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::InitialiseRunTime({app::MainWindowDescription(), platform::testing::TestWindowsDescription()});
  return RUN_ALL_TESTS();
}

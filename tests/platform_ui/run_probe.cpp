// A small program on the run time, started by the tests as a process of its own: it loads the main
// window and ends it the way its first argument names, printing the clean-up routines it runs. In
// the modes "...-on-thread" a thread it starts throws, and it prints the text of the boxes too.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "app/main_window_description.h"
#include "platform/runtime.h"
#include "platform/window.h"

namespace {

const char* g_mode = "";

void FirstCleanup() { std::printf("cleanup-1;"); }
void SecondCleanup() { std::printf("cleanup-2;"); }

// Closes every box that appears, printing its title.
void CloseBoxes() {
  QTimer::singleShot(1, qApp, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      std::printf("box:%s;", box->windowTitle().toUtf8().constData());
      if (std::strstr(g_mode, "-on-thread") != nullptr) {
        QString text = box->findChild<QLabel*>("messageText")->text();
        std::printf("text:%s;", text.replace('\n', '#').toUtf8().constData());
      }
      std::fflush(stdout);
      if (auto* ok = box->findChild<QPushButton*>("button1")) ok->click();
    }
    CloseBoxes();
  });
}

void Created() {
  std::printf("created;");
  if (std::strcmp(g_mode, "fatal-in-handler") == 0) platform::FatalError(5, "x");
  if (std::strcmp(g_mode, "close-in-handler") == 0) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "window") widget->close();
    }
  }
}

int Start() {
  platform::InitialiseRunTime({app::MainWindowDescription()});
  CloseBoxes();
  platform::RegisterCleanupRoutine(FirstCleanup);
  platform::RegisterCleanupRoutine(SecondCleanup);
  platform::RegisterCleanupRoutine(FirstCleanup);
  platform::RegisterEventHandler("OnMainWindowCreated", Created);
  platform::Window* window = platform::LoadWindow();
  QWidget* top = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "window" && widget->isVisible()) top = widget;
  }
  if (std::strcmp(g_mode, "esc") == 0 && top != nullptr) {
    QTimer::singleShot(0, top, [top] { QTest::keyClick(top, Qt::Key_Escape); });
  }
  std::printf("open:%d;", platform::WindowIsOpen(window) ? 1 : 0);
  std::fflush(stdout);
  if (std::strcmp(g_mode, "throw-on-thread") == 0) {
    platform::StartThread([] { throw std::runtime_error("坏了"); });
  } else if (std::strcmp(g_mode, "bad-alloc-on-thread") == 0) {
    platform::StartThread([] { throw std::bad_alloc(); });
  } else if (std::strcmp(g_mode, "throw-in-helper-on-thread") == 0) {
    // A worker that waits for a thread of its own, which asks a vector for more than it can hold.
    platform::StartThread([] {
      std::thread helper =
          platform::StartThreadToJoin([] { std::vector<int>().resize(static_cast<std::size_t>(-5)); });
      helper.join();
    });
  }
  platform::RunMessageLoop();
  std::printf("loop-ended:%d;", platform::WindowIsOpen(window) ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_mode = argv[1];
  return platform::RunApplication(argc, argv, Start);
}

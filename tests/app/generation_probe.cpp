// The tool's program, started by the tests as a process of its own, with a driver that plays the
// user: it chooses 移动 and 广东省 and clicks "开始生成", then does what its first argument names.
//   close-during-generation: closes the main window once rows are being made.
//   generate: waits for the generation's end, then closes the window.
//   count-below-1: the same with the count "-5"; prints the rows the list holds before closing.
// It prints what it sees (boxes with their texts, the clean-up) on standard output.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/main_window.h"
#include "app/program.h"
#include "app/shared_state.h"
#include "platform/codec.h"
#include "platform/runtime.h"
#include "platform/units.h"
#include "platform/window.h"

namespace {

const char* g_mode = "";

platform::Unit* Unit(const char* utf8Name) {
  return platform::FindUnit(app::MainWindow(), platform::FromUtf8(utf8Name));
}

void Print(const QString& text) {
  std::printf("%s", text.toUtf8().constData());
  std::fflush(stdout);
}

// Closes every box that appears, printing its title and text.
void CloseBoxes() {
  QTimer::singleShot(1, qApp, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      auto* text = box->findChild<QLabel*>("messageText");
      Print(QStringLiteral("box:%1:%2;").arg(box->windowTitle(), text != nullptr ? text->text() : QString()));
      if (auto* ok = box->findChild<QPushButton*>("button1")) ok->click();
    }
    CloseBoxes();
  });
}

void When(std::function<bool()> ready, std::function<void()> then) {
  QTimer::singleShot(1, qApp, [ready, then] {
    if (ready()) {
      then();
    } else {
      When(ready, then);
    }
  });
}

void CloseMainWindow() {
  Print(QStringLiteral("closing;"));
  app::MainWindow()->widget()->close();
}

void Cleanup() { Print(QStringLiteral("cleanup;")); }

void Drive() {
  platform::RegisterCleanupRoutine(Cleanup);
  platform::WriteProperty(Unit("组合框EX_运营商"), platform::kPropSelection, 2);
  platform::WriteProperty(Unit("组合框EX_归属地"), platform::kPropSelection, 5);
  const bool belowOne = std::strcmp(g_mode, "count-below-1") == 0;
  platform::WriteProperty(Unit("编辑框EX_次数"), platform::kPropText, platform::Text(belowOne ? "-5" : "1000000"));
  qobject_cast<QPushButton*>(Unit("按钮EX1")->widget())->click();
  if (std::strcmp(g_mode, "close-during-generation") == 0) {
    When([] { return platform::RowCount(Unit("超级列表框EX1")) > 1000; }, CloseMainWindow);
  } else if (belowOne) {
    When([] { return !app::g_generationRunning.load(); },
         [] {
           Print(QStringLiteral("rows:%1;").arg(platform::RowCount(Unit("超级列表框EX1"))));
           CloseMainWindow();
         });
  } else {
    When([] { return !app::g_generationRunning.load(); }, CloseMainWindow);
  }
}

int Start() {
  CloseBoxes();
  QTimer::singleShot(0, qApp, Drive);  // runs once the message loop does, the window loaded
  return app::RunProgram();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_mode = argv[1];
  platform::RunApplication(argc, argv, Start);
}

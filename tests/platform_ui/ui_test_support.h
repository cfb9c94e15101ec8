// Helpers of the window tests: finding and closing the boxes that the code under test shows, and
// letting the window thread catch up.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/qt_text.h"

namespace platform::testing {

using platform::Q;
inline Text G(const char* utf8) { return FromUtf8(utf8); }

// What a message box showed.
struct SeenBox {
  QString title;
  QString text;
  int iconStyle = 0;  // 0: no icon
  int width = 0;
  bool hasOwner = false;
  Qt::WindowModality modality = Qt::NonModal;
  QStringList buttons;
  bool seen = false;
};

// Calls check again and again from the event loop until it gives true.
inline void PollUntil(std::function<bool()> check) {
  QTimer::singleShot(1, qApp, [check] {
    if (!check()) PollUntil(check);
  });
}

// The run time's message box that is shown now, or nullptr.
inline QDialog* ShownMessageBox() {
  auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (box == nullptr || box->objectName() != QStringLiteral("messageBox") || !box->isVisible()) return nullptr;
  return box;
}

// What a shown message box shows; then closes it with the button of that object name.
inline SeenBox ReadAndCloseBox(QDialog* box, const QString& button) {
  SeenBox seen;
  seen.title = box->windowTitle();
  if (auto* text = box->findChild<QLabel*>("messageText")) seen.text = text->text();
  if (auto* icon = box->findChild<QLabel*>("messageIcon")) seen.iconStyle = icon->property("iconStyle").toInt();
  seen.width = box->width();
  seen.hasOwner = box->parentWidget() != nullptr;
  seen.modality = box->windowModality();
  for (QPushButton* b : box->findChildren<QPushButton*>()) seen.buttons << b->text();
  seen.seen = true;
  auto* target = box->findChild<QPushButton*>(button);
  if (target != nullptr) {
    target->click();
  } else {
    box->reject();
  }
  return seen;
}

// Reads the next message box that appears into *seen and closes it with the button of that
// object name.
inline void CloseNextBox(std::shared_ptr<SeenBox> seen, QString button = QStringLiteral("button1")) {
  PollUntil([seen, button] {
    QDialog* box = ShownMessageBox();
    if (box == nullptr) return false;
    *seen = ReadAndCloseBox(box, button);
    return true;
  });
}

// Reads every message box that appears into *boxes, in order, and closes it with its first
// button, until *stop is set.
inline void CloseEveryBox(std::shared_ptr<std::vector<SeenBox>> boxes, std::shared_ptr<bool> stop) {
  PollUntil([boxes, stop] {
    if (*stop) return true;
    if (QDialog* box = ShownMessageBox()) boxes->push_back(ReadAndCloseBox(box, QStringLiteral("button1")));
    return false;
  });
}

struct DialogSeen {
  bool seen = false;
  bool save = false;
  QString shownName;
  QString folder;
};

// When the file dialog shows: records it, types name and confirms it (an empty name cancels).
inline void AnswerNextDialog(std::shared_ptr<DialogSeen> seen, QString name) {
  PollUntil([seen, name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return false;
    seen->seen = true;
    seen->save = dialog->acceptMode() == QFileDialog::AcceptSave;
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    seen->shownName = edit != nullptr ? edit->text() : QString();
    seen->folder = dialog->directory().absolutePath();
    if (name.isEmpty()) {
      dialog->reject();
      return true;
    }
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
  });
}

// Answers the question whether an existing file may be replaced with Yes, once, if it comes
// before *over is set.
inline void AnswerReplaceQuestion(std::shared_ptr<bool> asked, std::shared_ptr<bool> over) {
  PollUntil([asked, over] {
    if (*over) return true;
    if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      *asked = true;
      question->button(QMessageBox::Yes)->click();
      return true;
    }
    return false;
  });
}

// Lets the window thread handle what is waiting for it.
inline void CatchUp() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

}  // namespace platform::testing

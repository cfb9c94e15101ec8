// The message boxes: the run time's (MessageBox, runtime.h), the kit's (KitMessageBox, window.h) and
// the box of a fatal error. A box is a dialog of our own, so that its icon, its buttons and their
// numbers, its width and its owner are the run time's; it is always shown on the window thread.
#include "platform/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <vector>

#include "platform/qt_text.h"
#include "platform/runtime.h"
#include "platform/units.h"

namespace platform {

std::int32_t ShowBox(const BoxRequest& request) {
  QWidget* owner = request.owner != nullptr && request.owner->open() ? request.owner->widget() : nullptr;
  // On the heap: the owner may go while the box is open, and takes the box with it.
  auto* dialog = new QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  QPointer<QDialog> alive(dialog);
  QDialog& box = *dialog;
  box.setObjectName("messageBox");
  box.setWindowTitle(request.title);
  box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&box);
  auto* row = new QHBoxLayout();
  layout->addLayout(row);
  QStyle::StandardPixmap icon{};
  bool hasIcon = true;
  switch (request.style & 0xF0) {
    case 16:
      icon = QStyle::SP_MessageBoxCritical;
      break;
    case 32:
      icon = QStyle::SP_MessageBoxQuestion;
      break;
    case 48:
      icon = QStyle::SP_MessageBoxWarning;
      break;
    case 64:
      icon = QStyle::SP_MessageBoxInformation;
      break;
    default:
      hasIcon = false;
      break;
  }
  if (hasIcon) {
    auto* iconLabel = new QLabel(&box);
    iconLabel->setObjectName("messageIcon");
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    iconLabel->setPixmap(box.style()->standardIcon(icon, nullptr, &box).pixmap(size, size));
    iconLabel->setProperty("iconStyle", request.style & 0xF0);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
  }
  auto* text = new QLabel(request.message, &box);
  text->setObjectName("messageText");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(request.width != 0);
  row->addWidget(text, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  layout->addLayout(buttons);
  struct ButtonInfo {
    std::int32_t id;
    const char* text;
  };
  std::vector<ButtonInfo> list;
  switch (request.style & 0x0F) {
    case 1:
      list = {{1, "确定"}, {2, "取消"}};
      break;
    case 2:
      list = {{3, "中止(&A)"}, {4, "重试(&R)"}, {5, "忽略(&I)"}};
      break;
    case 3:
      list = {{6, "是(&Y)"}, {7, "否(&N)"}, {2, "取消"}};
      break;
    case 4:
      list = {{6, "是(&Y)"}, {7, "否(&N)"}};
      break;
    case 5:
      list = {{4, "重试(&R)"}, {2, "取消"}};
      break;
    default:
      list = {{1, "确定"}};
      break;
  }
  std::int32_t result = list.size() == 1 ? list.front().id : 2;
  const std::int32_t closeResult = result;
  for (const ButtonInfo& info : list) {
    auto* button = new QPushButton(QString::fromUtf8(info.text), &box);
    button->setObjectName(QStringLiteral("button%1").arg(info.id));
    if (&info == &list.front()) button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, &box, [&box, &result, id = info.id] {
      result = id;
      box.done(id);
    });
    buttons->addWidget(button);
  }
  buttons->addStretch(list.size() == 1 ? 1 : 0);
  if (request.width < 0) {
    box.setFixedWidth(-request.width);
  } else if (request.width > 0) {
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    box.setMinimumWidth(request.width);
    box.adjustSize();
    if (box.width() < request.width) box.resize(request.width, box.height());
  } else {
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }
  QObject::connect(&box, &QDialog::rejected, &box, [&result, closeResult] { result = closeResult; });
  box.exec();
  delete alive.data();
  return result;
}

std::int32_t ShowBoxFromAnyThread(const BoxRequest& request) {
  if (qApp == nullptr) return 0;
  // The box is shown on the application object's thread, the window thread: there at once, from
  // another thread by a call handed to it.
  if (QThread::currentThread() == qApp->thread()) return ShowBox(request);
  std::int32_t result = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { result = ShowBox(request); }, Qt::BlockingQueuedConnection);
  return result;
}

std::int32_t KitMessageBox(std::string_view message, std::int32_t style, std::string_view title, Window* owner,
                           std::optional<std::int32_t> width) {
  BoxRequest request;
  request.message = Q(message);
  request.title = Q(title);
  request.style = style;
  request.owner = owner;
  request.width = width.value_or(0);
  return ShowBoxFromAnyThread(request);
}

std::int32_t MessageBox(std::string_view message, std::int32_t style, std::optional<std::string_view> title) {
  BoxRequest request;
  request.message = Q(message);
  request.title = title ? Q(*title) : QStringLiteral("信息：");
  request.style = style;
  return ShowBoxFromAnyThread(request);
}

}  // namespace platform

// The units of each kind: the run time's window and its units that are never drawn, the interface
// kit's simple controls (label, button, edit box, progress bar), and the factory that makes the unit
// of each kind. The frame and group box skin, the combo box and the list have files of their own.
#include "platform/controls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <functional>

#include "platform/external_database.h"
#include "platform/filtered_line_edit.h"
#include "platform/qt_text.h"

namespace platform {
namespace {

// ---- 窗口: the run time's window ----

class TopLevelWidget : public QWidget {
 public:
  using QWidget::QWidget;
  bool centreWhenShown = true;
  bool escCloses = false;
  bool maximisable = false;
  std::function<void()> onClosed;

 protected:
  // A window without a maximise box is never maximised nor made to fill the screen, whether the
  // code or the window manager asks for it (a window manager may offer it for a window whose frame
  // is its own skin): it stays as it was.
  void changeEvent(QEvent* event) override {
    constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && !maximisable && (windowState() & kRefused)) {
      setWindowState(windowState() & ~kRefused);
    }
    QWidget::changeEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClosed) onClosed();
  }
  // Esc that no control took closes the window, whether it is the active window or not.
  void keyPressEvent(QKeyEvent* event) override {
    if (escCloses && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  void showEvent(QShowEvent* event) override {
    if (centreWhenShown) {
      centreWhenShown = false;
      if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
      }
    }
    QWidget::showEvent(event);
  }
};

class WindowUnit : public Unit {
 public:
  using Unit::Unit;

 protected:
  QWidget* MakeWidget(QWidget*) override {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (settings().value("systemMenu").toBool(true)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (settings().value("minimizeBox").toBool(true)) flags |= Qt::WindowMinimizeButtonHint;
    if (settings().value("maximizeBox").toBool(false)) flags |= Qt::WindowMaximizeButtonHint;
    if (settings().value("alwaysOnTop").toBool(false)) flags |= Qt::WindowStaysOnTopHint;
    auto* widget = new TopLevelWidget(nullptr);
    widget->setWindowFlags(flags);
    widget->setAttribute(Qt::WA_DeleteOnClose);
    widget->setObjectName(QStringLiteral("window"));
    widget->setWindowTitle(settings().value("caption").toString());
    widget->centreWhenShown = settings().value("centred").toBool(true);
    const QPixmap icon = SkinPicture(settings().value("icon").toString());  // the taskbar's, of the skin
    if (!icon.isNull()) widget->setWindowIcon(icon);
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(QPalette::Button);
    widget->escCloses = settings().value("escCloses").toBool(false);
    widget->maximisable = settings().value("maximizeBox").toBool(false);
    widget->onClosed = [w = window()] { w->Closed(); };
    if (widget->escCloses) {
      auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), widget);
      QObject::connect(shortcut, &QShortcut::activated, widget, &QWidget::close);
    }
    widget->hide();
    firstSync_ = true;
    return widget;
  }

  void Sync() override {
    int left, top, width, height;
    bool visible, disabled;
    {
      std::lock_guard lock(mutex_);
      left = ToInteger(props_[kPropLeft]);
      top = ToInteger(props_[kPropTop]);
      width = std::max(ToInteger(props_[kPropWidth]), 1);
      height = std::max(ToInteger(props_[kPropHeight]), 1);
      visible = ToBool(props_[kPropVisible]);
      disabled = ToBool(props_[kPropDisabled]);
    }
    const bool fixed = settings().value("border").toString() != QStringLiteral("sizeable");
    if (fixed) {
      if (widget_->minimumSize() != QSize(width, height) || widget_->maximumSize() != QSize(width, height)) {
        widget_->setFixedSize(width, height);
      }
    } else if (widget_->size() != QSize(width, height)) {
      widget_->resize(width, height);
    }
    auto* top_level = static_cast<TopLevelWidget*>(widget_.data());
    if (!top_level->centreWhenShown && widget_->pos() != QPoint(left, top) && !widget_->isVisible()) {
      widget_->move(left, top);
    }
    if (widget_->isEnabled() == disabled) widget_->setEnabled(!disabled);
    // The window appears once its creation handler shows it or has returned, not while its units
    // are still being made.
    if (firstSync_) {
      firstSync_ = false;
    } else if (widget_->isHidden() == visible) {
      widget_->setVisible(visible);
    }
  }

 private:
  bool firstSync_ = false;
};

// ---- the run time's units that are never drawn ----

class HiddenUnit : public Unit {
 public:
  HiddenUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    if (kind() == UnitKind::ExternalDatabase) database_ = std::make_unique<ExternalDatabase>();
    if (kind() == UnitKind::CommonDialog) {
      Define(kPropDialogKind, settings().value("kind").toInt(0));
      Define(9, G(settings().value("title").toString()));
      Define(kPropDialogFileName, G(settings().value("fileName").toString()));
      Define(11, G(settings().value("filter").toString()));
      Define(12, settings().value("initialFilter").toInt(0));
      Define(13, G(settings().value("initialFolder").toString()));
      Define(kPropDialogExtension, G(settings().value("defaultExtension").toString()));
    }
  }
  ExternalDatabase* database() const { return database_.get(); }

 private:
  std::unique_ptr<ExternalDatabase> database_;
};

// ---- 标签EX and 按钮EX ----

class LabelUnit : public Unit {
 public:
  LabelUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("text").toString()));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setTextFormat(Qt::PlainText);
    return label;
  }
  void Sync() override {
    Unit::Sync();
    const QString text = Q(ReadText(this, kPropText));
    auto* label = static_cast<QLabel*>(widget_.data());
    if (label->text() != text) label->setText(text);
  }
};

class ButtonUnit : public Unit {
 public:
  ButtonUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("text").toString()));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { RaiseEvent(kEventClick); });
    return button;
  }
  void Sync() override {
    Unit::Sync();
    const QString text = Q(ReadText(this, kPropText));
    auto* button = static_cast<QPushButton*>(widget_.data());
    if (button->text() != text) button->setText(text);
  }
};

// ---- 编辑框EX ----

class EditUnit : public Unit {
 public:
  EditUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("text").toString()));
    Define(kPropInputFilter, settings().value("inputFilter").toInt(0));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* edit = new FilteredLineEdit(parent);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& text) {
      if (syncing_) return;
      std::lock_guard lock(mutex_);
      props_.Set(kPropText, G(text));  // the user's edit; the widget already shows it
    });
    return edit;
  }
  void Sync() override {
    Unit::Sync();
    Text text;
    std::int32_t filter;
    {
      std::lock_guard lock(mutex_);
      text = ToText(props_[kPropText]);
      filter = ToInteger(props_[kPropInputFilter]);
    }
    auto* edit = static_cast<FilteredLineEdit*>(widget_.data());
    edit->setFilter(static_cast<std::uint32_t>(filter));
    const QString shown = Q(text);
    if (edit->text() != shown) edit->setText(shown);
  }
};

// ---- 进度条EX ----

class ProgressUnit : public Unit {
 public:
  ProgressUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropPosition, settings().value("position").toInt(0));
    Define(kPropMinimum, settings().value("minimum").toInt(0));
    Define(kPropMaximum, settings().value("maximum").toInt(100));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
  }
  void Sync() override {
    Unit::Sync();
    std::int32_t position, minimum, maximum;
    {
      std::lock_guard lock(mutex_);
      position = ToInteger(props_[kPropPosition]);
      minimum = ToInteger(props_[kPropMinimum]);
      maximum = ToInteger(props_[kPropMaximum]);
    }
    // A range whose maximum is not above its minimum has nothing to show, yet Qt would draw a
    // minimum equal to the maximum as a busy animation, as if work were going on: such a bar is
    // drawn empty and still. The properties keep what was written.
    if (maximum <= minimum) {
      minimum = 0;
      maximum = 1;
      position = 0;
    }
    auto* bar = static_cast<QProgressBar*>(widget_.data());
    if (bar->minimum() != minimum || bar->maximum() != maximum) bar->setRange(minimum, maximum);
    bar->setValue(std::clamp(position, minimum, maximum));
  }
};

}  // namespace

std::unique_ptr<Unit> MakeUnit(Window* window, const UnitDescription& description) {
  switch (description.kind) {
    case UnitKind::Window:
      return std::make_unique<WindowUnit>(window, description);
    case UnitKind::ExternalDatabase:
    case UnitKind::CommonDialog:
      return std::make_unique<HiddenUnit>(window, description);
    case UnitKind::Frame:
      return MakeFrameUnit(window, description);
    case UnitKind::GroupBox:
      return MakeGroupUnit(window, description);
    case UnitKind::Label:
      return std::make_unique<LabelUnit>(window, description);
    case UnitKind::Button:
      return std::make_unique<ButtonUnit>(window, description);
    case UnitKind::EditBox:
      return std::make_unique<EditUnit>(window, description);
    case UnitKind::ComboBox:
      return MakeComboUnit(window, description);
    case UnitKind::ProgressBar:
      return std::make_unique<ProgressUnit>(window, description);
    case UnitKind::List:
      return MakeListUnit(window, description);
    case UnitKind::Unknown:
      break;
  }
  return nullptr;
}

ExternalDatabase* DatabaseOf(Unit* unit) {
  const HiddenUnit* database = UnitOfKind<UnitKind::ExternalDatabase, HiddenUnit>(unit);
  return database != nullptr ? database->database() : nullptr;
}

}  // namespace platform

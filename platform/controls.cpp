// The units of each kind: the run time's window and its non-visual units, and the interface kit's
// controls with their numbered properties and events.
#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QWheelEvent>
#include <QWindow>
#include <new>
#include <typeinfo>

#include "platform/external_database.h"
#include "platform/filtered_line_edit.h"
#include "platform/qt_text.h"
#include "platform/row_store.h"
#include "platform/runtime.h"
#include "platform/units.h"

namespace platform {
namespace {

// A picture of the program's skin, or a null pixmap when the program carries none.
QPixmap SkinPicture(const QString& name) { return QPixmap(QStringLiteral(":/skin/") + name); }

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
    const QPixmap icon(settings().value("icon").toString());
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
    if (description.kind == QStringLiteral("外部数据库")) database_ = std::make_unique<ExternalDatabase>();
    if (description.kind == QStringLiteral("通用对话框")) {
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

// ---- 窗口EX: the frame skin ----

class SkinButton : public QWidget {
 public:
  SkinButton(QWidget* parent, const QString& picture, QSize size, std::function<void()> action)
      : QWidget(parent), action_(std::move(action)) {
    for (const char* state : {"normal", "hover", "pressed"}) {
      pictures_.push_back(SkinPicture(picture + "_" + state + ".png"));
    }
    setFixedSize(size);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
  }
  // 0 normal, 1 under the mouse, 2 pressed; also readable as the property "skinState".
  int state() const { return pressed_ ? 2 : (hovered_ ? 1 : 0); }

 protected:
  void paintEvent(QPaintEvent*) override {
    setProperty("skinState", state());
    QPainter painter(this);
    const QPixmap& picture = pictures_[state()];
    if (!picture.isNull()) {
      painter.drawPixmap(rect(), picture);
      return;
    }
    const QColor colours[] = {QColor(0, 0, 0, 0), QColor(255, 255, 255, 60), QColor(0, 0, 0, 60)};
    painter.fillRect(rect(), colours[state()]);
    painter.setPen(Qt::white);
    if (objectName() == QStringLiteral("closeButton")) {
      painter.drawLine(width() / 2 - 4, height() / 2 - 4, width() / 2 + 4, height() / 2 + 4);
      painter.drawLine(width() / 2 - 4, height() / 2 + 4, width() / 2 + 4, height() / 2 - 4);
    } else {
      painter.drawLine(width() / 2 - 5, height() / 2 + 3, width() / 2 + 5, height() / 2 + 3);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    setProperty("skinState", state());
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    setProperty("skinState", state());
    update();
    if (rect().contains(event->position().toPoint())) action_();
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
      hovered_ = event->type() == QEvent::HoverEnter;
      setProperty("skinState", state());
      update();
    }
    return QWidget::event(event);
  }

 private:
  std::function<void()> action_;
  std::vector<QPixmap> pictures_;
  bool pressed_ = false;
  bool hovered_ = false;
};

// Covers the whole window: the background picture, the emblem and the title; the window is moved by
// dragging its title band.
class SkinFrame : public QWidget {
 public:
  static constexpr int kTitleHeight = 16;
  explicit SkinFrame(QWidget* parent) : QWidget(parent) {
    background_ = SkinPicture("background.jpg");
    emblem_ = SkinPicture("emblem.png");
    setAttribute(Qt::WA_OpaquePaintEvent, !background_.isNull());
  }
  QString title;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!background_.isNull()) {
      painter.drawPixmap(rect(), background_);
    } else {
      QLinearGradient gradient(0, 0, 0, height());
      gradient.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
      gradient.setColorAt(1, QColor(0xd8, 0xe6, 0xf3));
      painter.fillRect(rect(), gradient);
    }
    int x = 4;
    if (!emblem_.isNull()) {
      painter.drawPixmap(QRect(x, 1, kTitleHeight - 2, kTitleHeight - 2), emblem_);
      x += kTitleHeight + 2;
    }
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(0x1f, 0x3a, 0x5a));  // dark slate: the title band of the skin is light
    painter.drawText(QRect(x, 0, width() - x - 80, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || event->position().y() >= kTitleHeight) return;
    pressed_ = true;
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    if (!dragging_) {
      // The mouse moves with the button held: the window manager moves the window from here on,
      // as by a title bar of its own, so that its rules (tiling, screen edges) apply. Asked at the
      // press already, it could find the button up after a quick click or a tap and go on moving
      // the window with the mouse until the next click. Where the platform cannot ask it, the
      // window follows the mouse here.
      QWindow* handle = window()->windowHandle();
      if (handle != nullptr && handle->startSystemMove()) {
        pressed_ = false;
        return;
      }
      dragging_ = true;
    }
    window()->move(event->globalPosition().toPoint() - dragOffset_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_ = dragging_ = false; }

 private:
  QPixmap background_, emblem_;
  bool pressed_ = false;   // the left button went down in the title band and is still held
  bool dragging_ = false;  // the window follows the mouse here
  QPoint dragOffset_;
};

class FrameUnit : public Unit {
 public:
  FrameUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("title").toString()));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* frame = new SkinFrame(parent);
    frame->setObjectName(Q(name()));
    frame->lower();
    QWidget* top = parent->window();
    // The skin is the window's only frame: the window manager draws none around it. The window is
    // still an ordinary one, with its caption and icon in the taskbar. (Qt drops the frameless hint
    // of a window that is customised and has a minimise button, so the window is not customised.)
    top->setWindowFlags((top->windowFlags() & ~Qt::CustomizeWindowHint) | Qt::FramelessWindowHint);
    auto* close = new SkinButton(top, "close", QSize(39, 20), [top] { top->close(); });
    close->setObjectName("closeButton");
    auto* minimise = new SkinButton(top, "minimize", QSize(28, 20), [top] { top->showMinimized(); });
    minimise->setObjectName("minimizeButton");
    buttons_ = {minimise, close};
    return frame;
  }
  void Sync() override {
    bool visible;
    Text title;
    {
      std::lock_guard lock(mutex_);
      visible = ToBool(props_[kPropVisible]);
      title = ToText(props_[kPropText]);
    }
    auto* frame = static_cast<SkinFrame*>(widget_.data());
    QWidget* top = frame->window();
    frame->setGeometry(0, 0, top->width(), top->height());
    frame->title = Q(title);
    frame->setVisible(visible);
    int right = top->width();
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
      if (!*it) continue;
      right -= (*it)->width();
      (*it)->move(right, 0);
      (*it)->raise();
      (*it)->setVisible(visible);
    }
    frame->update();
  }

 private:
  std::vector<QPointer<QWidget>> buttons_;
};

// ---- 分组框EX: the group box ----

class GroupFrame : public QWidget {
 public:
  GroupFrame(QWidget* parent) : QWidget(parent), picture_(SkinPicture("groupbox.png")) {}
  QString caption;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, QColor(255, 255, 255, 150));
    painter.setPen(QColor(0x6e, 0x9c, 0xc8));
    painter.drawPath(path);
    if (!picture_.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(PictureRect(), picture_);
    }
    if (!caption.isEmpty()) painter.drawText(QRect(48, 2, width() - 56, 18), Qt::AlignVCenter, caption);
  }

 private:
  // The picture's place: the top left corner, above the controls. Where they begin higher than the
  // picture is tall, it is drawn smaller, in its own proportions, so that it covers none of them.
  QRect PictureRect() const {
    int height = picture_.height();
    const QRect controls = childrenRect();  // the shown controls
    if (!controls.isNull()) height = std::clamp(controls.top(), 0, height);
    const int full = std::max(picture_.height(), 1);
    return QRect(0, 0, (picture_.width() * height + full / 2) / full, height);
  }

  QPixmap picture_;
};

class GroupUnit : public Unit {
 public:
  GroupUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("caption").toString()));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override { return new GroupFrame(parent); }
  void Sync() override {
    Unit::Sync();
    auto* frame = static_cast<GroupFrame*>(widget_.data());
    frame->caption = Q(ReadText(this, kPropText));
    frame->update();
  }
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
      props_[kPropText] = G(text);  // the user's edit; the widget already shows it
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

// ---- 组合框EX ----

// Remembers the text part's text from before the user changes the selection, so that the choice
// event can run while the text part still shows it.
class KitComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  QString textBeforePick;
  void showPopup() override {
    textBeforePick = currentText();
    QComboBox::showPopup();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    textBeforePick = currentText();
    QComboBox::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    textBeforePick = currentText();
    QComboBox::wheelEvent(event);
  }
};

class ComboUnit : public Unit {
 public:
  ComboUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropSelection, settings().value("selection").toInt(0));
    Define(kPropInputFilter, settings().value("inputFilter").toInt(0));
    Define(kPropComboDisabled, settings().value("comboDisabled").toBool(false));
    for (const QJsonValue& entry : settings().value("entries").toArray()) entries_.push_back(G(entry.toString()));
  }

  void Add(std::string_view text) {
    {
      std::lock_guard lock(mutex_);
      entries_.emplace_back(text);
    }
    Changed();
  }
  Text Entry(std::int32_t entry) const {
    std::lock_guard lock(mutex_);
    if (entry < 1 || static_cast<std::size_t>(entry) > entries_.size()) return {};
    return entries_[entry - 1];
  }
  std::int32_t Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(entries_.size());
  }

  bool Write(int number, const Value& value) override {
    if (number == kPropSelection) {
      const std::int32_t selection = ToInteger(value);
      std::lock_guard lock(mutex_);
      if (selection < 0 || static_cast<std::size_t>(selection) > entries_.size()) return false;
    }
    return Unit::Write(number, value);
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* combo = new KitComboBox(parent);
    combo->setEditable(true);
    auto* edit = new FilteredLineEdit(combo);
    combo->setLineEdit(edit);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setFont(KitComboFont());
    combo->setMaxVisibleItems(settings().value("visibleItems").toInt(10));
    combo->setCurrentIndex(-1);
    QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int index) { Picked(combo, index); });
    return combo;
  }

  void Sync() override {
    Unit::Sync();
    std::vector<Text> added;
    std::int32_t selection, filter;
    bool disabled;
    auto* combo = static_cast<KitComboBox*>(widget_.data());
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = static_cast<std::size_t>(combo->count()); i < entries_.size(); ++i) {
        added.push_back(entries_[i]);
      }
      selection = ToInteger(props_[kPropSelection]);
      filter = ToInteger(props_[kPropInputFilter]);
      disabled = ToBool(props_[kPropComboDisabled]) || ToBool(props_[kPropDisabled]);
    }
    for (const Text& entry : added) combo->addItem(Q(entry));
    // Adding to an empty list would choose its first entry; only the selection chooses.
    if (selection <= combo->count() && (selection != shownSelection_ || combo->currentIndex() != selection - 1)) {
      shownSelection_ = selection;
      combo->setCurrentIndex(selection - 1);
      if (selection == 0) combo->setEditText(QString());
    }
    static_cast<FilteredLineEdit*>(combo->lineEdit())->setFilter(static_cast<std::uint32_t>(filter));
    if (combo->isEnabled() == disabled) combo->setEnabled(!disabled);
  }

 private:
  // The user picked entry index (from 0): the selection changes, the event runs while the text part
  // still shows what it showed before, and then the text part shows the selected entry.
  void Picked(KitComboBox* combo, int index) {
    QPointer<KitComboBox> guard(combo);
    combo->lineEdit()->setText(combo->textBeforePick);
    {
      std::lock_guard lock(mutex_);
      props_[kPropSelection] = static_cast<std::int32_t>(index + 1);
    }
    shownSelection_ = index + 1;
    RaiseEvent(kEventChosen);
    if (!guard) return;
    const std::int32_t selection = ReadInteger(this, kPropSelection);
    combo->lineEdit()->setText(selection >= 1 ? combo->itemText(selection - 1) : QString());
  }

  std::vector<Text> entries_;
  std::int32_t shownSelection_ = -1;  // window thread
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

// ---- 超级列表框EX ----

class ListUnit;

class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(ListUnit* unit, QObject* parent) : QAbstractTableModel(parent), unit_(unit) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shownRows; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(titles.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(titles.size())) {
      return titles[section];
    }
    return {};
  }
  void ResetColumns(std::vector<QString> columns) {
    beginResetModel();
    titles = std::move(columns);
    endResetModel();
  }
  void CatchUp(int rows, bool cellsChanged) {
    if (rows > shownRows) {
      beginInsertRows({}, shownRows, rows - 1);
      shownRows = rows;
      endInsertRows();
    } else if (rows < shownRows) {
      beginResetModel();
      shownRows = rows;
      endResetModel();
    }
    if (cellsChanged && shownRows > 0 && !titles.empty()) {
      emit dataChanged(index(0, 0), index(shownRows - 1, static_cast<int>(titles.size()) - 1), {Qt::DisplayRole});
    }
  }

  std::vector<QString> titles;
  int shownRows = 0;

 private:
  ListUnit* unit_;
};

class ListUnit final : public Unit {
 public:
  using Unit::Unit;

  struct Column {
    Text title;
    std::int32_t width;
  };

  std::int32_t AddColumn(std::int32_t position, std::int32_t width, std::string_view title) {
    std::int32_t number;
    {
      std::lock_guard lock(mutex_);
      if (columns_.size() >= 1024) return 0;
      std::size_t at = position < 1 ? columns_.size() : std::min<std::size_t>(position - 1, columns_.size());
      columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), Column{Text(title), std::max(width, 0)});
      number = static_cast<std::int32_t>(at + 1);
      ++columnsVersion_;
      columnCount_ = static_cast<std::int32_t>(columns_.size());
    }
    Changed();
    return number;
  }
  std::int32_t Columns() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(columns_.size());
  }
  Column ColumnAt(std::int32_t column) const {
    std::lock_guard lock(mutex_);
    if (column < 1 || static_cast<std::size_t>(column) > columns_.size()) return {{}, 0};
    return columns_[column - 1];
  }
  std::int32_t AddRow() {
    const std::int32_t row = store_.AppendRow();
    if (row != 0) Changed();
    return row;
  }
  void SetRowLimit(std::int32_t rows) { store_.SetRowLimit(rows); }
  bool SetCell(std::int32_t row, std::int32_t column, std::string_view text) {
    if (column < 1 || column > columnCount_.load(std::memory_order_relaxed)) return false;
    try {
      if (!store_.SetCell(row, column, text)) return false;
    } catch (const std::bad_alloc&) {
      FatalAllocationError(static_cast<std::int64_t>(text.size()));
    }
    if (!cellsChanged_.load(std::memory_order_relaxed)) cellsChanged_ = true;
    Changed();
    return true;
  }
  Text Cell(std::int32_t row, std::int32_t column) const { return store_.Cell(row, column); }
  std::int32_t Rows() const { return store_.RowCount(); }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    // A table without grid or row headings: unlike a tree view, it does not lay out every row
    // again when rows are appended, which a list of a million rows would feel.
    auto* view = new QTableView(parent);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(view->fontMetrics().height() + 4);
    QHeaderView* columns = view->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    model_ = new ListModel(this, view);
    view->setModel(model_);
    return view;
  }
  void Sync() override {
    Unit::Sync();
    std::vector<Column> columns;
    bool columnsChanged = false;
    {
      std::lock_guard lock(mutex_);
      if (columnsVersion_ != shownColumnsVersion_) {
        columns = columns_;
        shownColumnsVersion_ = columnsVersion_;
        columnsChanged = true;
      }
    }
    auto* view = static_cast<QTableView*>(widget_.data());
    if (columnsChanged) {
      std::vector<QString> titles;
      for (const Column& column : columns) titles.push_back(Q(column.title));
      model_->ResetColumns(std::move(titles));
      for (std::size_t i = 0; i < columns.size(); ++i) view->setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    model_->CatchUp(store_.RowCount(), cellsChanged_.exchange(false));
  }

 private:
  friend class ListModel;
  RowStore store_{kListRowLimit};
  std::vector<Column> columns_;
  std::uint64_t columnsVersion_ = 0, shownColumnsVersion_ = 0;
  std::atomic<bool> cellsChanged_{false};
  std::atomic<std::int32_t> columnCount_{0};  // read without the lock on every cell written
  ListModel* model_ = nullptr;
};

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Q(unit_->Cell(index.row() + 1, index.column() + 1));
}

ComboUnit* AsCombo(const Unit* unit) { return dynamic_cast<ComboUnit*>(const_cast<Unit*>(unit)); }
// Called for every cell a worker writes: a comparison of the dynamic type, not a dynamic_cast.
ListUnit* AsList(const Unit* unit) {
  return unit != nullptr && typeid(*unit) == typeid(ListUnit) ? static_cast<ListUnit*>(const_cast<Unit*>(unit))
                                                              : nullptr;
}

}  // namespace

std::unique_ptr<Unit> MakeUnit(Window* window, const UnitDescription& description) {
  const QString& kind = description.kind;
  if (kind == QStringLiteral("窗口")) return std::make_unique<WindowUnit>(window, description);
  if (kind == QStringLiteral("外部数据库") || kind == QStringLiteral("通用对话框")) {
    return std::make_unique<HiddenUnit>(window, description);
  }
  if (kind == QStringLiteral("窗口EX")) return std::make_unique<FrameUnit>(window, description);
  if (kind == QStringLiteral("分组框EX")) return std::make_unique<GroupUnit>(window, description);
  if (kind == QStringLiteral("标签EX")) return std::make_unique<LabelUnit>(window, description);
  if (kind == QStringLiteral("按钮EX")) return std::make_unique<ButtonUnit>(window, description);
  if (kind == QStringLiteral("编辑框EX")) return std::make_unique<EditUnit>(window, description);
  if (kind == QStringLiteral("组合框EX")) return std::make_unique<ComboUnit>(window, description);
  if (kind == QStringLiteral("进度条EX")) return std::make_unique<ProgressUnit>(window, description);
  if (kind == QStringLiteral("超级列表框EX")) return std::make_unique<ListUnit>(window, description);
  return nullptr;
}

ExternalDatabase* DatabaseOf(Unit* unit) {
  auto* hidden = dynamic_cast<HiddenUnit*>(unit);
  return hidden != nullptr ? hidden->database() : nullptr;
}

void AddEntry(Unit* comboBox, std::string_view text) {
  if (ComboUnit* combo = AsCombo(comboBox)) combo->Add(text);
}

Text EntryText(const Unit* comboBox, std::int32_t entry) {
  const ComboUnit* combo = AsCombo(comboBox);
  return combo != nullptr ? combo->Entry(entry) : Text();
}

std::int32_t EntryCount(const Unit* comboBox) {
  const ComboUnit* combo = AsCombo(comboBox);
  return combo != nullptr ? combo->Count() : 0;
}

std::int32_t InsertColumn(Unit* list, std::int32_t position, std::int32_t width, std::string_view title) {
  ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->AddColumn(position, width, title) : 0;
}

std::int32_t ColumnCount(const Unit* list) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Columns() : 0;
}

Text ColumnTitle(const Unit* list, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->ColumnAt(column).title : Text();
}

std::int32_t ColumnWidth(const Unit* list, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->ColumnAt(column).width : 0;
}

std::int32_t InsertRow(Unit* list) {
  ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->AddRow() : 0;
}

bool SetCellText(Unit* list, std::int32_t row, std::int32_t column, std::string_view text) {
  ListUnit* unit = AsList(list);
  return unit != nullptr && unit->SetCell(row, column, text);
}

Text CellText(const Unit* list, std::int32_t row, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Cell(row, column) : Text();
}

std::int32_t RowCount(const Unit* list) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Rows() : 0;
}

void SetRowLimit(Unit* list, std::int32_t rows) {
  if (ListUnit* unit = AsList(list)) unit->SetRowLimit(rows);
}

}  // namespace platform

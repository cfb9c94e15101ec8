// The skin of the interface kit's frame and group box: the frame (窗口EX) covers the window with its
// background picture, emblem and title and puts the skinned minimise and close buttons on the
// title band, which moves the window; the group box (分组框EX) is a rounded panel with its picture.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/controls.h"
#include "platform/qt_text.h"

namespace platform {

QPixmap SkinPicture(const QString& name) {
  return name.isEmpty() ? QPixmap() : QPixmap(QStringLiteral(":/skin/") + name);
}

namespace {

// ---- 窗口EX: the frame skin ----

class SkinButton : public QWidget {
 public:
  // pictures: the name of the button's pictures, one for each state ("close": close_normal.png,
  // close_hover.png, close_pressed.png); none, or one missing, draws a plain button.
  SkinButton(QWidget* parent, const QString& pictures, QSize size, std::function<void()> action)
      : QWidget(parent), action_(std::move(action)) {
    for (const char* state : {"normal", "hover", "pressed"}) {
      pictures_.push_back(pictures.isEmpty() ? QPixmap() : SkinPicture(pictures + "_" + state + ".png"));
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
  SkinFrame(QWidget* parent, QPixmap background, QPixmap emblem)
      : QWidget(parent), background_(std::move(background)), emblem_(std::move(emblem)) {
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
    pressPoint_ = event->position().toPoint();  // the band lies at the window's top left corner
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    if (!dragging_) {
      // The mouse moves with the button held: the window manager moves the window from here on,
      // as by a title bar of its own, so that its rules (tiling, screen edges) apply. Asked at the
      // press already, it could find the button up after a quick click or a tap and go on moving
      // the window with the mouse until the next click. Where the platform cannot ask it, the
      // window follows the mouse here.
      // Qt hands the window manager the pointer as it maps it from where it believes the window
      // stands; right after the window was placed it may not have learnt that place yet, and the
      // move would start from a pointer off by as much. The pointer the window system gave the
      // event tells whether the two agree; until they do, the window follows the mouse here.
      QWindow* handle = window()->windowHandle();
      if (handle != nullptr && handle->mapToGlobal(event->position()) == event->globalPosition() &&
          handle->startSystemMove()) {
        pressed_ = false;
        return;
      }
      dragging_ = true;
    }
    // Where the window system has the pointer, less where the band was pressed: the window's place.
    window()->move(event->globalPosition().toPoint() - pressPoint_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_ = dragging_ = false; }

 private:
  QPixmap background_, emblem_;
  bool pressed_ = false;   // the left button went down in the title band and is still held
  bool dragging_ = false;  // the window follows the mouse here
  QPoint pressPoint_;      // where the band was pressed, in the window
};

class FrameUnit : public Unit {
 public:
  FrameUnit(Window* window, const UnitDescription& description) : Unit(window, description) {
    Define(kPropText, G(settings().value("title").toString()));
  }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    // The pictures are those the description names.
    auto* frame = new SkinFrame(parent, SkinPicture(settings().value("background").toString()),
                                SkinPicture(settings().value("emblem").toString()));
    frame->setObjectName(Q(name()));
    frame->lower();
    QWidget* top = parent->window();
    // The skin is the window's only frame: the window manager draws none around it. The window is
    // still an ordinary one, with its caption and icon in the taskbar. (Qt drops the frameless hint
    // of a window that is customised and has a minimise button, so the window is not customised.)
    top->setWindowFlags((top->windowFlags() & ~Qt::CustomizeWindowHint) | Qt::FramelessWindowHint);
    auto* close =
        new SkinButton(top, settings().value("closeButton").toString(), QSize(39, 20), [top] { top->close(); });
    close->setObjectName("closeButton");
    auto* minimise = new SkinButton(top, settings().value("minimizeButton").toString(), QSize(28, 20),
                                    [top] { top->showMinimized(); });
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
  GroupFrame(QWidget* parent, QPixmap picture) : QWidget(parent), picture_(std::move(picture)) {}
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
  QWidget* MakeWidget(QWidget* parent) override {
    return new GroupFrame(parent, SkinPicture(settings().value("picture").toString()));
  }
  void Sync() override {
    Unit::Sync();
    auto* frame = static_cast<GroupFrame*>(widget_.data());
    frame->caption = Q(ReadText(this, kPropText));
    frame->update();
  }
};

}  // namespace

std::unique_ptr<Unit> MakeFrameUnit(Window* window, const UnitDescription& description) {
  return std::make_unique<FrameUnit>(window, description);
}

std::unique_ptr<Unit> MakeGroupUnit(Window* window, const UnitDescription& description) {
  return std::make_unique<GroupUnit>(window, description);
}

}  // namespace platform

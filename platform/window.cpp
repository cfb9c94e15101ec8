// The unit base and windows, and the kit's operations on them.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/qt_text.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/units.h"

namespace platform {
namespace {

std::mutex g_handlerMutex;
std::map<Text, EventHandler, std::less<>> g_handlers;

std::mutex g_windowMutex;
// Windows and their units are kept for the life of the process and never torn down, so that a
// worker still writing to a unit at the end of the process finds it.
auto* const g_windows = new std::vector<std::unique_ptr<Window>>();

}  // namespace

std::int32_t ToInteger(const Value& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  return TextToInteger(std::get<Text>(value));
}

bool ToBool(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i != 0;
  return TextToInteger(std::get<Text>(value)) != 0;
}

Text ToText(const Value& value) {
  if (const auto* t = std::get_if<Text>(&value)) return *t;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
  return IntegerToText(std::get<std::int32_t>(value));
}

// ---- Unit ----

Unit::Unit(Window* window, const UnitDescription& description)
    : window_(window),
      description_(description),
      name_(description.name),
      kind_(description.kind),
      settings_(description.settings),
      events_(description.events) {
  Define(kPropLeft, description.left);
  Define(kPropTop, description.top);
  Define(kPropWidth, description.width);
  Define(kPropHeight, description.height);
  Define(kPropTag, G(settings_.value("tag").toString()));
  Define(kPropVisible, settings_.value("visible").toBool(true));
  Define(kPropDisabled, settings_.value("disabled").toBool(false));
  Define(kPropMousePointer, settings_.value("mousePointer").toInt(0));
  notifier_ = new UnitNotifier(this);  // never deleted: the unit lives as long as the process
  notifier_->setObjectName(QStringLiteral("unitNotifier"));
}

const Value& Properties::operator[](int number) const {
  static const Value kNone = std::int32_t{0};
  const Value* value = Find(number);
  return value != nullptr ? *value : kNone;
}

void Properties::Set(int number, Value value) {
  if (!IsNumber(number)) throw std::out_of_range("a unit has no property of that number");
  const auto place = static_cast<std::size_t>(number);
  const std::int32_t* integer = std::get_if<std::int32_t>(&value);
  if (integer != nullptr) integers_[place].store(*integer, std::memory_order_release);
  isInteger_[place].store(integer != nullptr, std::memory_order_release);
  values_[place] = std::move(value);
}

Value Unit::Read(int number) const {
  if (const std::optional<std::int32_t> integer = props_.Integer(number)) return *integer;
  std::lock_guard lock(mutex_);
  const Value* value = props_.Find(number);
  return value != nullptr ? *value : std::int32_t{0};
}

bool Unit::Write(int number, const Value& value) {
  {
    std::lock_guard lock(mutex_);
    const Value* kept = props_.Find(number);
    if (kept == nullptr) return false;
    Value converted;
    if (std::holds_alternative<std::int32_t>(*kept)) {
      converted = ToInteger(value);
    } else if (std::holds_alternative<bool>(*kept)) {
      converted = ToBool(value);
    } else {
      converted = ToText(value);
    }
    // Written again with the same value, the widget is still brought up to it: the window, say, is
    // visible by its description but shown only when its creation handler writes so.
    props_.Set(number, std::move(converted));
  }
  Changed();
  return true;
}

void Unit::Create(QWidget* parent) {
  widget_ = MakeWidget(parent);
  if (widget_ != nullptr) {
    syncing_ = true;
    Sync();
    syncing_ = false;
  }
}

QWidget* Unit::MakeWidget(QWidget* /*parent*/) { return nullptr; }

void Unit::Sync() {
  if (!widget_) return;
  int left, top, width, height;
  bool visible, disabled;
  {
    std::lock_guard lock(mutex_);
    left = ToInteger(props_[kPropLeft]);
    top = ToInteger(props_[kPropTop]);
    width = ToInteger(props_[kPropWidth]);
    height = ToInteger(props_[kPropHeight]);
    visible = ToBool(props_[kPropVisible]);
    disabled = ToBool(props_[kPropDisabled]);
  }
  const QRect rect(left, top, std::max(width, 0), std::max(height, 0));
  if (widget_->geometry() != rect) widget_->setGeometry(rect);
  if (widget_->isHidden() == visible) widget_->setVisible(visible);
  if (widget_->isEnabled() == disabled) widget_->setEnabled(!disabled);
}

void Unit::Refresh() {
  if (widget_ && !syncing_) {
    syncing_ = true;
    Sync();
    syncing_ = false;
  }
}

void Unit::Changed() {
  if (OnWindowThread()) {
    Refresh();
    return;
  }
  // A catch-up already on its way will see this change too.
  if (syncPending_.load(std::memory_order_acquire) || syncPending_.exchange(true)) return;
  // An event without content rather than a queued call: nothing this thread wrote is read by the
  // window thread but the unit's own state, under its lock.
  QCoreApplication::postEvent(notifier_, new QEvent(kCatchUpEvent));
}

void Unit::CatchUpSoon() {
  // A worker changing a unit all the time is shown at most once per interval, so that the window
  // thread keeps time for its events; a single change is shown at once. The interval is 25 ms, or
  // four times what the last catch-up took when that was more (a list of a million rows takes its
  // time to lay out), so that catching up never takes more than a fifth of the window thread.
  using std::chrono::milliseconds, std::chrono::steady_clock;
  const auto now = [] {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  const std::int64_t interval = std::clamp<std::int64_t>(4 * lastCatchUpCost_, 25, 1000);
  const std::int64_t start = now();
  const std::int64_t wait = lastCatchUp_ + interval - start;
  if (wait > 0 && wait <= interval) {
    QTimer::singleShot(static_cast<int>(wait), notifier_, [this] { CatchUpSoon(); });
    return;
  }
  syncPending_ = false;
  Refresh();
  lastCatchUp_ = now();
  lastCatchUpCost_ = lastCatchUp_ - start;
}

void Unit::RaiseEvent(int event) {
  auto it = events_.find(event);
  if (it == events_.end()) return;
  EventHandler handler = nullptr;
  {
    std::lock_guard lock(g_handlerMutex);
    auto found = g_handlers.find(it->second);
    if (found != g_handlers.end()) handler = found->second;
  }
  if (handler != nullptr) handler();
}

// ---- Window ----

Window::Window(const WindowDescription& description) : name_(description.name), startup_(description.startup) {
  for (const UnitDescription* unit = &description.window;;) {
    std::unique_ptr<Unit> made = MakeUnit(this, *unit);
    if (!made) {
      valid_ = false;
      break;
    }
    units_.push_back(std::move(made));
    parents_.push_back(unit->parent);
    const std::size_t next = units_.size() - 1;
    if (next >= description.units.size()) break;
    unit = &description.units[next];
  }
  if (units_.empty()) valid_ = false;
}

Unit* Window::Find(std::string_view name) const {
  for (const auto& unit : units_) {
    if (unit->name() == name) return unit.get();
  }
  return nullptr;
}

bool Window::Create() {
  if (!valid_) return false;
  root()->Create(nullptr);
  QWidget* top = root()->widget();
  if (top == nullptr) return false;
  for (std::size_t i = 1; i < units_.size(); ++i) {
    Unit* parent = Find(parents_[i]);
    QWidget* parentWidget = parent != nullptr && parent->widget() != nullptr ? parent->widget() : top;
    units_[i]->Create(parentWidget);
  }
  open_ = true;
  WindowOpened();
  QObject::connect(top, &QObject::destroyed, [this] { Closed(); });
  return true;
}

void Window::Closed() {
  if (!open_.exchange(false)) return;
  WindowDestroyed();
}

// ---- public operations ----

void RegisterEventHandler(std::string_view name, EventHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  g_handlers[Text(name)] = handler;
}

Window* TryLoadWindow(std::string_view name) {
  if (!OnWindowThread()) return nullptr;
  const WindowDescription* description = FindWindowDescription(name);
  if (description == nullptr) return nullptr;
  Window* window = nullptr;
  {
    auto made = std::make_unique<Window>(*description);
    window = made.get();
    std::lock_guard lock(g_windowMutex);
    g_windows->push_back(std::move(made));
  }
  if (!window->Create()) return nullptr;
  window->root()->RaiseEvent(kEventCreated);
  // Visible and enabled once created, whatever the handler did not do.
  if (window->open()) window->root()->Refresh();
  return window;
}

Window* LoadWindow(std::string_view name) {
  Window* window = TryLoadWindow(name);
  if (window == nullptr) FatalError(FromUtf8("载入启动窗口失败"));
  return window;
}

Window* FindWindow(std::string_view name) {
  std::lock_guard lock(g_windowMutex);
  for (auto it = g_windows->rbegin(); it != g_windows->rend(); ++it) {
    if (name.empty() ? (*it)->startup() : (*it)->name() == name) return it->get();
  }
  return nullptr;
}

Unit* FindUnit(Window* window, std::string_view name) { return window != nullptr ? window->Find(name) : nullptr; }

bool WindowIsOpen(const Window* window) { return window != nullptr && window->open(); }

Value ReadProperty(const Unit* unit, int number) {
  if (unit == nullptr) return std::int32_t{0};
  return unit->Read(number);
}
std::int32_t ReadInteger(const Unit* unit, int number) { return ToInteger(ReadProperty(unit, number)); }
bool ReadBool(const Unit* unit, int number) { return ToBool(ReadProperty(unit, number)); }
Text ReadText(const Unit* unit, int number) { return ToText(ReadProperty(unit, number)); }
bool WriteProperty(Unit* unit, int number, const Value& value) { return unit != nullptr && unit->Write(number, value); }

}  // namespace platform

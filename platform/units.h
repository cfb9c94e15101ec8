// The inside of windows and units: the state every thread may read and write under the unit's lock,
// and the widget that catches up with it on the window thread. Only platform/ includes this header.
#pragma once

#include <QEvent>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/window.h"

namespace platform {

// The kinds of unit a description names: the run time's window (窗口), external database (外部数据库)
// and common dialog (通用对话框), and the interface kit's frame (窗口EX), group box (分组框EX), label
// (标签EX), button (按钮EX), edit box (编辑框EX), combo box (组合框EX), progress bar (进度条EX) and
// multi-column list (超级列表框EX). A kind nobody knows can be described but not made.
enum class UnitKind : std::uint8_t {
  Unknown,
  Window,
  ExternalDatabase,
  CommonDialog,
  Frame,
  GroupBox,
  Label,
  Button,
  EditBox,
  ComboBox,
  ProgressBar,
  List,
};

// One unit as its window's description gives it.
struct UnitDescription {
  Text name;  // empty for the window itself
  UnitKind kind = UnitKind::Unknown;
  Text parent;
  int left = 0, top = 0, width = 0, height = 0;
  QJsonObject settings;
  std::map<int, Text> events;  // event number -> handler name
};

struct WindowDescription {
  Text name;
  bool startup = false;
  UnitDescription window;
  std::vector<UnitDescription> units;
};

// Reads the windows of the descriptions (InitialiseRunTime, runtime.h), in their order, in place of
// those read before. False, and the windows read before stay, when one of them cannot be read or
// they describe no window.
bool LoadWindowDescriptions(std::initializer_list<std::string_view> texts);
const WindowDescription* FindWindowDescription(std::string_view name);

// Conversions between property values.
std::int32_t ToInteger(const Value& value);
bool ToBool(const Value& value);
Text ToText(const Value& value);

// A unit's properties by number. The numbers are small, so each value sits at its number's place:
// finding one is indexing, not a search. An integer property is also kept in an atomic of its own,
// so that it can be read without the unit's lock: a worker that reads a property for every row it
// makes then takes no lock for it. Everything but Integer is called under the unit's lock.
class Properties {
 public:
  // The value of the property, or null when the unit has none of that number.
  const Value* Find(int number) const {
    return IsNumber(number) && values_[static_cast<std::size_t>(number)] ? &*values_[static_cast<std::size_t>(number)]
                                                                         : nullptr;
  }
  // The value of the property; an integer 0 when the unit has none of that number.
  const Value& operator[](int number) const;
  // Gives the property the value (its type from then on), adding it when the unit has none.
  void Set(int number, Value value);
  // The value of an integer property, without the lock; nullopt when the property is not an
  // integer or the unit has none of that number.
  std::optional<std::int32_t> Integer(int number) const {
    if (!IsNumber(number)) return std::nullopt;
    const auto place = static_cast<std::size_t>(number);
    if (!isInteger_[place].load(std::memory_order_acquire)) return std::nullopt;
    return integers_[place].load(std::memory_order_acquire);
  }

 private:
  static constexpr int kNumbers = 64;
  static bool IsNumber(int number) { return number >= 0 && number < kNumbers; }

  std::array<std::optional<Value>, kNumbers> values_;
  std::array<std::atomic<std::int32_t>, kNumbers> integers_{};
  std::array<std::atomic<bool>, kNumbers> isInteger_{};
};

class Unit {
 public:
  Unit(Window* window, const UnitDescription& description);
  virtual ~Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  const Text& name() const { return name_; }
  UnitKind kind() const { return kind_; }
  const UnitDescription& description() const { return description_; }
  Window* window() const { return window_; }
  QWidget* widget() const { return widget_; }

  // An integer property is read without the unit's lock.
  virtual Value Read(int number) const;
  virtual bool Write(int number, const Value& value);

  // Window thread: makes the unit's widget under parent (null for units never drawn).
  void Create(QWidget* parent);
  // Window thread: calls the handler bound to the event, if any.
  void RaiseEvent(int event);
  // Window thread: the widget catches up now.
  void Refresh();

 protected:
  // The widget of the kind; null for a unit that is never drawn.
  virtual QWidget* MakeWidget(QWidget* parent);
  // Window thread: brings the widget up to the state. Called with no lock held.
  virtual void Sync();
  // After a change of state: the widget catches up, at once on the window thread, otherwise with one
  // queued call for any number of changes, at most once every 25 ms (more when catching up is slow).
  void Changed();
  // Sets a property's value and its type; used while setting up the state.
  void Define(int number, Value value) { props_.Set(number, std::move(value)); }
  const QJsonObject& settings() const { return settings_; }

  mutable std::mutex mutex_;
  Properties props_;
  QPointer<QWidget> widget_;
  bool syncing_ = false;  // window thread only

 private:
  Window* window_;
  UnitDescription description_;
  Text name_;
  UnitKind kind_;
  QJsonObject settings_;
  std::map<int, Text> events_;
  std::atomic<bool> syncPending_{false};
  // When changes from other threads were last shown, and how long that took (window thread,
  // steady clock, ms).
  std::int64_t lastCatchUp_ = 0;
  std::int64_t lastCatchUpCost_ = 0;
  QObject* notifier_ = nullptr;  // lives on the window thread as long as the unit

  // Window thread: the catch-up for changes from other threads, now or when the interval is over.
  void CatchUpSoon();
  friend class UnitNotifier;
};

// The event a unit's notifier receives when another thread has changed the unit.
inline constexpr QEvent::Type kCatchUpEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Receives a unit's catch-up events on the window thread.
class UnitNotifier : public QObject {
 public:
  explicit UnitNotifier(Unit* unit) : unit_(unit) {}

 protected:
  void customEvent(QEvent* /*event*/) override { unit_->CatchUpSoon(); }

 private:
  Unit* unit_;
};

// Makes the unit of a kind; null for a kind nobody knows.
std::unique_ptr<Unit> MakeUnit(Window* window, const UnitDescription& description);

class Window {
 public:
  explicit Window(const WindowDescription& description);
  Unit* root() const { return units_.front().get(); }
  const Text& name() const { return name_; }
  bool startup() const { return startup_; }
  Unit* Find(std::string_view name) const;
  // Window thread: creates every widget; false when a unit cannot be made.
  bool Create();
  bool open() const { return open_.load(); }
  void Closed();

  QWidget* widget() const { return root()->widget(); }

 private:
  std::vector<std::unique_ptr<Unit>> units_;  // the window first, then its units in order
  std::vector<Text> parents_;
  std::atomic<bool> open_{false};
  bool valid_ = true;
  Text name_;
  bool startup_ = false;
};

// Window thread bookkeeping of the loaded windows, for the message loop (runtime.cpp): the last
// window destroyed ends the loop.
void WindowOpened();
void WindowDestroyed();
int OpenWindowCount();

}  // namespace platform

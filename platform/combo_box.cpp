// The interface kit's combo box (组合框EX): its entries, its selection and the choice event.
#include <QComboBox>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>
#include <array>
#include <atomic>
#include <bit>
#include <utility>

#include "platform/controls.h"
#include "platform/filtered_line_edit.h"
#include "platform/qt_text.h"

namespace platform {
namespace {

// The kit's font for the combo boxes: "微软雅黑" 12 with CJK fallbacks.
QFont KitComboFont() {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPointSize(12);
  return font;
}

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

// Texts that are only ever appended. Any thread reads them without a lock while one thread at a
// time appends: a worker reads the chosen entry for every row it makes. The texts sit in blocks
// that never move, block b holding 2^b of them, and the count is published once a text is in place.
class AppendOnlyTexts {
 public:
  AppendOnlyTexts() = default;
  AppendOnlyTexts(const AppendOnlyTexts&) = delete;
  AppendOnlyTexts& operator=(const AppendOnlyTexts&) = delete;
  ~AppendOnlyTexts() {
    for (std::atomic<Text*>& block : blocks_) delete[] block.load(std::memory_order_relaxed);
  }

  std::size_t size() const { return count_.load(std::memory_order_acquire); }
  // Text i (from 0) of the size() texts.
  const Text& operator[](std::size_t i) const {
    const auto [block, offset] = Place(i);
    return blocks_[block].load(std::memory_order_acquire)[offset];
  }
  // One caller at a time.
  void push_back(Text text) {
    const std::size_t i = count_.load(std::memory_order_relaxed);
    const auto [block, offset] = Place(i);
    Text* texts = blocks_[block].load(std::memory_order_relaxed);
    if (texts == nullptr) {
      texts = new Text[std::size_t{1} << block];
      blocks_[block].store(texts, std::memory_order_release);
    }
    texts[offset] = std::move(text);
    count_.store(i + 1, std::memory_order_release);
  }

 private:
  static std::pair<std::size_t, std::size_t> Place(std::size_t i) {
    const auto block = static_cast<std::size_t>(std::bit_width(i + 1)) - 1;
    return {block, i + 1 - (std::size_t{1} << block)};
  }

  std::array<std::atomic<Text*>, 64> blocks_{};
  std::atomic<std::size_t> count_{0};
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
      entries_.push_back(Text(text));
    }
    Changed();
  }
  Text Entry(std::int32_t entry) const {
    if (entry < 1 || static_cast<std::size_t>(entry) > entries_.size()) return {};
    return entries_[static_cast<std::size_t>(entry) - 1];
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

  bool Write(int number, const Value& value) override {
    if (number == kPropSelection) {
      const std::int32_t selection = ToInteger(value);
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
    for (std::size_t i = static_cast<std::size_t>(combo->count()); i < entries_.size(); ++i) {
      added.push_back(entries_[i]);
    }
    {
      std::lock_guard lock(mutex_);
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
      props_.Set(kPropSelection, static_cast<std::int32_t>(index + 1));
    }
    shownSelection_ = index + 1;
    RaiseEvent(kEventChosen);
    if (!guard) return;
    const std::int32_t selection = ReadInteger(this, kPropSelection);
    combo->lineEdit()->setText(selection >= 1 ? combo->itemText(selection - 1) : QString());
  }

  AppendOnlyTexts entries_;           // appended under the unit's lock
  std::int32_t shownSelection_ = -1;  // window thread
};

ComboUnit* AsCombo(const Unit* unit) { return UnitOfKind<UnitKind::ComboBox, ComboUnit>(unit); }

}  // namespace

std::unique_ptr<Unit> MakeComboUnit(Window* window, const UnitDescription& description) {
  return std::make_unique<ComboUnit>(window, description);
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

}  // namespace platform

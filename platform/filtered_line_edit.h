// A line edit that applies the kit's input filter (platform/input_filter.h) to everything that
// reaches it: typed keys, the deleting keys of every key binding (Delete, Backspace and the word and
// line deletions), Enter, the clipboard shortcuts, select all, undo and redo, its right-click menu,
// the middle-button paste of the selection, dropped text, and text arriving in one piece from a paste
// or an input method.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <atomic>
#include <cstdint>

namespace platform {

class FilteredLineEdit : public QLineEdit {
 public:
  explicit FilteredLineEdit(QWidget* parent = nullptr);

  std::uint32_t filter() const { return filter_; }
  // 2 alone refuses nothing, like 0.
  void setFilter(std::uint32_t flags) { filter_ = flags == 2 ? 0 : flags; }

  // The editing operations as the filter allows them; each does nothing when refused.
  void filteredPaste(QClipboard::Mode mode = QClipboard::Clipboard);
  void filteredCut();
  void filteredCopy();
  void filteredSelectAll();
  void filteredUndo();
  void filteredRedo();
  void filteredDelete();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool refusesText(const QString& text) const;
  // Text that arrives in one piece (a paste, a drop, an input method's commit): refused whole when
  // one of its characters is refused, and always under flag 1, which also keeps an empty arrival
  // from deleting the selection.
  bool refusesArrival(const QString& text) const;
  // A paste of text (from the clipboard, the selection or a drop): refused by the paste flag, in a
  // read-only box, or as arriving text.
  bool refusesPaste(const QString& text) const;
  // Inserts text where the paste is not refused, in place of the selection.
  void pasteText(const QString& text);
  std::uint32_t filter_ = 0;
};

}  // namespace platform

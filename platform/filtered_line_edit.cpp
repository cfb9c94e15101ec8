#include "platform/filtered_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <string>

#include "platform/input_filter.h"

namespace platform {

namespace {

// Whether the line edit takes the key's text as typed text. Qt's line edit inserts the text of a key
// that no binding took when its first character is printable, a private-use character, the first
// half of a surrogate pair or a formatting character, the last also with Ctrl held; Ctrl or
// Ctrl+Shift alone types nothing else.
bool TypesText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar first = text.at(0);
  if (first.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  return first.isPrint() || first.category() == QChar::Other_PrivateUse || first.isHighSurrogate();
}

// The key bindings with which the line edit deletes text: Delete, Backspace, the word deletions
// and, where the platform binds them (Ctrl+K, Ctrl+U), the line deletions.
bool DeletesText(const QKeyEvent* event) {
  return event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Delete) ||
         event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord) ||
         event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
}

// The line deletions also put what they delete on the clipboard.
bool CopiesDeletedText(const QKeyEvent* event) {
  return event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
}

// Ctrl+Shift+Insert pastes the selection where the platform keeps one (X11); every other paste key
// pastes the clipboard.
QClipboard::Mode PasteMode(const QKeyEvent* event) {
  if (event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
      QGuiApplication::clipboard()->supportsSelection()) {
    return QClipboard::Selection;
  }
  return QClipboard::Clipboard;
}

}  // namespace

FilteredLineEdit::FilteredLineEdit(QWidget* parent) : QLineEdit(parent) {
  // Text is not dragged out of the box, which would also delete it there.
  setDragEnabled(false);
}

bool FilteredLineEdit::refusesText(const QString& text) const {
  const QList<uint> ucs4 = text.toUcs4();
  std::u32string chars(ucs4.begin(), ucs4.end());
  return FilterRefusesText(filter_, chars);
}

bool FilteredLineEdit::refusesArrival(const QString& text) const {
  return (filter_ & kFilterAllTyping) || refusesText(text);
}

bool FilteredLineEdit::refusesPaste(const QString& text) const {
  return (filter_ & kFilterPaste) || isReadOnly() || refusesArrival(text);
}

void FilteredLineEdit::pasteText(const QString& text) {
  if (refusesPaste(text)) return;
  if (text.isEmpty() && !hasSelectedText()) return;
  insert(text);
}

// The text tested is the text inserted: the clipboard is read once, as its owner, another program,
// could give something else the second time.
void FilteredLineEdit::filteredPaste(QClipboard::Mode mode) { pasteText(QGuiApplication::clipboard()->text(mode)); }

void FilteredLineEdit::filteredCut() {
  if (filter_ & kFilterCut) return;
  if (!hasSelectedText() || isReadOnly()) return;
  if (filter_ & kFilterNoClipboard) {
    del();  // the selection goes, the clipboard stays as it was
    return;
  }
  cut();
}

void FilteredLineEdit::filteredCopy() {
  if (filter_ & (kFilterCopy | kFilterNoClipboard)) return;
  copy();
}

void FilteredLineEdit::filteredSelectAll() {
  if (filter_ & kFilterSelectAll) return;
  selectAll();
}

void FilteredLineEdit::filteredUndo() {
  if (filter_ & kFilterUndo) return;
  undo();
}

// Redo brings back what undo took away: it is refused where undo is.
void FilteredLineEdit::filteredRedo() {
  if (filter_ & kFilterUndo) return;
  redo();
}

void FilteredLineEdit::filteredDelete() {
  if (filter_ & kFilterAllTyping) return;
  del();
}

bool FilteredLineEdit::event(QEvent* event) {
  // The shortcuts are handled here as keys; keep the window's shortcuts from taking them.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Undo)) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

// With a filter, every key that changes the text is decided here, in the order in which the line
// edit matches its bindings; keys that change nothing (moving, selecting) go on to it.
void FilteredLineEdit::keyPressEvent(QKeyEvent* event) {
  if (filter_ == 0) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  if (event->matches(QKeySequence::Undo)) return filteredUndo();
  if (event->matches(QKeySequence::Redo)) return filteredRedo();
  if (event->matches(QKeySequence::SelectAll)) return filteredSelectAll();
  if (event->matches(QKeySequence::Copy)) return filteredCopy();
  if (event->matches(QKeySequence::Paste)) return filteredPaste(PasteMode(event));
  if (event->matches(QKeySequence::Cut)) return filteredCut();
  if (DeletesText(event)) {
    if ((filter_ & kFilterAllTyping) || isReadOnly()) return;
    if (CopiesDeletedText(event) && (filter_ & (kFilterCopy | kFilterNoClipboard))) {
      // The line is deleted without being copied.
      if (event->matches(QKeySequence::DeleteEndOfLine)) {
        setSelection(cursorPosition(), static_cast<int>(text().size()) - cursorPosition());
      } else {
        selectAll();
      }
      del();
      return;
    }
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (filter_ & kFilterAllTyping) return;
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (TypesText(event) && refusesText(event->text())) return;
  QLineEdit::keyPressEvent(event);
}

// The middle button pastes the selection where the platform keeps one: a paste like any other.
void FilteredLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (filter_ != 0 && event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    event->accept();
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (!text.isEmpty() && !refusesPaste(text)) {
      deselect();  // the selection is inserted at the cursor, not over selected text
      insert(text);
    }
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void FilteredLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  // A commit, or a replacement of text already there, changes the text; a pre-edit alone does not.
  const bool changesText = !event->commitString().isEmpty() || event->replacementLength() > 0;
  if (changesText && refusesArrival(event->commitString())) {
    // The composed text is refused whole; the composition ends without it.
    QInputMethodEvent nothing;
    QLineEdit::inputMethodEvent(&nothing);
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

// Dropped text is pasted text.
void FilteredLineEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (refusesPaste(event->mimeData()->text())) {
    event->ignore();
    return;
  }
  QLineEdit::dragEnterEvent(event);
}

void FilteredLineEdit::dropEvent(QDropEvent* event) {
  if (refusesPaste(event->mimeData()->text())) {
    event->ignore();
    return;
  }
  QLineEdit::dropEvent(event);
}

void FilteredLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (filter_ & kFilterContextMenu) return;
  QPointer<FilteredLineEdit> self(this);
  QMenu menu(this);
  menu.setObjectName("editMenu");
  const bool editable = !isReadOnly();
  QAction* undoAction = menu.addAction(QStringLiteral("撤销(&U)"), this, [this] { filteredUndo(); });
  undoAction->setObjectName("undo");
  undoAction->setEnabled(editable && isUndoAvailable());
  menu.addSeparator();
  QAction* cutAction = menu.addAction(QStringLiteral("剪切(&T)"), this, [this] { filteredCut(); });
  cutAction->setObjectName("cut");
  cutAction->setEnabled(editable && hasSelectedText());
  QAction* copyAction = menu.addAction(QStringLiteral("复制(&C)"), this, [this] { filteredCopy(); });
  copyAction->setObjectName("copy");
  copyAction->setEnabled(hasSelectedText());
  QAction* pasteAction = menu.addAction(QStringLiteral("粘贴(&P)"), this, [this] { filteredPaste(); });
  pasteAction->setObjectName("paste");
  pasteAction->setEnabled(editable);
  QAction* deleteAction = menu.addAction(QStringLiteral("删除(&D)"), this, [this] { filteredDelete(); });
  deleteAction->setObjectName("delete");
  deleteAction->setEnabled(editable && hasSelectedText());
  menu.addSeparator();
  QAction* allAction = menu.addAction(QStringLiteral("全选(&A)"), this, [this] { filteredSelectAll(); });
  allAction->setObjectName("selectAll");
  allAction->setEnabled(!text().isEmpty());
  menu.exec(event->globalPos());
}

}  // namespace platform

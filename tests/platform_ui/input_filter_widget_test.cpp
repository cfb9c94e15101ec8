// The input filter on real edit boxes and combo box text parts, driven with keys, the clipboard,
// the right-click menu, the input method, the middle button and dropped text. The tests run on the
// offscreen platform and once more on an X server (on_xvfb.sh), where the key bindings are X11's
// (Ctrl+K, Ctrl+U, Ctrl+D, Ctrl+Shift+Insert) and the middle button pastes the selection.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <functional>

#include "platform/input_filter.h"
#include "platform/units.h"
#include "platform/window.h"
#include "ui_test_support.h"

namespace platform {
namespace {

using testing::CatchUp;
using testing::G;

void Type(QLineEdit* edit, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, c, Qt::NoModifier);
}
void Press(QLineEdit* edit, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(edit, key, modifiers);
}
void PressEach(QLineEdit* edit, const QKeySequence& keys) { QTest::keySequence(edit, keys); }
void SetSelection(const QString& text) {
  if (QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}
QPoint EndOf(QLineEdit* edit) { return QPoint(edit->width() - 3, edit->height() / 2); }
void MiddleClick(QLineEdit* edit) { QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, EndOf(edit)); }
// Text dragged in from elsewhere and dropped at the end; the drop is delivered even when the
// entry was refused, so that both steps are seen to refuse.
void Drop(QLineEdit* edit, const QString& text) {
  QMimeData data;
  data.setText(text);
  QDragEnterEvent enter(EndOf(edit), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &enter);
  QDragMoveEvent move(EndOf(edit), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &move);
  QDropEvent drop(QPointF(EndOf(edit)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &drop);
}
void Compose(QLineEdit* edit, const QString& text) {
  QInputMethodEvent preedit(text, {});
  QCoreApplication::sendEvent(edit, &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(edit, &commit);
}
// Opens the right-click menu; when it appears, triggers the command of that object name (or
// closes it with an empty name). Gives whether a menu appeared.
bool UseMenu(QLineEdit* edit, const QString& command) {
  auto appeared = std::make_shared<bool>(false);
  auto over = std::make_shared<bool>(false);
  testing::PollUntil([appeared, over, command] {
    if (*over) return true;  // no menu came
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return false;
    *appeared = true;
    QAction* action = command.isEmpty() ? nullptr : menu->findChild<QAction*>(command);
    menu->close();
    if (action != nullptr && action->isEnabled()) action->trigger();
    return true;
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(edit, &event);
  *over = true;
  CatchUp();
  return *appeared;
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = LoadWindow(G("测试窗口"));
    ASSERT_NE(window, nullptr);
    edit = qobject_cast<QLineEdit*>(FindUnit(window, G("编辑框"))->widget());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
  }
  void TearDown() override {
    if (WindowIsOpen(window)) window->widget()->close();
    CatchUp();
  }
  void Start(std::uint32_t filter, const QString& text, const QString& clipboard = QStringLiteral("剪贴板")) {
    WriteProperty(FindUnit(window, G("编辑框")), kPropInputFilter, static_cast<std::int32_t>(filter));
    edit->setText(text);
    edit->end(false);
    QGuiApplication::clipboard()->setText(clipboard);
  }
  QString clipboard() const { return QGuiApplication::clipboard()->text(); }
  Window* window = nullptr;
  QLineEdit* edit = nullptr;
};

TEST_F(FilterTest, TheCountBoxTakesDigitsAndKeepsErasing) {
  const std::uint32_t countBox = 2028;
  struct Case {
    const char* what;
    std::function<void(QLineEdit*)> act;
    const char* expect;
  };
  const Case cases[] = {
      {"a", [](QLineEdit* e) { Type(e, "a"); }, "10"},
      {"A", [](QLineEdit* e) { Type(e, "A"); }, "10"},
      {".", [](QLineEdit* e) { Type(e, "."); }, "10"},
      {"space", [](QLineEdit* e) { Type(e, " "); }, "10"},
      {"-", [](QLineEdit* e) { Type(e, "-"); }, "10"},
      {"double-byte", [](QLineEdit* e) { Type(e, QStringLiteral("五")); }, "10"},
      {"7", [](QLineEdit* e) { Type(e, "7"); }, "107"},
      {"digits among others", [](QLineEdit* e) { Type(e, "1a2.3 4"); }, "101234"},
      {"Backspace", [](QLineEdit* e) { Press(e, Qt::Key_Backspace); }, "1"},
      {"Delete",
       [](QLineEdit* e) {
         e->home(false);
         Press(e, Qt::Key_Delete);
       },
       "0"},
      {"paste of digits",
       [](QLineEdit* e) {
         QGuiApplication::clipboard()->setText("55");
         Press(e, Qt::Key_V, Qt::ControlModifier);
       },
       "10"},
      {"Shift+Insert paste",
       [](QLineEdit* e) {
         QGuiApplication::clipboard()->setText("55");
         Press(e, Qt::Key_Insert, Qt::ShiftModifier);
       },
       "10"},
      {"composed digit", [](QLineEdit* e) { Compose(e, "5"); }, "105"},
      {"composed text", [](QLineEdit* e) { Compose(e, QStringLiteral("五")); }, "10"},
      {"composed digits and a letter", [](QLineEdit* e) { Compose(e, "12a"); }, "10"},
      {"select all and cut",
       [](QLineEdit* e) {
         Press(e, Qt::Key_A, Qt::ControlModifier);
         Press(e, Qt::Key_X, Qt::ControlModifier);
       },
       ""},
      {"cut then undo",
       [](QLineEdit* e) {
         Press(e, Qt::Key_A, Qt::ControlModifier);
         Press(e, Qt::Key_X, Qt::ControlModifier);
         Press(e, Qt::Key_Z, Qt::ControlModifier);
       },
       "10"},
  };
  for (const Case& c : cases) {
    Start(countBox, "10");
    c.act(edit);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.expect)) << c.what;
    EXPECT_EQ(ReadText(FindUnit(window, G("编辑框")), kPropText), G(c.expect)) << c.what;
  }
  Start(countBox, "10");
  Press(edit, Qt::Key_A, Qt::ControlModifier);
  Press(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), QStringLiteral("10"));  // copy stays available
  EXPECT_FALSE(UseMenu(edit, "paste"));          // no right-click menu
  EXPECT_EQ(edit->text(), QStringLiteral("10"));
}

TEST_F(FilterTest, EachOperationFlagRefusesItsOperationOnly) {
  struct Case {
    std::uint32_t filter;
    const char* what;
    std::function<void(QLineEdit*)> act;
    const char* expectText;
    const char* expectClipboard;
  };
  auto selectAll = [](QLineEdit* e) { e->selectAll(); };
  const Case cases[] = {
      {0, "paste", [](QLineEdit* e) { Press(e, Qt::Key_V, Qt::ControlModifier); }, "abc剪贴板", "剪贴板"},
      {kFilterPaste, "paste", [](QLineEdit* e) { Press(e, Qt::Key_V, Qt::ControlModifier); }, "abc", "剪贴板"},
      {kFilterDoubleByte, "paste with a double-byte character",
       [](QLineEdit* e) { Press(e, Qt::Key_V, Qt::ControlModifier); }, "abc", "剪贴板"},
      {kFilterCut, "cut",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_X, Qt::ControlModifier);
       },
       "abc", "剪贴板"},
      {kFilterCopy, "copy",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_C, Qt::ControlModifier);
       },
       "abc", "剪贴板"},
      {kFilterCopy, "cut",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_X, Qt::ControlModifier);
       },
       "", "abc"},
      {kFilterNoClipboard | kFilterLowerCase, "copy without clipboard",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_C, Qt::ControlModifier);
       },
       "abc", "剪贴板"},
      {kFilterNoClipboard | kFilterLowerCase, "cut without clipboard",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_X, Qt::ControlModifier);
       },
       "", "剪贴板"},
      {kFilterNoClipboard, "2 alone refuses nothing",
       [=](QLineEdit* e) {
         selectAll(e);
         Press(e, Qt::Key_C, Qt::ControlModifier);
       },
       "abc", "abc"},
      {kFilterSelectAll, "select all then type",
       [](QLineEdit* e) {
         Press(e, Qt::Key_A, Qt::ControlModifier);
         Type(e, "z");
       },
       "abcz", "剪贴板"},
      {kFilterUndo, "undo",
       [](QLineEdit* e) {
         Type(e, "d");
         Press(e, Qt::Key_Z, Qt::ControlModifier);
       },
       "abcd", "剪贴板"},
      {kFilterDigits, "undo allowed",
       [](QLineEdit* e) {
         Type(e, "d");
         Press(e, Qt::Key_Z, Qt::ControlModifier);
       },
       "abc", "剪贴板"},
      {kFilterAllTyping, "Enter, Backspace, Delete",
       [](QLineEdit* e) {
         Press(e, Qt::Key_Return);
         Press(e, Qt::Key_Backspace);
         e->home(false);
         Press(e, Qt::Key_Delete);
       },
       "abc", "剪贴板"},
      {kFilterAllTyping, "composed", [](QLineEdit* e) { Compose(e, "x"); }, "abc", "剪贴板"},
      {kFilterUpperCase, "letters by case", [](QLineEdit* e) { Type(e, "AbC"); }, "abcb", "剪贴板"},
      {kFilterOtherSingle, "other single-byte", [](QLineEdit* e) { Type(e, "-,.9 五"); }, "abc.9 五", "剪贴板"},
  };
  for (const Case& c : cases) {
    Start(c.filter, "abc");
    c.act(edit);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.expectText)) << c.filter << " " << c.what;
    EXPECT_EQ(clipboard(), QString::fromUtf8(c.expectClipboard)) << c.filter << " " << c.what;
  }
}

TEST_F(FilterTest, TheRightClickMenuGoesThroughTheFilter) {
  Start(kFilterDigits, "abc", "123");
  EXPECT_TRUE(UseMenu(edit, "paste"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));  // digits refused
  Start(kFilterDigits, "abc", "xyz");
  EXPECT_TRUE(UseMenu(edit, "paste"));
  EXPECT_EQ(edit->text(), QStringLiteral("abcxyz"));
  Start(kFilterContextMenu, "abc", "xyz");
  EXPECT_FALSE(UseMenu(edit, "paste"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST_F(FilterTest, ChoiceListTextPartTakesNothingButStillChooses) {
  Unit* unit = FindUnit(window, G("第二组合框"));
  for (const char* entry : {"联通", "移动", "电信"}) AddEntry(unit, G(entry));
  WriteProperty(unit, kPropInputFilter, std::int32_t{1});
  WriteProperty(unit, kPropSelection, std::int32_t{2});
  auto* combo = qobject_cast<QComboBox*>(unit->widget());
  QLineEdit* text = combo->lineEdit();
  text->setFocus();
  text->end(false);
  QGuiApplication::clipboard()->setText("粘贴");
  Type(text, "a7 .");
  Press(text, Qt::Key_Backspace);
  Press(text, Qt::Key_Delete);
  Press(text, Qt::Key_Return);
  Press(text, Qt::Key_V, Qt::ControlModifier);
  Compose(text, QStringLiteral("输入"));
  EXPECT_TRUE(UseMenu(text, "paste"));
  EXPECT_EQ(text->text(), QStringLiteral("移动"));
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(ReadInteger(unit, kPropSelection), 2);
  // Select all and copy are not refused.
  Press(text, Qt::Key_A, Qt::ControlModifier);
  Press(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("移动"));
}

// Every binding of the platform that edits goes through its flag: the deleting ones (Delete,
// Backspace, the word deletions, and on X11 Ctrl+D, Ctrl+K and Ctrl+U) through flag 1, redo where
// undo is refused, and with flag 2 none of them puts the content on the clipboard.
TEST_F(FilterTest, EveryKeyBindingObeysItsFlag) {
  auto bindings = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
  auto cursorAt1 = [](QLineEdit* e) { e->setCursorPosition(1); };
  auto text = [](QLineEdit* e) { return e->text(); };
  auto clipboard = [](QLineEdit*) { return QGuiApplication::clipboard()->text(); };
  struct Case {
    const char* what;
    QList<QKeySequence> keys;
    std::uint32_t refusedBy;
    std::function<void(QLineEdit*)> prepare;
    std::function<QString(QLineEdit*)> observe;
    const char* refused;  // what the key leaves where its flag refuses it
    const char* allowed;
  };
  const Case cases[] = {
      {"undo", bindings(QKeySequence::Undo), kFilterUndo, [](QLineEdit* e) { Type(e, "d"); }, text, "abcd", "abc"},
      {"redo", bindings(QKeySequence::Redo), kFilterUndo,
       [](QLineEdit* e) {
         Type(e, "d");
         e->undo();
       },
       text, "abc", "abcd"},
      {"select all", bindings(QKeySequence::SelectAll), kFilterSelectAll, [](QLineEdit*) {},
       [](QLineEdit* e) {
         Type(e, "z");
         return e->text();
       },
       "abcz", "z"},
      {"copy", bindings(QKeySequence::Copy), kFilterCopy, [](QLineEdit* e) { e->selectAll(); }, clipboard, "剪贴板",
       "abc"},
      {"cut", bindings(QKeySequence::Cut), kFilterCut, [](QLineEdit* e) { e->selectAll(); }, text, "abc", ""},
      {"paste", bindings(QKeySequence::Paste), kFilterPaste,
       [](QLineEdit*) {
         QGuiApplication::clipboard()->setText("xyz");
         SetSelection("xyz");
       },
       text, "abc", "abcxyz"},
      {"Delete", bindings(QKeySequence::Delete), kFilterAllTyping, cursorAt1, text, "abc", "ac"},
      {"Backspace",
       {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::SHIFT | Qt::Key_Backspace)},
       kFilterAllTyping,
       cursorAt1,
       text,
       "abc",
       "bc"},
      {"delete the end of the word", bindings(QKeySequence::DeleteEndOfWord), kFilterAllTyping, cursorAt1, text, "abc",
       "a"},
      {"delete the start of the word", bindings(QKeySequence::DeleteStartOfWord), kFilterAllTyping, cursorAt1, text,
       "abc", "bc"},
      {"delete the end of the line", bindings(QKeySequence::DeleteEndOfLine), kFilterAllTyping, cursorAt1, text, "abc",
       "a"},
      {"delete the line", bindings(QKeySequence::DeleteCompleteLine), kFilterAllTyping, cursorAt1, text, "abc", ""},
  };
  const std::uint32_t lettersAllowed = kFilterDigits;
  for (const Case& c : cases) {
    for (const QKeySequence& keys : c.keys) {
      SCOPED_TRACE(std::string(c.what) + " " + keys.toString().toStdString());
      Start(c.refusedBy | lettersAllowed, "abc");
      c.prepare(edit);
      PressEach(edit, keys);
      EXPECT_EQ(c.observe(edit), QString::fromUtf8(c.refused));

      Start(lettersAllowed, "abc");
      c.prepare(edit);
      PressEach(edit, keys);
      EXPECT_EQ(c.observe(edit), QString::fromUtf8(c.allowed));

      // With flag 2 the clipboard keeps what it held, whatever the key did to the text.
      Start(kFilterNoClipboard | lettersAllowed, "abc");
      c.prepare(edit);
      const QString before = QGuiApplication::clipboard()->text();
      PressEach(edit, keys);
      EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    }
  }
}

// Text that arrives other than by a plain typed key: in the count box and in a choice list's text
// part it is refused, where the filter allows its characters it is taken.
TEST_F(FilterTest, TextArrivingAnyOtherWayIsTestedLikeAPaste) {
  const bool x11Selection = QGuiApplication::clipboard()->supportsSelection();
  struct Case {
    const char* what;
    QString text;
    std::function<void(QLineEdit*, const QString&)> deliver;
    bool needsSelection;
  };
  auto typeOne = [](Qt::KeyboardModifiers modifiers) {
    return [modifiers](QLineEdit* e, const QString& text) {
      QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, text, modifiers);
    };
  };
  const Case cases[] = {
      {"typed with Ctrl+Alt (AltGr)", "-5", typeOne(Qt::ControlModifier | Qt::AltModifier), false},
      {"a typed character beyond 16 bits", QStringLiteral("😀"), typeOne(Qt::NoModifier), false},
      {"a typed private-use character", QString(QChar(0xE000)), typeOne(Qt::NoModifier), false},
      {"a typed joiner with Ctrl+Shift", QString(QChar(0x200D)), typeOne(Qt::ControlModifier | Qt::ShiftModifier),
       false},
      {"dropped", "-5", Drop, false},
      {"the selection pasted by the middle button", "-5",
       [](QLineEdit* e, const QString& text) {
         SetSelection(text);
         MiddleClick(e);
       },
       true},
      {"the selection pasted by Ctrl+Shift+Insert", "-5",
       [](QLineEdit* e, const QString& text) {
         SetSelection(text);
         Press(e, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
       },
       true},
  };
  Unit* choice = FindUnit(window, G("第二组合框"));
  for (const char* entry : {"联通", "移动", "电信"}) AddEntry(choice, G(entry));
  WriteProperty(choice, kPropInputFilter, std::int32_t{1});
  WriteProperty(choice, kPropSelection, std::int32_t{2});
  QLineEdit* choiceText = qobject_cast<QComboBox*>(choice->widget())->lineEdit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(2028, "10");
    c.deliver(edit, c.text);
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
    EXPECT_EQ(ReadText(FindUnit(window, G("编辑框")), kPropText), "10");
    choiceText->end(false);
    c.deliver(choiceText, c.text);
    EXPECT_EQ(choiceText->text(), QStringLiteral("移动"));
    EXPECT_EQ(ReadInteger(choice, kPropSelection), 2);

    if (c.needsSelection && !x11Selection) continue;  // no selection on this platform
    Start(kFilterLowerCase, "10");
    QGuiApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    c.deliver(edit, c.text);
    EXPECT_EQ(edit->text(), QStringLiteral("10") + c.text);
  }
}

// Under flag 1 nothing that arrives deletes either: an empty paste over the selection, an input
// method's replacement, an empty drop.
TEST_F(FilterTest, NothingArrivingEmptyDeletesFromAChoiceList) {
  Unit* unit = FindUnit(window, G("第二组合框"));
  for (const char* entry : {"联通", "移动", "电信"}) AddEntry(unit, G(entry));
  WriteProperty(unit, kPropInputFilter, std::int32_t{1});
  WriteProperty(unit, kPropSelection, std::int32_t{3});
  QLineEdit* text = qobject_cast<QComboBox*>(unit->widget())->lineEdit();
  text->setFocus();
  text->selectAll();
  QGuiApplication::clipboard()->clear();
  Press(text, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text->text(), QStringLiteral("电信"));
  text->end(false);
  QInputMethodEvent replace;
  replace.setCommitString(QString(), -1, 1);  // the character before the cursor, replaced by nothing
  QCoreApplication::sendEvent(text, &replace);
  EXPECT_EQ(text->text(), QStringLiteral("电信"));
  text->selectAll();
  Drop(text, QString());
  EXPECT_EQ(text->text(), QStringLiteral("电信"));
}

}  // namespace
}  // namespace platform

#include "platform/common_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/units.h"
#include "ui_test_support.h"

namespace platform {
namespace {

using testing::CatchUp;
using testing::G;
using testing::PollUntil;

using testing::AnswerNextDialog;
using testing::DialogSeen;

class CommonDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = LoadWindow(G("测试窗口"));
    dialog = FindUnit(window, G("对话框"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(folder.isValid());
    WriteProperty(dialog, kPropDialogInitialFolder, testing::G(folder.path().toUtf8().constData()));
  }
  void TearDown() override {
    if (WindowIsOpen(window)) window->widget()->close();
    CatchUp();
  }
  Window* window = nullptr;
  Unit* dialog = nullptr;
  QTemporaryDir folder;
};

TEST_F(CommonDialogTest, SaveGivesTheFullPathWithTheDefaultExtension) {
  WriteProperty(dialog, kPropDialogKind, std::int32_t{1});
  WriteProperty(dialog, kPropDialogExtension, Text("xls"));
  auto seen = std::make_shared<DialogSeen>();
  AnswerNextDialog(seen, QStringLiteral("号码"));
  const std::filesystem::path current = std::filesystem::current_path();
  EXPECT_TRUE(ShowCommonDialog(dialog));
  EXPECT_EQ(std::filesystem::current_path(), current);  // the current directory stays
  EXPECT_TRUE(seen->save);
  EXPECT_EQ(seen->folder, QDir(folder.path()).absolutePath());
  const Text path = ReadText(dialog, kPropDialogFileName);
  EXPECT_EQ(ToUtf8(path), (folder.path() + QStringLiteral("/号码.xls")).toStdString());

  // The next dialog starts with that file; cancelling it leaves the file name as it was.
  auto again = std::make_shared<DialogSeen>();
  AnswerNextDialog(again, QString());
  EXPECT_FALSE(ShowCommonDialog(dialog));
  EXPECT_EQ(again->shownName, QStringLiteral("号码.xls"));
  EXPECT_EQ(ReadText(dialog, kPropDialogFileName), path);
}

TEST_F(CommonDialogTest, ReplacingAFileIsAskedFirst) {
  const std::string existing = (folder.path() + QStringLiteral("/旧.xls")).toStdString();
  std::ofstream(existing) << "old";
  WriteProperty(dialog, kPropDialogKind, std::int32_t{1});
  auto seen = std::make_shared<DialogSeen>();
  auto asked = std::make_shared<bool>(false);
  auto over = std::make_shared<bool>(false);
  testing::AnswerReplaceQuestion(asked, over);
  AnswerNextDialog(seen, QStringLiteral("旧"));
  EXPECT_TRUE(ShowCommonDialog(dialog));
  *over = true;
  EXPECT_TRUE(*asked);
  EXPECT_EQ(ToUtf8(ReadText(dialog, kPropDialogFileName)), existing);
}

// A typed name is one name: a double quote in it is refused in the dialog, which stays open for
// another name, rather than taken as the start of a list of names.
TEST_F(CommonDialogTest, ATypedNameWithADoubleQuoteIsRefusedInTheDialog) {
  WriteProperty(dialog, kPropDialogKind, std::int32_t{1});
  WriteProperty(dialog, kPropDialogExtension, Text("xls"));
  for (const QString& typed : {QStringLiteral("引\"号"), QStringLiteral("\"引号\""), QStringLiteral("\"a\" \"b\"")}) {
    auto first = std::make_shared<DialogSeen>();
    auto second = std::make_shared<DialogSeen>();
    auto refusal = std::make_shared<QString>();
    AnswerNextDialog(first, typed);
    PollUntil([refusal, second] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return false;
      *refusal = box->text();
      box->accept();
      AnswerNextDialog(second, QStringLiteral("好"));
      return true;
    });
    EXPECT_TRUE(ShowCommonDialog(dialog)) << typed.toStdString();
    EXPECT_EQ(*refusal, QStringLiteral("文件名不能包含双引号（\"）。")) << typed.toStdString();
    EXPECT_TRUE(second->seen);
    EXPECT_EQ(ToUtf8(ReadText(dialog, kPropDialogFileName)), (folder.path() + QStringLiteral("/好.xls")).toStdString());
    WriteProperty(dialog, kPropDialogFileName, Text());
  }
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// Qt's own texts in the save dialog and in its question before a file is replaced read in Chinese,
// from Qt's translations, whatever the system's language (these tests run with LANG=C); so do the
// type names of the files listed.
TEST_F(CommonDialogTest, SaveDialogAndItsReplaceQuestionReadInChinese) {
  const std::string existing = (folder.path() + QStringLiteral("/旧.xls")).toStdString();
  std::ofstream(existing) << "old";
  std::ofstream((folder.path() + QStringLiteral("/说明")).toStdString()) << "x";
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("子目录")));
  WriteProperty(dialog, kPropDialogKind, std::int32_t{1});
  struct Seen {
    QString title, lookIn, fileName, fileType;
    QStringList buttons, kinds;
    bool asked = false;
    QString questionTitle, question;
    QStringList questionButtons;
  };
  auto seen = std::make_shared<Seen>();
  auto buttonTexts = [](const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* button : buttons) texts << button->text();
    texts.sort();
    return texts;
  };
  PollUntil([seen, buttonTexts, listed = folder.path()] {
    QPointer<QFileDialog> file = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (file == nullptr || !file->isVisible()) return false;
    // The folder is read on a thread of the dialog's: the type names are there once it is listed.
    auto* files = file->findChild<QFileSystemModel*>();
    if (files == nullptr) return false;
    QStringList kinds;
    for (const QString& name : {QStringLiteral("子目录"), QStringLiteral("旧.xls"), QStringLiteral("说明")}) {
      kinds << files->index(listed + QStringLiteral("/") + name, 2).data().toString();
    }
    if (kinds.contains(QString())) return false;
    seen->kinds = kinds;
    seen->title = file->windowTitle();
    for (auto [name, text] : {std::pair{"lookInLabel", &seen->lookIn}, std::pair{"fileNameLabel", &seen->fileName},
                              std::pair{"fileTypeLabel", &seen->fileType}}) {
      if (auto* label = file->findChild<QLabel*>(name)) *text = label->text();
    }
    if (auto* box = file->findChild<QDialogButtonBox*>("buttonBox")) seen->buttons = buttonTexts(box->buttons());
    file->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("旧"));
    QMetaObject::invokeMethod(file, "accept", Qt::QueuedConnection);
    // The question: answered No, which keeps the old file, and then the dialog is cancelled.
    PollUntil([seen, file, buttonTexts] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (question == nullptr || !question->isVisible()) return false;
      seen->asked = true;
      seen->questionTitle = question->windowTitle();
      seen->question = question->text();
      seen->questionButtons = buttonTexts(question->buttons());
      question->button(QMessageBox::No)->click();
      if (file) QMetaObject::invokeMethod(file, "reject", Qt::QueuedConnection);
      return true;
    });
    return true;
  });
  EXPECT_FALSE(ShowCommonDialog(dialog));
  auto utf8 = [](const QString& text) { return text.toStdString(); };
  EXPECT_EQ(utf8(seen->title), "另存为");
  EXPECT_EQ(utf8(seen->lookIn), "查找范围：");
  EXPECT_EQ(utf8(seen->fileName), "文件名称(&N)：");
  EXPECT_EQ(utf8(seen->fileType), "文件类型：");
  EXPECT_EQ(utf8(seen->buttons.join('|')), "保存(&S)|取消");
  EXPECT_EQ(utf8(seen->kinds.join('|')), "文件夹|XLS 文件|文件");
  ASSERT_TRUE(seen->asked);
  EXPECT_EQ(utf8(seen->questionTitle), "另存为");
  EXPECT_EQ(utf8(seen->question), "旧.xls 已存在。\n您想要替换它吗？");
  EXPECT_EQ(utf8(seen->questionButtons.join('|')), "否(&N)|是(&Y)");
  std::ifstream kept(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

TEST_F(CommonDialogTest, OpenDialogFromAWorkerWaitsForTheUser) {
  const std::string existing = (folder.path() + QStringLiteral("/in.xls")).toStdString();
  std::ofstream(existing) << "x";
  WriteProperty(dialog, kPropDialogKind, std::int32_t{0});
  auto seen = std::make_shared<DialogSeen>();
  std::atomic<int> result{-1};
  std::thread worker([&] { result = ShowCommonDialog(dialog) ? 1 : 0; });
  AnswerNextDialog(seen, QStringLiteral("in.xls"));
  while (result < 0) QCoreApplication::processEvents();
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(seen->save);
  EXPECT_EQ(ToUtf8(ReadText(dialog, kPropDialogFileName)), existing);
}

TEST_F(CommonDialogTest, OtherUnitsAreNoDialogs) {
  EXPECT_FALSE(ShowCommonDialog(FindUnit(window, G("编辑框"))));
  EXPECT_FALSE(ShowCommonDialog(nullptr));
}

}  // namespace
}  // namespace platform

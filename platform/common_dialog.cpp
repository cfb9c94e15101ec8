#include "platform/common_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include "platform/qt_text.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/units.h"

namespace platform {
namespace {

// "描述|*.xls|全部|*.*" as Qt name filters; a description without a pattern lists every file.
QStringList NameFilters(const QString& filter) {
  QStringList filters;
  const QStringList parts = filter.split('|');
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i];
    QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
    patterns.replace(';', ' ');
    if (patterns.trimmed().isEmpty()) patterns = QStringLiteral("*");
    if (description.isEmpty() && patterns == QStringLiteral("*")) continue;
    filters << QStringLiteral("%1 (%2)").arg(description, patterns);
  }
  return filters;
}

// Icons and type names from the file name alone. Qt's own provider reads the start of each file it
// lists to find its type, and a dialog opened on a folder such as /proc would wait forever on a
// file that never ends. The type names are in Chinese, as the rest of the dialog.
class PlainIconProvider : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("文件夹");
    return info.suffix().isEmpty() ? QStringLiteral("文件") : info.suffix().toUpper() + QStringLiteral(" 文件");
  }
};

// The dialog of one file. Qt's dialog reads a typed text holding double quotes as a list of
// quoted names and would take a name other than the one typed: such a name is refused here, with
// the reason, and the dialog stays open for another.
class OneFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit != nullptr && edit->text().contains(u'"')) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("文件名不能包含双引号（\"）。"));
      return;
    }
    QFileDialog::accept();
  }
};

bool Show(Unit* unit) {
  const QJsonObject& settings = unit->description().settings;
  const bool save = ReadInteger(unit, kPropDialogKind) == 1;
  QWidget* owner = WindowIsOpen(unit->window()) ? unit->window()->widget() : nullptr;
  auto* dialog = new OneFileDialog(owner);
  QPointer<QFileDialog> alive(dialog);
  dialog->setObjectName(QStringLiteral("commonDialog"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  static PlainIconProvider* const icons = new PlainIconProvider;  // window thread; lives with the process
  dialog->setIconProvider(icons);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  const bool fileMustExist = settings.value("fileMustExist").toBool(false);
  dialog->setFileMode(save || !fileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !settings.value("overwritePrompt").toBool(false));
  dialog->setOption(QFileDialog::ReadOnly, false);
  const QString title = Q(ReadText(unit, kPropDialogTitle));
  if (!title.isEmpty()) dialog->setWindowTitle(title);
  const QStringList filters = NameFilters(Q(ReadText(unit, kPropDialogFilter)));
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    const int initial = ReadInteger(unit, kPropDialogInitialFilter);
    dialog->selectNameFilter(filters.value(initial >= 0 && initial < filters.size() ? initial : 0));
  }
  QString extension = Q(ReadText(unit, kPropDialogExtension));
  while (extension.startsWith('.')) extension.remove(0, 1);
  dialog->setDefaultSuffix(extension);
  const QString folder = Q(ReadText(unit, kPropDialogInitialFolder));
  const QString fileName = Q(ReadText(unit, kPropDialogFileName));
  // A file name with a folder (the path of an earlier choice) opens that folder.
  const QFileInfo file(fileName);
  if (!fileName.isEmpty() && fileName.contains('/')) {
    dialog->setDirectory(file.absolutePath());
  } else if (!folder.isEmpty()) {
    dialog->setDirectory(folder);
  }
  if (!fileName.isEmpty()) dialog->selectFile(file.fileName());
  const bool confirmed = dialog->exec() == QDialog::Accepted && alive && !dialog->selectedFiles().isEmpty();
  if (confirmed) WriteProperty(unit, kPropDialogFileName, G(dialog->selectedFiles().first()));
  delete alive.data();
  return confirmed;
}

}  // namespace

bool ShowCommonDialog(Unit* dialog) {
  if (dialog == nullptr || dialog->kind() != UnitKind::CommonDialog || qApp == nullptr) return false;
  if (OnWindowThread()) return Show(dialog);
  bool confirmed = false;
  QMetaObject::invokeMethod(
      qApp, [&] { confirmed = Show(dialog); }, Qt::BlockingQueuedConnection);
  return confirmed;
}

}  // namespace platform

#include "app/export.h"

#include <memory>

#include "app/main_window.h"
#include "app/shared_state.h"
#include "app/workbook_template.h"
#include "app_texts.h"
#include "platform/common_dialog.h"
#include "platform/external_database.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/window.h"

namespace app {
namespace {

constexpr std::int32_t kSaveDialog = 1;
constexpr std::int32_t kInformationIcon = 64;


// A value of the connection text as it stands, or in braces when it would not read back as itself
// (a ";" in a folder name, blanks at either end, a leading "{"), so that the driver opens the file
// the user chose and no other.
platform::Text ConnectionValue(std::string_view value) {
  const bool plain = value.find(';') == std::string_view::npos &&
                     (value.empty() || (value.front() != '{' && value.front() != ' ' && value.back() != ' '));
  if (plain) return platform::Text(value);
  platform::Text braced = "{";
  for (const char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

void AppendLiteralBody(platform::Text& statement, std::string_view cell) {
  for (const char c : cell) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
}

}  // namespace

platform::Text WorkbookConnectionText(std::string_view path, std::string_view directory) {
  return "ODBC;DBQ=" + ConnectionValue(path) + ";DefaultDir=" + ConnectionValue(directory) +
         ";Driver={Microsoft Excel Driver (*.xls)};DriverId=790;FIL=excel 8.0;MaxBufferSize=2048;MaxScanRows=8;"
         "PageTimeout=5;ReadOnly=0;SafeTransactions=0;Threads=3;UID=admin;UserCommitSync=Yes;";
}

platform::Text InsertStatement(std::string_view number, std::string_view carrier, std::string_view region,
                               std::string_view phone) {
  platform::Text statement = texts::INSERT_HEAD;
  AppendLiteralBody(statement, number);
  statement += "','";
  AppendLiteralBody(statement, carrier);
  statement += "','";
  AppendLiteralBody(statement, region);
  statement += "','";
  AppendLiteralBody(statement, phone);
  statement += "')";
  return statement;
}

void OnExportClicked() { ExportToWorkbook(); }

void ExportToWorkbook() {
  if (g_generationFinished == 0) {
    platform::KitMessageBox(texts::EXPORT_REFUSED, 0, texts::TITLE_WARNING, MainWindow());
    return;
  }
  platform::Unit* dialog = MainWindowUnit(texts::UNIT_SAVE_DIALOG);
  platform::WriteProperty(dialog, platform::kPropDialogKind, kSaveDialog);
  platform::WriteProperty(dialog, platform::kPropDialogExtension, platform::Text("xls"));
  if (!platform::ShowCommonDialog(dialog)) return;
  const platform::Text path = platform::ReadText(dialog, platform::kPropDialogFileName);

  // The template waits beside the path until the driver's close puts the complete workbook in its
  // place: until then, and whenever the export ends before, a file at the path keeps its content.
  // Whether the template could be written shows when the driver opens what is at the path.
  const std::span<const std::uint8_t> workbook = WorkbookTemplate();
  const std::shared_ptr<platform::StagedFile> staged =
      platform::StageFile(path, std::string_view(reinterpret_cast<const char*>(workbook.data()), workbook.size()));

  const platform::Text directory = platform::LeftText(path, platform::FindTextFromEnd(path, "\\"));
  platform::ExternalDatabase* database = platform::DatabaseOf(MainWindowUnit(texts::UNIT_WORKBOOK));
  if (database == nullptr || !database->Open(WorkbookConnectionText(path, directory), /*readOnly=*/false,
                                             /*showDialog=*/true)) {
    return;
  }

  platform::Unit* list = MainWindowUnit(texts::UNIT_LIST);
  const std::int32_t rows = platform::RowCount(list);
  for (std::int32_t row = 1; row <= rows; ++row) {
    const platform::Text statement =
        InsertStatement(platform::CellText(list, row, 1), platform::CellText(list, row, 2),
                        platform::CellText(list, row, 3), platform::CellText(list, row, 4));
    if (!database->Execute(statement)) {
      platform::MessageBox(texts::EXPORT_FAILED, 0);
      database->Close();
      return;
    }
  }
  // The driver writes the workbook out as it closes: a file that could not be written is a failed
  // export, not a successful one.
  if (!database->Close()) {
    platform::MessageBox(texts::EXPORT_FAILED, 0);
    return;
  }
  platform::MessageBox(texts::EXPORT_DONE, kInformationIcon);
}

}  // namespace app

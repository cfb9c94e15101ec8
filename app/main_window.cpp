#include "app/main_window.h"

#include "app/random_source.h"
#include "app_texts.h"
#include "platform/external_database.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/window.h"

namespace app {
namespace {

// Input filters: 1 refuses everything typed, pasted or composed, and Delete, Backspace and Enter;
// 2028 refuses letters, double-byte and other characters, ".", the space, the right-click menu and
// paste, which leaves the digits.
constexpr std::int32_t kChoiceListFilter = 1;
constexpr std::int32_t kCountFilter = 4 + 8 + 32 + 64 + 128 + 256 + 512 + 1024;

struct Column {
  const char* title;
  std::int32_t width;
};
constexpr Column kColumns[] = {
    {texts::COLUMN_NUMBER, 80},
    {texts::COLUMN_CARRIER, 135},
    {texts::COLUMN_REGION, 200},
    {texts::COLUMN_PHONE, 140},
};


void AppendEntries(platform::Unit* comboBox, std::string_view names) {
  for (const platform::Text& name : platform::SplitText(names, ",")) platform::AddEntry(comboBox, name);
}

}  // namespace

platform::Window* MainWindow() { return platform::FindWindow(texts::MAIN_WINDOW); }

platform::Unit* MainWindowUnit(const char* name) { return platform::FindUnit(MainWindow(), name); }

void SetChoiceListsDisabled(bool disabled) {
  platform::WriteProperty(MainWindowUnit(texts::UNIT_CARRIERS), platform::kPropComboDisabled, disabled);
  platform::WriteProperty(MainWindowUnit(texts::UNIT_REGIONS), platform::kPropComboDisabled, disabled);
}

void RestrictInputs() {
  platform::WriteProperty(MainWindowUnit(texts::UNIT_REGIONS), platform::kPropInputFilter, kChoiceListFilter);
  platform::WriteProperty(MainWindowUnit(texts::UNIT_CARRIERS), platform::kPropInputFilter, kChoiceListFilter);
  platform::WriteProperty(MainWindowUnit(texts::UNIT_COUNT), platform::kPropInputFilter, kCountFilter);
}

void AddResultColumns() {
  platform::Unit* list = MainWindowUnit(texts::UNIT_LIST);
  std::int32_t position = 1;
  for (const Column& column : kColumns) platform::InsertColumn(list, position++, column.width, column.title);
}

void FillChoiceLists() {
  AppendEntries(MainWindowUnit(texts::UNIT_REGIONS), texts::REGION_NAMES);
  AppendEntries(MainWindowUnit(texts::UNIT_CARRIERS), texts::CARRIER_NAMES);
}

platform::Text NumberDatabaseConnectionText(std::string_view runDirectory) {
  const platform::Text d(runDirectory);
  return "ODBC;DBQ=" + d + "\\Data_jingjian.accdb;DefaultDir=" + d +
         ";Driver={Microsoft Access Driver (*.mdb, *.accdb)};DriverId=25;FIL=MS Access;;MaxBufferSize=2048;"
         "MaxScanRows=8;PageTimeout=5;SafeTransactions=0;Threads=3;UID=admin;UserCommitSync=Yes;";
}

void OnMainWindowCreated() {
  platform::WriteProperty(MainWindowUnit(""), platform::kPropVisible, true);
  RestrictInputs();
  AddResultColumns();
  FillChoiceLists();

  const platform::Text connection = NumberDatabaseConnectionText(platform::RunDirectory());
  platform::ExternalDatabase* database = platform::DatabaseOf(MainWindowUnit(texts::UNIT_DATABASE));
  if (database != nullptr && database->Open(connection, /*readOnly=*/false, /*showDialog=*/false)) {
    SeedRandom(platform::TickCount());
  } else {
    platform::MessageBox(texts::DATABASE_OPEN_FAILED, 0);
  }
}

}  // namespace app

// An export through the Excel driver as the tool makes one: the template written to the chosen
// file, the connection opened with the export's connection text, 65,535 inserts (the most a sheet
// takes below its title row) of four short code page 936 texts, each statement built as the export
// builds it, and the close that writes the workbook back. Real time, the file's writing included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/excel_driver.h"
#include "platform/external_database.h"
#include "platform/files.h"
#include "tests/support/new_workbook.h"

namespace {

using platform::FromUtf8;
using platform::Text;

constexpr int kRows = 65535;

// The rows of the result list: row number, carrier, region text, phone number.
std::vector<std::vector<Text>> ListRows() {
  const Text carriers[] = {FromUtf8("联通"), FromUtf8("移动"), FromUtf8("电信")};
  const char* regions[] = {"广东省广州市",
                           "北京市",
                           "上海市",
                           "四川省成都市",
                           "新疆维吾尔自治区乌鲁木齐市",
                           "浙江省杭州市",
                           "湖北省武汉市",
                           "内蒙古自治区呼和浩特市"};
  std::mt19937 random(7);
  std::vector<std::vector<Text>> rows;
  for (int i = 1; i <= kRows; ++i) {
    rows.push_back({std::to_string(i), carriers[random() % 3], FromUtf8(regions[random() % 8]),
                    std::to_string(13000000000LL + random() % 6999999999LL)});
  }
  return rows;
}

// A cell's text as the body of a string literal: each single quote twice.
void AppendQuoted(Text& statement, const Text& cell) {
  for (const char c : cell) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
}

void ExportThroughTheExcelDriver(benchmark::State& state) {
  const std::vector<Text> titles = {FromUtf8("序号"), FromUtf8("运营商"), FromUtf8("归属地"), FromUtf8("手机号码")};
  const std::string workbook = platform::testing::MakeWorkbookFile({{"Sheet1", titles}, {"Sheet2", {}}, {"Sheet3", {}}}).value();
  const std::vector<std::vector<Text>> rows = ListRows();
  std::string folder = (std::filesystem::temp_directory_path() / "excel_driver_bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp");
  const Text path = FromUtf8(folder) + "/export.xls";
  const Text connection = "ODBC;DBQ=" + path + ";DefaultDir=" + FromUtf8(folder) +
                          "/;Driver={Microsoft Excel Driver (*.xls)};DriverId=790;FIL=excel 8.0;MaxBufferSize=2048;"
                          "MaxScanRows=8;PageTimeout=5;ReadOnly=0;SafeTransactions=0;Threads=3;UID=admin;"
                          "UserCommitSync=Yes;";
  const Text head = "insert into [Sheet1$] ([" + titles[0] + "],[" + titles[1] + "],[" + titles[2] + "],[" + titles[3] +
                    "]) values ('";

  for (auto _ : state) {
    platform::WriteFile(path, workbook);
    platform::ExternalDatabase db;
    if (!db.Open(connection, false, false)) throw std::runtime_error("open");
    for (const std::vector<Text>& row : rows) {
      Text statement = head;
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) statement += "','";
        AppendQuoted(statement, row[c]);
      }
      statement += "')";
      if (!db.Execute(statement)) throw std::runtime_error("insert");
    }
    if (!db.Close()) throw std::runtime_error("close");
  }
  state.counters["rows"] = kRows;
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(std::filesystem::path(folder) / "export.xls"));
  std::filesystem::remove_all(folder);
}
BENCHMARK(ExportThroughTheExcelDriver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

}  // namespace

// Workbooks of other sheets than the template's, for the tests, the benchmarks and the fuzz
// targets: a minimal BIFF8 workbook stream of our own making, and the file of one with title rows
// written by the Excel driver's own writer. The program itself never makes a workbook: it starts
// from its template.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/codec.h"

namespace platform::testing {

// The stream of a new workbook with one empty worksheet of each name, in order. nullopt when a
// name cannot be a sheet's name (empty, longer than 31 characters, holding one of []:*?/\ or
// used twice, letter case ignored) or there is no sheet.
std::optional<std::string> NewWorkbookStream(const std::vector<std::u16string>& sheetNames);

// A sheet of a new workbook: its name and the titles of its first row (none: an empty sheet).
struct WorkbookSheet {
  Text name;
  std::vector<Text> titles;
};

// The file of a new Excel 97-2003 workbook with these worksheets, in order, the titles written by
// the same code that writes rows back. nullopt when a name or a title cannot be stored.
std::optional<std::string> MakeWorkbookFile(const std::vector<WorkbookSheet>& sheets);

}  // namespace platform::testing

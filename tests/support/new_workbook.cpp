#include "tests/support/new_workbook.h"

#include "platform/biff_records.h"
#include "platform/biff_workbook.h"
#include "platform/compound_file.h"

namespace platform::testing {

using namespace biff;
using le::Put16;
using le::Put32;
using le::Put8;
using le::Set32;

std::optional<std::string> NewWorkbookStream(const std::vector<std::u16string>& sheetNames) {
  if (sheetNames.empty()) return std::nullopt;
  const auto fold = [](std::u16string name) {
    for (char16_t& c : name) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return name;
  };
  for (std::size_t i = 0; i < sheetNames.size(); ++i) {
    const std::u16string& name = sheetNames[i];
    if (name.empty() || name.size() > 31 || name.find_first_of(u"[]:*?/\\") != std::u16string::npos)
      return std::nullopt;
    for (std::size_t j = 0; j < i; ++j) {
      if (fold(sheetNames[j]) == fold(name)) return std::nullopt;
    }
  }

  // Build 0x0DBB of 1996, no history, read by BIFF8 at the lowest.
  const auto bof = [](std::string& out, std::uint16_t substream) {
    PutRecord(out, kBof, BofBody(substream, 0x0DBB, 0x07CC, 0, 0x00000006));
  };
  const auto record16 = [](std::string& out, std::uint16_t type, std::initializer_list<std::uint16_t> words) {
    std::string body;
    for (const std::uint16_t w : words) Put16(body, w);
    PutRecord(out, type, body);
  };

  std::string globals;
  bof(globals, kGlobalsSubstream);
  record16(globals, kCodePage, {1200});  // texts in UTF-16
  record16(globals, kWindow1, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600});
  for (int i = 0; i < 4; ++i) {  // fonts 0 to 3 (there is no font 4): 10-point Arial
    std::string body;
    for (const std::uint16_t w : {200, 0, 0x7FFF, 400, 0}) Put16(body, w);
    Put32(body, 0);
    body += ShortUnicodeString(u"Arial");
    PutRecord(globals, kFont, body);
  }
  // 15 style formats (the Normal style's first), then the format of every cell: General, no
  // border, no fill, bottom aligned.
  for (int i = 0; i < 16; ++i) {
    std::string body;
    Put16(body, 0);                         // font
    Put16(body, 0);                         // number format: General
    Put16(body, i < 15 ? 0xFFF5 : 0x0001);  // locked; a style, or a cell of style 0
    Put8(body, 0x20);                       // bottom aligned
    Put8(body, 0);
    Put8(body, 0);
    Put8(body, i == 0 || i == 15 ? 0x00 : 0xF4);  // the attributes a style leaves to its cells
    Put32(body, 0);
    Put32(body, 0);
    Put16(body, 0x20C0);  // pattern colours: automatic
    PutRecord(globals, kXf, body);
  }
  record16(globals, kStyle, {0x8000, 0xFF00});  // the built-in Normal style on format 0
  std::vector<std::size_t> positionAt;
  for (const std::u16string& name : sheetNames) {
    std::string body;
    positionAt.push_back(globals.size() + 4);
    Put32(body, 0);  // filled in below
    Put8(body, 0);   // visible
    Put8(body, 0);   // worksheet
    body += ShortUnicodeString(name);
    PutRecord(globals, kBoundSheet, body);
  }
  record16(globals, kSst, {0, 0, 0, 0});
  record16(globals, kExtSst, {8});
  PutRecord(globals, kEof, {});

  std::string stream = globals;
  for (std::size_t s = 0; s < sheetNames.size(); ++s) {
    const std::size_t start = stream.size();
    Set32(stream, positionAt[s], static_cast<std::uint32_t>(start));
    bof(stream, kWorksheetSubstream);
    const std::size_t defaultWidthAt = stream.size() + 20;  // behind the INDEX
    std::string index(16, '\0');
    Set32(index, 12, static_cast<std::uint32_t>(defaultWidthAt));
    PutRecord(stream, kIndex, index);
    record16(stream, kDefColWidth, {8});
    PutRecord(stream, kDimensions, std::string(14, '\0'));
    // Grid, headings, zeros, outline symbols; the first sheet selected and shown.
    record16(stream, kWindow2, {static_cast<std::uint16_t>(s == 0 ? 0x06B6 : 0x00B6), 0, 0, 64, 0, 0, 0, 0, 0});
    PutRecord(stream, kEof, {});
  }
  return stream;
}

std::optional<std::string> MakeWorkbookFile(const std::vector<WorkbookSheet>& sheets) {
  std::vector<std::u16string> names;
  for (const WorkbookSheet& sheet : sheets) {
    std::optional<std::u16string> name = ToUtf16Exactly(sheet.name);
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
  }
  std::optional<std::string> stream = NewWorkbookStream(names);
  if (!stream) return std::nullopt;
  std::optional<BiffWorkbook> book = BiffWorkbook::Read(std::move(*stream));
  if (!book) return std::nullopt;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const std::vector<Text>& titles = sheets[s].titles;
    if (titles.empty()) continue;
    if (titles.size() > BiffWorkbook::kColumnLimit) return std::nullopt;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> cells;
    for (std::size_t c = 0; c < titles.size(); ++c) {
      std::optional<std::u16string> title = ToUtf16Exactly(titles[c]);
      if (!title || title->size() > BiffWorkbook::kMaxTextLength) return std::nullopt;
      cells.emplace_back(static_cast<std::uint8_t>(c), book->ShareText(*title));
    }
    if (!book->AppendRow(s, cells)) return std::nullopt;
  }
  return CompoundFile::WithStream(kWorkbookClass, kWorkbookStream, book->Write()).Write();
}

}  // namespace platform::testing

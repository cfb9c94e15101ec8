// The vocabulary of a BIFF8 record stream ([MS-XLS]), shared by the Excel driver's workbook and
// the template builder: the record types, the record header and the string forms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/little_endian.h"

namespace platform::biff {

// Record types.
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kCalcCount = 0x000C;
inline constexpr std::uint16_t kCalcMode = 0x000D;
inline constexpr std::uint16_t kPrecision = 0x000E;
inline constexpr std::uint16_t kRefMode = 0x000F;
inline constexpr std::uint16_t kDelta = 0x0010;
inline constexpr std::uint16_t kIteration = 0x0011;
inline constexpr std::uint16_t kProtect = 0x0012;
inline constexpr std::uint16_t kPassword = 0x0013;
inline constexpr std::uint16_t kHeader = 0x0014;
inline constexpr std::uint16_t kFooter = 0x0015;
inline constexpr std::uint16_t kWindowProtect = 0x0019;
inline constexpr std::uint16_t kNote = 0x001C;
inline constexpr std::uint16_t kSelection = 0x001D;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kLeftMargin = 0x0026;
inline constexpr std::uint16_t kRightMargin = 0x0027;
inline constexpr std::uint16_t kTopMargin = 0x0028;
inline constexpr std::uint16_t kBottomMargin = 0x0029;
inline constexpr std::uint16_t kPrintHeaders = 0x002A;
inline constexpr std::uint16_t kPrintGridlines = 0x002B;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kBackup = 0x0040;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
inline constexpr std::uint16_t kWriteAccess = 0x005C;
inline constexpr std::uint16_t kObj = 0x005D;
inline constexpr std::uint16_t kUncalced = 0x005E;
inline constexpr std::uint16_t kSaveRecalc = 0x005F;
inline constexpr std::uint16_t kGuts = 0x0080;
inline constexpr std::uint16_t kWsBool = 0x0081;
inline constexpr std::uint16_t kGridSet = 0x0082;
inline constexpr std::uint16_t kHCenter = 0x0083;
inline constexpr std::uint16_t kVCenter = 0x0084;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kCountry = 0x008C;
inline constexpr std::uint16_t kHideObj = 0x008D;
inline constexpr std::uint16_t kStandardWidth = 0x0099;
inline constexpr std::uint16_t kFnGroupCount = 0x009C;
inline constexpr std::uint16_t kSetup = 0x00A1;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kMms = 0x00C1;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kDbCell = 0x00D7;
inline constexpr std::uint16_t kBookBool = 0x00DA;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kInterfaceHdr = 0x00E1;
inline constexpr std::uint16_t kInterfaceEnd = 0x00E2;
inline constexpr std::uint16_t kMsoDrawing = 0x00EC;
inline constexpr std::uint16_t kPhoneticInfo = 0x00EF;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kTabId = 0x013D;
inline constexpr std::uint16_t kUsesElfs = 0x0160;
inline constexpr std::uint16_t kDsf = 0x0161;
inline constexpr std::uint16_t kProt4Rev = 0x01AF;
inline constexpr std::uint16_t kTxo = 0x01B6;
inline constexpr std::uint16_t kRefreshAll = 0x01B7;
inline constexpr std::uint16_t kCodeName = 0x01BA;
inline constexpr std::uint16_t kProt4RevPass = 0x01BC;
inline constexpr std::uint16_t kExcel9File = 0x01C0;
inline constexpr std::uint16_t kRecalcId = 0x01C1;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kIndex = 0x020B;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kDefaultRowHeight = 0x0225;
inline constexpr std::uint16_t kTable = 0x0236;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kStyle = 0x0293;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kSheetExt = 0x0862;
inline constexpr std::uint16_t kBookExt = 0x0863;
inline constexpr std::uint16_t kFeatHdr = 0x0867;
inline constexpr std::uint16_t kXfCrc = 0x087C;
inline constexpr std::uint16_t kXfExt = 0x087D;
inline constexpr std::uint16_t kPlv = 0x088B;
inline constexpr std::uint16_t kCompat12 = 0x088C;
inline constexpr std::uint16_t kTableStyles = 0x088E;
inline constexpr std::uint16_t kStyleExt = 0x0892;
inline constexpr std::uint16_t kTheme = 0x0896;
inline constexpr std::uint16_t kGuidTypeLib = 0x0897;
inline constexpr std::uint16_t kMtrSettings = 0x089A;
inline constexpr std::uint16_t kCompressPictures = 0x089B;
inline constexpr std::uint16_t kHeaderFooter = 0x089C;
inline constexpr std::uint16_t kForceFullCalc = 0x08A3;

// The version a BOF record names, and the kinds of substream it opens.
inline constexpr std::uint16_t kBiff8 = 0x0600;
inline constexpr std::uint16_t kGlobalsSubstream = 0x0005;
inline constexpr std::uint16_t kWorksheetSubstream = 0x0010;

// The longest record body; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxBody = 8224;

// A record: its type, the length of its body, the body (at most kMaxBody bytes).
inline void PutRecord(std::string& out, std::uint16_t type, std::string_view body) {
  le::Put16(out, type);
  le::Put16(out, static_cast<std::uint16_t>(body.size()));
  out.append(body);
}

// The body of a BIFF8 BOF record opening a substream of that kind, as written by the application
// build and year named, with its file history flags and the lowest version that has read it.
inline std::string BofBody(std::uint16_t substream, std::uint16_t build, std::uint16_t year, std::uint32_t history,
                           std::uint32_t lowestVersion) {
  std::string body;
  le::Put16(body, kBiff8);
  le::Put16(body, substream);
  le::Put16(body, build);
  le::Put16(body, year);
  le::Put32(body, history);
  le::Put32(body, lowestVersion);
  return body;
}

// Whether every character of a text fits in one byte: stored so, a string takes one byte a
// character, else two.
inline bool FitsInByte(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

// The option byte and the characters of a string, in one byte each when every one fits.
inline std::string StringCharacters(std::u16string_view text) {
  const bool oneByte = FitsInByte(text);
  std::string out(1, oneByte ? '\0' : '\1');
  for (const char16_t c : text) oneByte ? le::Put8(out, static_cast<std::uint8_t>(c)) : le::Put16(out, c);
  return out;
}

// XLUnicodeString: a 16-bit count of characters, then the option byte and the characters.
inline std::string UnicodeString(std::u16string_view text) {
  std::string out;
  le::Put16(out, static_cast<std::uint16_t>(text.size()));
  return out + StringCharacters(text);
}

// ShortXLUnicodeString (a sheet's or a font's name): the same with an 8-bit count.
inline std::string ShortUnicodeString(std::u16string_view text) {
  std::string out;
  le::Put8(out, static_cast<std::uint8_t>(text.size()));
  return out + StringCharacters(text);
}

}  // namespace platform::biff

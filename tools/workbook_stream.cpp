#include "tools/workbook_stream.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "platform/biff_records.h"
#include "platform/little_endian.h"

namespace xls_template {

namespace {

using namespace platform::biff;
using platform::le::Put16;
using platform::le::Put32;
using platform::le::Put64;
using platform::le::Put8;
using platform::le::PutDouble;
using platform::le::Set32;
using platform::le::Utf16Bytes;

constexpr std::uint16_t kBuild = 12902;
constexpr std::uint16_t kYear = 1997;
constexpr std::uint32_t kHistoryFlags = 0x000180C9;
constexpr std::uint32_t kLowestVersion = 0x00000606;
constexpr std::uint16_t kRowHeight = 285;  // twips
constexpr std::uint16_t kPhoneticFont = 23;
constexpr std::uint16_t kPhoneticSettings = 0x0037;
constexpr std::uint16_t kTitleXf = 15;
constexpr int kSheets = 3;

// ---- strings

// LPWideString: 16-bit count, UTF-16 characters.
std::string WideString(std::u16string_view text) {
  std::string out;
  Put16(out, static_cast<std::uint16_t>(text.size()));
  return out + Utf16Bytes(text);
}

// The header of a future record: its type, no flags, eight reserved bytes.
std::string FrtHeader(std::uint16_t type) {
  std::string out;
  Put16(out, type);
  Put16(out, 0);
  Put64(out, 0);
  return out;
}

std::string U16(std::uint16_t v) {
  std::string out;
  Put16(out, v);
  return out;
}

std::string U32(std::uint32_t v) {
  std::string out;
  Put32(out, v);
  return out;
}

std::string Double(double v) {
  std::string out;
  PutDouble(out, v);
  return out;
}

// ---- the stream and its records

class Biff {
 public:
  // Appends a record; gives the stream position of its header.
  std::size_t Add(std::uint16_t type, std::string_view body) {
    if (body.size() > kMaxBody) throw std::logic_error("a record body of more than 8224 bytes");
    const std::size_t at = bytes_.size();
    PutRecord(bytes_, type, body);
    return at;
  }
  std::size_t Position() const { return bytes_.size(); }
  // Overwrites four bytes of the body of the record at a header position.
  void Patch32(std::size_t record, std::size_t offset, std::uint32_t v) { Set32(bytes_, record + 4 + offset, v); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string Bof(std::uint16_t substream) { return BofBody(substream, kBuild, kYear, kHistoryFlags, kLowestVersion); }

// ---- fonts

struct Font {
  std::uint16_t height;  // twentieths of a point
  bool bold;
  bool italic;
  std::uint16_t colour;  // palette index; 32767 automatic
};

constexpr std::uint16_t kAuto = 32767;

// The fonts in their order; the missing index 4 is not counted, so these are 0-3 and 5-23.
constexpr std::array<Font, 23> kFonts = {{
    {240, false, false, kAuto},  // 0: the workbook's default
    {240, false, false, kAuto}, {240, false, false, kAuto},
    {240, false, false, kAuto}, {240, false, false, kAuto},  // 5
    {360, true, false, 56},                                  // 6: 标题
    {300, true, false, 56},                                  // 7: 标题 1
    {260, true, false, 56},                                  // 8: 标题 2
    {220, true, false, 56},                                  // 9: 标题 3 and 4
    {220, false, false, 17},                                 // 10: 好
    {220, false, false, 20},                                 // 11: 差
    {220, false, false, 60},                                 // 12: 适中
    {220, false, false, 62},                                 // 13: 输入
    {220, true, false, 63},                                  // 14: 输出
    {220, true, false, 52},                                  // 15: 计算
    {220, false, false, 52},                                 // 16: 链接单元格
    {220, true, false, 9},                                   // 17: 检查单元格
    {220, false, false, 10},                                 // 18: 警告文本
    {220, false, true, 23},                                  // 19: 解释性文本
    {220, true, false, 8},                                   // 20: 汇总
    {220, false, false, 9},                                  // 21: light text on the accent colours
    {220, false, false, 8},                                  // 22: dark text on their tints
    {180, false, false, kAuto},                              // 23: the phonetic settings
}};

std::string FontRecord(const Font& font) {
  std::string out;
  Put16(out, font.height);
  // Bit 0 repeats the weight for readers of older versions; bit 1 is italic.
  Put16(out, static_cast<std::uint16_t>((font.bold ? 0x0001 : 0) | (font.italic ? 0x0002 : 0)));
  Put16(out, font.colour);
  Put16(out, font.bold ? 700 : 400);
  Put16(out, 0);   // no escapement
  Put8(out, 0);    // no underline
  Put8(out, 0);    // family
  Put8(out, 134);  // character set: GB2312
  Put8(out, 0);
  return out + ShortUnicodeString(u"宋体");
}

// ---- number formats of the simplified Chinese locale

struct NumberFormat {
  std::uint16_t index;
  std::u16string_view code;
};

constexpr std::array<NumberFormat, 12> kFormats = {{
    {5, u"\"¥\"#,##0;\"¥\"\\-#,##0"},
    {6, u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0"},
    {7, u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00"},
    {8, u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00"},
    {42, u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ "},
    {41, u"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ "},
    {44, u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ "},
    {43, u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
    {23, u"\\$#,##0_);\\(\\$#,##0\\)"},
    {24, u"\\$#,##0_);[Red]\\(\\$#,##0\\)"},
    {25, u"\\$#,##0.00_);\\(\\$#,##0.00\\)"},
    {26, u"\\$#,##0.00_);[Red]\\(\\$#,##0.00\\)"},
}};

// ---- cell styles

// A colour of the newer formatting records: from the theme (with a tint) or given as RGB.
struct Colour {
  bool theme;
  std::uint32_t value;  // theme index, or 0xRRGGBB
  std::int16_t tint = 0;
};

// Theme indices.
constexpr std::uint32_t kLight1 = 0;
constexpr std::uint32_t kDark1 = 1;
constexpr std::uint32_t kDark2 = 3;
constexpr std::uint32_t kAccent1 = 4;

constexpr Colour Theme(std::uint32_t index, std::int16_t tint = 0) { return {true, index, tint}; }
constexpr Colour Rgb(std::uint32_t rgb) { return {false, rgb, 0}; }

// A border edge: its line style (0 none, 1 thin, 2 medium, 5 thick, 6 double) and colour.
struct Edge {
  std::uint8_t style = 0;
  std::uint8_t icv = 0;
  Colour colour{false, 0};
};

enum EdgeIndex { kLeft, kRight, kTop, kBottom };

struct Style {
  std::u16string_view name;
  std::uint8_t builtIn;   // the built-in style's number
  std::uint8_t category;  // 1 good, bad and neutral; 2 data and model; 3 titles and headings; 4 themed; 5 number format
  std::uint16_t font;     // BIFF font index
  std::uint16_t format;   // number format index
  bool includesFont;      // the style sets the font (and the text colour)
  Colour text;
  std::uint8_t fillIcv = 0;  // 0: no fill
  Colour fill{false, 0};
  std::array<Edge, 4> edges{};
};

constexpr std::uint16_t kNoFormat = 0;

// Tints of the accent colours, in 1/32767.
constexpr std::int16_t kTint80 = 26213;
constexpr std::int16_t kTint60 = 19660;
constexpr std::int16_t kTint40 = 13107;
constexpr std::int16_t kTint50 = 16383;

Edge Line(std::uint8_t style, std::uint8_t icv, Colour colour) { return {style, icv, colour}; }

std::array<Edge, 4> Box(std::uint8_t style, std::uint8_t icv, Colour colour) {
  const Edge e = Line(style, icv, colour);
  return {e, e, e, e};
}

std::array<Edge, 4> Bottom(std::uint8_t style, std::uint8_t icv, Colour colour) {
  std::array<Edge, 4> edges{};
  edges[kBottom] = Line(style, icv, colour);
  return edges;
}

// The six styles that BIFF itself knows, in XF order 0 and 16 to 20.
std::vector<Style> BuiltInStyles() {
  return {
      {u"常规", 0, 1, 0, kNoFormat, true, Theme(kDark1)},  {u"千位分隔", 3, 5, 1, 43, false, Theme(kDark1)},
      {u"千位分隔[0]", 6, 5, 1, 41, false, Theme(kDark1)}, {u"货币", 4, 5, 1, 44, false, Theme(kDark1)},
      {u"货币[0]", 7, 5, 1, 42, false, Theme(kDark1)},     {u"百分比", 5, 5, 1, 9, false, Theme(kDark1)},
  };
}

// The 41 styles stored under their names, in XF order from 21.
std::vector<Style> NamedStyles() {
  std::vector<Style> styles = {
      {u"好", 26, 1, 10, kNoFormat, true, Rgb(0x006100), 42, Rgb(0xC6EFCE)},
      {u"差", 27, 1, 11, kNoFormat, true, Rgb(0x9C0006), 45, Rgb(0xFFC7CE)},
      {u"适中", 28, 1, 12, kNoFormat, true, Rgb(0x9C6500), 43, Rgb(0xFFEB9C)},
      {u"标题", 15, 3, 6, kNoFormat, true, Theme(kDark2)},
      {u"标题 1", 16, 3, 7, kNoFormat, true, Theme(kDark2), 0, {}, Bottom(5, 62, Theme(kAccent1))},
      {u"标题 2", 17, 3, 8, kNoFormat, true, Theme(kDark2), 0, {}, Bottom(5, 22, Theme(kAccent1, kTint50))},
      {u"标题 3", 18, 3, 9, kNoFormat, true, Theme(kDark2), 0, {}, Bottom(2, 22, Theme(kAccent1, kTint40))},
      {u"标题 4", 19, 3, 9, kNoFormat, true, Theme(kDark2)},
      {u"汇总", 25, 3, 20, kNoFormat, true, Theme(kDark1)},
      {u"计算", 22, 2, 15, kNoFormat, true, Rgb(0xFA7D00), 22, Rgb(0xF2F2F2), Box(1, 23, Rgb(0x7F7F7F))},
      {u"检查单元格", 23, 2, 17, kNoFormat, true, Theme(kLight1), 55, Rgb(0xA5A5A5), Box(6, 63, Rgb(0x3F3F3F))},
      {u"解释性文本", 53, 2, 19, kNoFormat, true, Rgb(0x7F7F7F)},
      {u"警告文本", 11, 2, 18, kNoFormat, true, Rgb(0xFF0000)},
      {u"链接单元格", 24, 2, 16, kNoFormat, true, Rgb(0xFA7D00), 0, {}, Bottom(6, 52, Rgb(0xFF8001))},
      {u"输出", 21, 2, 14, kNoFormat, true, Rgb(0x3F3F3F), 22, Rgb(0xF2F2F2), Box(1, 63, Rgb(0x3F3F3F))},
      {u"输入", 20, 2, 13, kNoFormat, true, Rgb(0x3F3F76), 47, Rgb(0xFFCC99), Box(1, 23, Rgb(0x7F7F7F))},
      {u"注释", 10, 2, 0, kNoFormat, false, Theme(kDark1), 26, Rgb(0xFFFFCC), Box(1, 22, Rgb(0xB2B2B2))},
  };
  std::array<Edge, 4>& total = styles[8].edges;
  total[kTop] = Line(1, 62, Theme(kAccent1));
  total[kBottom] = Line(6, 62, Theme(kAccent1));

  static constexpr std::u16string_view kAccentNames[6] = {u"强调文字颜色 1", u"强调文字颜色 2", u"强调文字颜色 3",
                                                          u"强调文字颜色 4", u"强调文字颜色 5", u"强调文字颜色 6"};
  static constexpr std::u16string_view kTintNames[3][6] = {
      {u"20% - 强调文字颜色 1", u"20% - 强调文字颜色 2", u"20% - 强调文字颜色 3", u"20% - 强调文字颜色 4",
       u"20% - 强调文字颜色 5", u"20% - 强调文字颜色 6"},
      {u"40% - 强调文字颜色 1", u"40% - 强调文字颜色 2", u"40% - 强调文字颜色 3", u"40% - 强调文字颜色 4",
       u"40% - 强调文字颜色 5", u"40% - 强调文字颜色 6"},
      {u"60% - 强调文字颜色 1", u"60% - 强调文字颜色 2", u"60% - 强调文字颜色 3", u"60% - 强调文字颜色 4",
       u"60% - 强调文字颜色 5", u"60% - 强调文字颜色 6"},
  };
  // Palette stand-ins for readers without themes: the accents, then their 20%, 40% and 60% tints.
  static constexpr std::uint8_t kIcv[4][6] = {
      {30, 53, 50, 54, 49, 52}, {31, 45, 42, 31, 41, 47}, {44, 29, 42, 46, 27, 47}, {48, 29, 50, 46, 49, 51}};
  static constexpr std::int16_t kTints[3] = {kTint80, kTint60, kTint40};
  for (int a = 0; a < 6; ++a) {
    styles.push_back({kAccentNames[a], static_cast<std::uint8_t>(29 + 4 * a), 4, 21, kNoFormat, true, Theme(kLight1),
                      kIcv[0][a], Theme(kAccent1 + a)});
  }
  for (int t = 0; t < 3; ++t) {
    for (int a = 0; a < 6; ++a) {
      const bool dark = t < 2;  // text on the 20% and 40% tints is dark, on the 60% tint light
      styles.push_back({kTintNames[t][a], static_cast<std::uint8_t>(30 + t + 4 * a), 4,
                        static_cast<std::uint16_t>(dark ? 22 : 21), kNoFormat, true, Theme(dark ? kDark1 : kLight1),
                        kIcv[t + 1][a], Theme(kAccent1 + a, kTints[t])});
    }
  }
  return styles;
}

// ---- XF records

constexpr std::uint8_t kCentre = 1;  // vertical alignment

struct Xf {
  std::uint16_t font = 0;
  std::uint16_t format = 0;
  bool style = true;
  std::uint16_t parent = 0xFFF;
  std::uint8_t excluded = 0;  // for a style XF, the fAtr bits of what the style leaves out
  std::uint8_t fillIcv = 0;
  std::array<Edge, 4> edges{};
  bool extended = false;
};

// fAtr bits, as the high bits of the byte after the indentation byte.
constexpr std::uint8_t kAtrNum = 0x04;
constexpr std::uint8_t kAtrFont = 0x08;
constexpr std::uint8_t kAtrAlign = 0x10;
constexpr std::uint8_t kAtrBorder = 0x20;
constexpr std::uint8_t kAtrPattern = 0x40;
constexpr std::uint8_t kAtrProtect = 0x80;
constexpr std::uint8_t kAtrAll = kAtrNum | kAtrFont | kAtrAlign | kAtrBorder | kAtrPattern | kAtrProtect;

std::string XfRecord(const Xf& xf) {
  std::string out;
  Put16(out, xf.font);
  Put16(out, xf.format);
  Put16(out, static_cast<std::uint16_t>(0x0001 | (xf.style ? 0x0004 : 0) | (xf.parent << 4)));  // locked
  Put8(out, kCentre << 4);
  Put8(out, 0);  // no rotation
  Put8(out, 0);  // no indentation
  Put8(out, xf.excluded);
  const auto& e = xf.edges;
  Put32(out, static_cast<std::uint32_t>(e[kLeft].style | (e[kRight].style << 4) | (e[kTop].style << 8) |
                                        (e[kBottom].style << 12) | (e[kLeft].icv << 16) | (e[kRight].icv << 23)));
  const std::uint32_t pattern = xf.fillIcv ? 1 : 0;
  Put32(out, static_cast<std::uint32_t>(e[kTop].icv | (e[kBottom].icv << 7) | ((xf.extended ? 1u : 0u) << 25) |
                                        (pattern << 26)));
  const std::uint16_t fore = xf.fillIcv ? xf.fillIcv : 64;
  Put16(out, static_cast<std::uint16_t>(fore | (65 << 7)));
  return out;
}

Xf StyleXf(const Style& s) {
  Xf xf;
  xf.font = s.font;
  xf.format = s.format;
  xf.fillIcv = s.fillIcv;
  xf.edges = s.edges;
  bool bordered = false;
  for (const Edge& e : s.edges) bordered = bordered || e.style != 0;
  xf.excluded = kAtrAlign | kAtrProtect;
  if (s.format == kNoFormat) xf.excluded |= kAtrNum;
  if (!s.includesFont) xf.excluded |= kAtrFont;
  if (!bordered) xf.excluded |= kAtrBorder;
  if (!s.fillIcv) xf.excluded |= kAtrPattern;
  return xf;
}

// ---- the newer formatting records

// FullColorExt: type (2 RGB, 3 theme), tint, value, eight unused bytes.
std::string FullColour(const Colour& c) {
  std::string out;
  Put16(out, c.theme ? 3 : 2);
  Put16(out, static_cast<std::uint16_t>(c.tint));
  if (c.theme) {
    Put32(out, c.value);
  } else {
    Put8(out, static_cast<std::uint8_t>(c.value >> 16));
    Put8(out, static_cast<std::uint8_t>(c.value >> 8));
    Put8(out, static_cast<std::uint8_t>(c.value));
    Put8(out, 0xFF);
  }
  Put64(out, 0);
  return out;
}

// XFPropColor: valid-RGBA flag and type, theme index, tint, RGBA.
std::string PropColour(const Colour& c) {
  std::string out;
  Put8(out, static_cast<std::uint8_t>(c.theme ? (3 << 1) : ((2 << 1) | 1)));
  Put8(out, static_cast<std::uint8_t>(c.theme ? c.value : 0));
  Put16(out, static_cast<std::uint16_t>(c.tint));
  if (c.theme) {
    Put32(out, 0);
  } else {
    Put8(out, static_cast<std::uint8_t>(c.value >> 16));
    Put8(out, static_cast<std::uint8_t>(c.value >> 8));
    Put8(out, static_cast<std::uint8_t>(c.value));
    Put8(out, 0xFF);
  }
  return out;
}

// One typed property (ExtProp or XFProp): type, size including these four bytes, data.
void Property(std::string& out, std::uint16_t type, std::string_view data) {
  Put16(out, type);
  Put16(out, static_cast<std::uint16_t>(4 + data.size()));
  out.append(data);
}

std::string XfExtRecord(std::uint16_t xfIndex, const Style& s) {
  std::string props;
  int count = 0;
  auto add = [&](std::uint16_t type, std::string_view data) {
    Property(props, type, data);
    ++count;
  };
  if (s.fillIcv) add(0x0004, FullColour(s.fill));
  static constexpr std::uint16_t kEdgeTypes[4] = {0x0009, 0x000A, 0x0007, 0x0008};  // left, right, top, bottom
  for (int e = 0; e < 4; ++e) {
    if (s.edges[e].style) add(kEdgeTypes[e], FullColour(s.edges[e].colour));
  }
  if (s.includesFont) add(0x000D, FullColour(s.text));
  std::string out = FrtHeader(kXfExt);
  Put16(out, 0);
  Put16(out, xfIndex);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(count));
  return out + props;
}

std::string StyleRecord(std::uint16_t xfIndex, const Style& s, bool builtIn) {
  std::string out;
  if (builtIn) {
    Put16(out, static_cast<std::uint16_t>(xfIndex | 0x8000));
    Put8(out, s.builtIn);
    Put8(out, 0xFF);
    return out;
  }
  Put16(out, xfIndex);
  return out + UnicodeString(s.name);
}

std::string StyleExtRecord(const Style& s, bool builtIn) {
  std::string props;
  int count = 0;
  auto add = [&](std::uint16_t type, std::string_view data) {
    Property(props, type, data);
    ++count;
  };
  if (s.fillIcv) {
    add(0x0000, std::string(1, '\x01'));  // solid
    add(0x0001, PropColour(s.fill));
  }
  static constexpr std::uint16_t kEdgeTypes[4] = {0x0008, 0x0009, 0x0006, 0x0007};  // left, right, top, bottom
  for (int e = 0; e < 4; ++e) {
    if (!s.edges[e].style) continue;
    add(kEdgeTypes[e], PropColour(s.edges[e].colour) + U16(s.edges[e].style));
  }
  if (s.includesFont) {
    const Font& font = kFonts[s.font < 4 ? s.font : s.font - 1];
    add(0x0005, PropColour(s.text));
    add(0x0024, U32(font.height));
    if (font.bold) add(0x0019, U16(700));
    if (font.italic) add(0x001C, std::string(1, '\x01'));
  }
  std::string out = FrtHeader(kStyleExt);
  Put8(out, builtIn ? 1 : 0);
  Put8(out, s.category);
  Put8(out, s.builtIn);
  Put8(out, 0xFF);
  out += WideString(s.name);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(count));
  return out + props;
}

// ---- the globals substream

struct Globals {
  std::array<std::size_t, kSheets> boundSheets{};  // record positions, to point at the sheets
};

std::string WriteAccess(const std::string& name) {
  std::string out;
  Put16(out, static_cast<std::uint16_t>(name.size()));
  Put8(out, 0);
  out += name;
  if (out.size() > 112) throw std::invalid_argument("the account name is too long");
  out.resize(112, ' ');
  return out;
}

std::string Window1() {
  std::string out;
  Put16(out, 0);  // position
  Put16(out, 0);
  Put16(out, 16245);  // size in twips
  Put16(out, 6615);
  Put16(out, 0x0038);  // both scroll bars and the sheet tabs
  Put16(out, 0);       // active sheet
  Put16(out, 0);       // first visible tab
  Put16(out, 1);       // selected sheets
  Put16(out, 600);     // tab ratio
  return out;
}

std::string TableStyles() {
  const std::u16string_view table = u"TableStyleMedium2";
  const std::u16string_view pivot = u"PivotStyleLight16";
  std::string out = FrtHeader(kTableStyles);
  Put32(out, 144);
  Put16(out, static_cast<std::uint16_t>(table.size()));
  Put16(out, static_cast<std::uint16_t>(pivot.size()));
  return out + Utf16Bytes(table) + Utf16Bytes(pivot);
}

// SST strings: 16-bit characters with a phonetic block naming the phonetic font and no text.
std::string SstString(std::u16string_view text) {
  std::string phonetic;
  Put16(phonetic, 1);   // reserved
  Put16(phonetic, 10);  // the size of what follows
  Put16(phonetic, kPhoneticFont);
  Put16(phonetic, kPhoneticSettings);
  Put16(phonetic, 0);  // runs
  Put16(phonetic, 0);  // characters
  Put16(phonetic, 0);  // the empty phonetic text
  std::string out;
  Put16(out, static_cast<std::uint16_t>(text.size()));
  Put8(out, 0x01 | 0x04);  // 16-bit characters, phonetic block
  Put32(out, static_cast<std::uint32_t>(phonetic.size()));
  return out + Utf16Bytes(text) + phonetic;
}

Globals WriteGlobals(Biff& biff, const WorkbookSettings& settings) {
  Globals g;
  biff.Add(kBof, Bof(kGlobalsSubstream));
  biff.Add(kInterfaceHdr, U16(1200));
  biff.Add(kMms, U16(0));
  biff.Add(kInterfaceEnd, "");
  biff.Add(kWriteAccess, WriteAccess(settings.userName));
  biff.Add(kCodePage, U16(1200));
  biff.Add(kDsf, U16(0));
  biff.Add(kExcel9File, "");
  biff.Add(kTabId, U16(1) + U16(2) + U16(3));
  biff.Add(kCodeName, UnicodeString(u"ThisWorkbook"));
  biff.Add(kFnGroupCount, U16(17));
  for (std::uint16_t type : {kWindowProtect, kProtect, kPassword, kProt4Rev, kProt4RevPass}) biff.Add(type, U16(0));
  biff.Add(kWindow1, Window1());
  biff.Add(kBackup, U16(0));
  biff.Add(kHideObj, U16(0));
  biff.Add(kDateMode, U16(0));
  biff.Add(kPrecision, U16(1));
  biff.Add(kRefreshAll, U16(0));
  biff.Add(kBookBool, U16(0));
  for (const Font& font : kFonts) biff.Add(kFont, FontRecord(font));
  for (const NumberFormat& f : kFormats) biff.Add(kFormat, U16(f.index) + UnicodeString(f.code));

  // XFs: 0 Normal, 1 to 14 the outline styles' placeholders, 15 the one cell XF, 16 to 20 the
  // number styles, 21 to 61 the named styles.
  const std::vector<Style> builtIn = BuiltInStyles();
  const std::vector<Style> named = NamedStyles();
  std::vector<Xf> xfs;
  xfs.push_back(StyleXf(builtIn[0]));
  for (int i = 1; i <= 14; ++i) {
    Xf xf = xfs[0];
    xf.font = i <= 2 ? 1 : i <= 4 ? 2 : 0;
    xf.excluded = kAtrAll & ~kAtrFont;
    xfs.push_back(xf);
  }
  Xf cell;
  cell.style = false;
  cell.parent = 0;
  xfs.push_back(cell);
  for (std::size_t i = 1; i < builtIn.size(); ++i) xfs.push_back(StyleXf(builtIn[i]));
  const std::uint16_t firstNamed = static_cast<std::uint16_t>(xfs.size());
  for (const Style& s : named) {
    Xf xf = StyleXf(s);
    xf.extended = true;
    xfs.push_back(xf);
  }
  std::string xfBytes;
  for (const Xf& xf : xfs) {
    const std::string body = XfRecord(xf);
    xfBytes += body;
    biff.Add(kXf, body);
  }
  biff.Add(kXfCrc, FrtHeader(kXfCrc) + U16(0) + U16(static_cast<std::uint16_t>(xfs.size())) + U32(XfChecksum(xfBytes)));
  for (std::size_t i = 0; i < named.size(); ++i) {
    biff.Add(kXfExt, XfExtRecord(static_cast<std::uint16_t>(firstNamed + i), named[i]));
  }

  static constexpr std::uint16_t kBuiltInXf[6] = {0, 16, 17, 18, 19, 20};
  for (std::size_t i = 0; i < builtIn.size(); ++i) {
    biff.Add(kStyle, StyleRecord(kBuiltInXf[i], builtIn[i], true));
    biff.Add(kStyleExt, StyleExtRecord(builtIn[i], true));
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    biff.Add(kStyle, StyleRecord(static_cast<std::uint16_t>(firstNamed + i), named[i], false));
    biff.Add(kStyleExt, StyleExtRecord(named[i], false));
  }
  biff.Add(kTableStyles, TableStyles());
  biff.Add(kUsesElfs, U16(0));

  for (int s = 0; s < kSheets; ++s) {
    const std::u16string name = u"Sheet" + std::u16string(1, static_cast<char16_t>(u'1' + s));
    g.boundSheets[s] = biff.Add(kBoundSheet, U32(0) + std::string(2, '\0') + ShortUnicodeString(name));
  }
  biff.Add(kMtrSettings, FrtHeader(kMtrSettings) + U32(1) + U32(0) + U32(0));
  biff.Add(kForceFullCalc, FrtHeader(kForceFullCalc) + U32(0));
  biff.Add(kCountry, U16(86) + U16(86));
  biff.Add(kRecalcId, U16(kRecalcId) + U16(0) + U32(152511));

  std::string sst =
      U32(static_cast<std::uint32_t>(settings.titles.size())) + U32(static_cast<std::uint32_t>(settings.titles.size()));
  for (const std::u16string& title : settings.titles) sst += SstString(title);
  const std::size_t sstAt = biff.Add(kSst, sst);
  // One bucket of up to eight strings: the stream position of its first string and that
  // string's offset inside the record.
  biff.Add(kExtSst, U16(8) + U32(static_cast<std::uint32_t>(sstAt + 12)) + U16(12) + U16(0));

  biff.Add(kBookExt, FrtHeader(kBookExt) + U32(22) + U32(0) + std::string(1, '\x02') + std::string(1, '\0'));
  biff.Add(kTheme, FrtHeader(kTheme) + U32(124226));
  biff.Add(kCompressPictures, FrtHeader(kCompressPictures) + U32(1));
  biff.Add(kCompat12, FrtHeader(kCompat12) + U32(0));
  std::string guid = FrtHeader(kGuidTypeLib);
  guid.append(reinterpret_cast<const char*>(settings.typeLibrary.data()), settings.typeLibrary.size());
  biff.Add(kGuidTypeLib, guid);
  biff.Add(kEof, "");
  return g;
}

// ---- a worksheet substream

std::string Setup() {
  std::string out;
  Put16(out, 9);       // A4
  Put16(out, 100);     // scale
  Put16(out, 1);       // first page number
  Put16(out, 1);       // fit to one page wide
  Put16(out, 1);       // and one page tall
  Put16(out, 0x0002);  // portrait
  Put16(out, 600);     // resolution
  Put16(out, 600);
  PutDouble(out, 0.5111);  // header margin
  PutDouble(out, 0.5111);  // footer margin
  Put16(out, 1);           // copies
  return out;
}

std::string HeaderFooter() {
  std::string out = FrtHeader(kHeaderFooter);
  out.append(16, '\0');  // the sheet's own settings, no custom view
  Put16(out, 0x000C);    // scaled with the document, aligned with the margins
  for (int i = 0; i < 4; ++i) Put16(out, 0);
  return out;
}

std::string Selection(std::uint16_t column) {
  std::string out;
  Put8(out, 3);  // the only pane
  Put16(out, 0);
  Put16(out, column);
  Put16(out, 0);  // the active range
  Put16(out, 1);  // one range
  Put16(out, 0);
  Put16(out, 0);
  Put8(out, static_cast<std::uint8_t>(column));
  Put8(out, static_cast<std::uint8_t>(column));
  return out;
}

void WriteSheet(Biff& biff, int sheet, std::size_t titleCount) {
  const bool first = sheet == 0;
  const std::uint32_t rows = first ? 1 : 0;
  biff.Add(kBof, Bof(kWorksheetSubstream));
  std::string index = U32(0) + U32(0) + U32(rows) + U32(0);
  if (first) index += U32(0);
  const std::size_t indexAt = biff.Add(kIndex, index);
  biff.Add(kCalcMode, U16(1));
  biff.Add(kCalcCount, U16(100));
  biff.Add(kRefMode, U16(1));
  biff.Add(kIteration, U16(0));
  biff.Add(kDelta, Double(0.001));
  biff.Add(kSaveRecalc, U16(1));
  biff.Add(kPrintHeaders, U16(0));
  biff.Add(kPrintGridlines, U16(0));
  biff.Add(kGridSet, U16(1));
  biff.Add(kGuts, std::string(8, '\0'));
  biff.Add(kDefaultRowHeight, U16(0) + U16(kRowHeight));
  biff.Add(kWsBool, U16(0x04C1));
  biff.Add(kHeader, "");
  biff.Add(kFooter, "");
  biff.Add(kHCenter, U16(0));
  biff.Add(kVCenter, U16(0));
  biff.Add(kLeftMargin, Double(0.75));
  biff.Add(kRightMargin, Double(0.75));
  biff.Add(kTopMargin, Double(1.0));
  biff.Add(kBottomMargin, Double(1.0));
  biff.Add(kSetup, Setup());
  biff.Add(kHeaderFooter, HeaderFooter());
  biff.Patch32(indexAt, 12, static_cast<std::uint32_t>(biff.Add(kDefColWidth, U16(8))));
  const std::uint16_t columns = first ? static_cast<std::uint16_t>(titleCount) : 0;
  biff.Add(kDimensions, U32(0) + U32(rows) + U16(0) + U16(columns) + U16(0));
  if (first) {
    const std::size_t rowAt =
        biff.Add(kRow, U16(0) + U16(0) + U16(columns) + U16(kRowHeight) + U32(0) + U16(0x0100) + U16(kTitleXf));
    for (std::size_t c = 0; c < titleCount; ++c) {
      biff.Add(kLabelSst,
               U16(0) + U16(static_cast<std::uint16_t>(c)) + U16(kTitleXf) + U32(static_cast<std::uint32_t>(c)));
    }
    // The block's one row: from the DBCELL back to its ROW record, and its first cell right after the ROW.
    const std::size_t dbCellAt = biff.Position();
    biff.Add(kDbCell, U32(static_cast<std::uint32_t>(dbCellAt - rowAt)) + U16(0));
    biff.Patch32(indexAt, 16, static_cast<std::uint32_t>(dbCellAt));
  }
  biff.Add(kWindow2,
           U16(first ? 0x06B6 : 0x00B6) + U16(0) + U16(0) + U16(64) + U16(0) + U16(100) + U16(0) + U16(0) + U16(0));
  biff.Add(kPlv, FrtHeader(kPlv) + U16(100) + U16(0x0002));
  biff.Add(kSelection, Selection(first ? static_cast<std::uint16_t>(titleCount - 1) : 0));
  biff.Add(kStandardWidth, U16(2304));
  biff.Add(kPhoneticInfo, U16(kPhoneticFont) + U16(kPhoneticSettings) + U16(0));
  const std::u16string codeName = u"Sheet" + std::u16string(1, static_cast<char16_t>(u'1' + sheet));
  biff.Add(kCodeName, UnicodeString(codeName));
  biff.Add(kSheetExt, FrtHeader(kSheetExt) + U32(0x14) + U32(0x7F));
  biff.Add(kFeatHdr, FrtHeader(kFeatHdr) + U16(0x0002) + std::string(1, '\x01') + U32(0xFFFFFFFF) + U32(0x00004400));
  biff.Add(kEof, "");
}

}  // namespace

std::uint32_t XfChecksum(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> kCache = [] {
    std::array<std::uint32_t, 256> cache{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t v = i << 24;
      for (int bit = 0; bit < 8; ++bit) v = (v & 0x80000000u) ? (v << 1) ^ 0xAF : v << 1;
      cache[i] = v;
    }
    return cache;
  }();
  std::uint32_t crc = 0;
  for (char c : bytes) crc = (crc << 8) ^ kCache[((crc >> 24) ^ static_cast<std::uint8_t>(c)) & 0xFF];
  return crc;
}

std::string WorkbookStream(const WorkbookSettings& settings) {
  if (settings.titles.empty() || settings.titles.size() > 8) {
    throw std::invalid_argument("the title row takes one to eight titles");
  }
  Biff biff;
  const Globals globals = WriteGlobals(biff, settings);
  for (int s = 0; s < kSheets; ++s) {
    biff.Patch32(globals.boundSheets[s], 0, static_cast<std::uint32_t>(biff.Position()));
    WriteSheet(biff, s, settings.titles.size());
  }
  return biff.Bytes();
}

}  // namespace xls_template

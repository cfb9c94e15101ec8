// Helpers of the workbook tests: compound files written by libgsf (a writer that is not ours),
// records put into workbook streams for the reader to meet, and the check of a written workbook
// by outside readers (check_workbook.py: xlrd, olefile and a walk over the records; ole_listing.py:
// olefile's view of a compound file).
#pragma once

#include <gsf/gsf.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/biff_workbook.h"
#include "platform/little_endian.h"
#include "platform_test_support.h"
#include "tests/support/new_workbook.h"

namespace platform::testing {

// The class of an Excel 97-2003 workbook, {00020820-0000-0000-C000-000000000046}.
inline constexpr std::array<std::uint8_t, 16> kWorkbookClassBytes = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr char kWorkbookClassText[] = "00020820-0000-0000-C000-000000000046";

// A stream of a compound file: its path ("_VBA_PROJECT_CUR/VBA/dir", UTF-8) and its bytes.
struct StreamSpec {
  std::string path;
  std::string bytes;
};

// A compound file written by libgsf, with sectors of sectorSize bytes (512 or 4096).
inline std::string GsfCompoundFile(const std::vector<StreamSpec>& streams,
                                   const std::array<std::uint8_t, 16>& rootClass = kWorkbookClassBytes,
                                   std::size_t sectorSize = 512) {
  gsf_init();
  GsfOutput* sink = gsf_output_memory_new();
  GsfOutfile* root = gsf_outfile_msole_new_full(sink, sectorSize, 64);
  gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), rootClass.data());
  std::map<std::string, GsfOutfile*> storages;
  std::vector<GsfOutfile*> opened;
  for (const StreamSpec& spec : streams) {
    GsfOutfile* parent = root;
    std::size_t start = 0;
    for (std::size_t slash; (slash = spec.path.find('/', start)) != std::string::npos; start = slash + 1) {
      GsfOutfile*& storage = storages[spec.path.substr(0, slash)];
      if (!storage) {
        storage = GSF_OUTFILE(gsf_outfile_new_child(parent, spec.path.substr(start, slash - start).c_str(), TRUE));
        opened.push_back(storage);
      }
      parent = storage;
    }
    GsfOutput* stream = gsf_outfile_new_child(parent, spec.path.substr(start).c_str(), FALSE);
    gsf_output_write(stream, spec.bytes.size(), reinterpret_cast<const guint8*>(spec.bytes.data()));
    gsf_output_close(stream);
    g_object_unref(stream);
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
    gsf_output_close(GSF_OUTPUT(*it));
    g_object_unref(*it);
  }
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  std::string bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                    static_cast<std::size_t>(gsf_output_size(sink)));
  g_object_unref(sink);  // closed with the file
  return bytes;
}

// What libgsf reads of a compound file: the bytes of the stream at that path, or with classOnly
// the class identifier of the storage at that path ("" for the root) in its 16 bytes; nullopt
// when it cannot open the file or find the entry.
inline std::optional<std::string> GsfRead(std::string_view file, const std::string& path, bool classOnly = false) {
  gsf_init();
  GsfInput* input =
      gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()), static_cast<gsf_off_t>(file.size()), FALSE);
  GError* error = nullptr;
  GsfInfile* root = gsf_infile_msole_new(input, &error);
  g_object_unref(input);
  if (!root) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  GsfInput* entry = GSF_INPUT(root);
  g_object_ref(entry);
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    GsfInput* child = GSF_IS_INFILE(entry)
                          ? gsf_infile_child_by_name(GSF_INFILE(entry), path.substr(start, slash - start).c_str())
                          : nullptr;
    g_object_unref(entry);
    entry = child;
    if (!entry) break;
    start = slash + 1;
  }
  std::optional<std::string> result;
  if (entry && classOnly) {
    std::string id(16, '\0');
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(entry), reinterpret_cast<guint8*>(id.data()))) result = id;
  } else if (entry) {
    std::string bytes(static_cast<std::size_t>(gsf_input_size(entry)), '\0');
    if (bytes.empty() || gsf_input_read(entry, bytes.size(), reinterpret_cast<guint8*>(bytes.data()))) result = bytes;
  }
  if (entry) g_object_unref(entry);
  g_object_unref(root);
  return result;
}

// Bytes that look like nothing in particular, the same for the same seed.
inline std::string SomeBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// ---- Records ----

inline std::string Record(std::uint16_t type, std::string_view body) {
  std::string out;
  le::Put16(out, type);
  le::Put16(out, static_cast<std::uint16_t>(body.size()));
  out.append(body);
  return out;
}

// The bytes of little-endian 16-bit words.
inline std::string Words(std::initializer_list<std::uint16_t> words) {
  std::string out;
  for (const std::uint16_t w : words) le::Put16(out, w);
  return out;
}

// The stream with records added at the end of its last substream, before that substream's EOF.
inline std::string AddToLastSheet(std::string stream, std::string_view records) {
  stream.insert(stream.size() - 4, records);
  return stream;
}

// The stream with the first globals record of that type replaced by other records; the sheets'
// positions in the BOUNDSHEET records move along.
inline std::string ReplaceInGlobals(std::string stream, std::uint16_t type, std::string_view records) {
  std::size_t at = 0;
  while (le::Get16(stream, at) != type) at += 4 + le::Get16(stream, at + 2);
  const std::size_t length = 4 + le::Get16(stream, at + 2);
  stream.replace(at, length, records);
  const std::int64_t delta = static_cast<std::int64_t>(records.size()) - static_cast<std::int64_t>(length);
  for (std::size_t r = 0; le::Get16(stream, r) != 0x000A; r += 4 + le::Get16(stream, r + 2)) {
    if (le::Get16(stream, r) == 0x0085)
      le::Set32(stream, r + 4, static_cast<std::uint32_t>(le::Get32(stream, r + 4) + delta));
  }
  return stream;
}

inline std::string NewStream(const std::vector<std::u16string>& names) {
  return NewWorkbookStream(names).value();
}

inline std::string U32(std::uint32_t value) {
  std::string out;
  le::Put32(out, value);
  return out;
}

inline std::string Double(double value) {
  std::string out;
  le::PutDouble(out, value);
  return out;
}

inline std::string Utf16(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
}

// A string of a LABEL or STRING record: its length, its option byte and its characters.
inline std::string UnicodeString(std::u16string_view text, bool twoBytes) {
  std::string out = Words({static_cast<std::uint16_t>(text.size())}) + char(twoBytes ? 1 : 0);
  if (twoBytes) return out + Utf16(text);
  for (const char16_t c : text) out += static_cast<char>(c);
  return out;
}

inline std::string CellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t column, std::string_view rest) {
  return Record(type, Words({row, column, 15}) + std::string(rest));
}

// A formula's cached result, the 8 bytes of a special value.
inline std::string Special(std::uint8_t kind, std::uint8_t value) {
  return std::string{static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
}

inline std::string Formula(std::uint16_t row, std::uint16_t column, std::string_view result) {
  return CellRecord(0x0006, row, column,
                    std::string(result) + Words({0}) + U32(0) + Words({3}) + std::string("\x1E\x2A\x00", 3));
}

inline constexpr std::uint32_t RkInteger(std::int32_t value) { return static_cast<std::uint32_t>(value) << 2 | 2; }

// A worksheet with one record of every kind of cell, and an SST of two strings, the second with a
// phonetic block.
inline std::string EveryKindOfCell() {
  const std::string sst = Record(0x00FC, U32(2) + U32(2) + UnicodeString(u"shared", false) + Words({1}) + char(0x05) +
                                             U32(6) + Utf16(u"富") + SomeBytes(6, 1));
  std::string cells;
  cells += CellRecord(0x00FD, 0, 0, U32(0));
  cells += CellRecord(0x0204, 0, 1, UnicodeString(u"label", false));
  cells += CellRecord(0x0204, 0, 2, UnicodeString(u"标签", true));
  cells += CellRecord(0x00D6, 0, 3, UnicodeString(u"rich", false) + Words({1, 0, 0}));
  cells += CellRecord(0x0203, 1, 0, Double(2.5));
  cells += CellRecord(0x027E, 1, 1, U32(RkInteger(7)));
  cells += CellRecord(0x027E, 1, 2, U32(RkInteger(1234) | 1));  // 12.34, a hundredth of the integer
  cells += CellRecord(0x027E, 1, 3, U32(0x3FE00000));           // 0.5, the high half of a double
  cells += Record(0x00BD, Words({1, 4, 15}) + U32(RkInteger(1)) + Words({15}) + U32(RkInteger(2)) + Words({15}) +
                              U32(RkInteger(3)) + Words({6}));
  cells += CellRecord(0x0205, 2, 0, std::string("\x01\x00", 2));
  cells += CellRecord(0x0205, 2, 1, std::string("\x07\x01", 2));
  cells += Formula(2, 2, Double(42));
  cells += Formula(2, 3, Special(0, 0));
  cells += Record(0x0207, Words({4}) + char(0) + "ab");  // the text goes on behind a new option byte
  cells += Record(0x003C, char(1) + Utf16(u"计算"));
  cells += Formula(2, 4, Special(1, 1));
  cells += Formula(2, 5, Special(2, 0x2A));
  cells += Formula(2, 6, Special(3, 0));
  cells += CellRecord(0x0201, 3, 0, "");
  cells += Record(0x00BE, Words({3, 1, 15, 15, 15, 3}));
  cells += CellRecord(0x00FD, 5, 0, U32(1));
  return AddToLastSheet(ReplaceInGlobals(NewStream({u"Sheet1"}), 0x00FC, sst), cells);
}

// ---- The outside readers' check ----

// Runs a Python script of the tests on a file, with what it writes to either output in *output;
// its exit status, or -1 when it did not run to an end.
inline int RunPython(const char* script, const std::filesystem::path& file, std::string& output) {
  const std::string command = std::string("/usr/bin/python3 '") + script + "' '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string JsonText(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct WorkbookExpectation {
  std::filesystem::path file;
  std::vector<std::string> sheets;                                                  // UTF-8
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> rows;  // every row of a sheet, UTF-8
  std::vector<StreamSpec> streams;                                                  // every stream but "Workbook"
  std::string rootClass = kWorkbookClassText;
};

// What the check found wrong, "" when nothing.
inline std::string CheckWithOutsideReaders(const WorkbookExpectation& want) {
  std::string json = "{\"file\": " + JsonText(want.file.string()) + ", \"clsid\": " + JsonText(want.rootClass);
  json += ", \"sheets\": [";
  for (std::size_t i = 0; i < want.sheets.size(); ++i) json += (i ? ", " : "") + JsonText(want.sheets[i]);
  json += "], \"rows\": {";
  for (std::size_t s = 0; s < want.rows.size(); ++s) {
    json += (s ? ", " : "") + JsonText(want.rows[s].first) + ": [";
    const auto& rows = want.rows[s].second;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      json += r ? ",\n[" : "[";
      for (std::size_t c = 0; c < rows[r].size(); ++c) json += (c ? ", " : "") + JsonText(rows[r][c]);
      json += "]";
    }
    json += "]";
  }
  json += "}, \"streams\": {";
  for (std::size_t i = 0; i < want.streams.size(); ++i) {
    std::string hex;
    for (const char b : want.streams[i].bytes) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(b));
      hex += digits;
    }
    json += (i ? ", " : "") + JsonText(want.streams[i].path) + ": \"" + hex + "\"";
  }
  json += "}}";
  const std::filesystem::path expectations = want.file.string() + ".json";
  WriteBytes(expectations, json);

  std::string output;
  const int status = RunPython(CHECK_WORKBOOK_SCRIPT, expectations, output);
  std::filesystem::remove(expectations);
  if (status == 0) return "";
  return output.empty() ? "the check failed without a word" : output;
}

}  // namespace platform::testing

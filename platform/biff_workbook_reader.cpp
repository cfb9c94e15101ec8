// Reading a workbook stream: the globals with the shared string table and the sheets, and the
// cells of each worksheet with the byte ranges that writing copies.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/biff_records.h"
#include "platform/biff_workbook.h"

namespace platform {
namespace {

using namespace biff;
using le::Get16;
using le::Get32;

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// Lists the record types that carry one or more cell values. ReadWorksheet parses these into cells
// and keeps each one's byte range so it can be copied as it was.
bool IsCell(std::uint16_t type) {
  switch (type) {
    case kBlank:
    case kMulBlank:
    case kNumber:
    case kRk:
    case kMulRk:
    case kLabel:
    case kLabelSst:
    case kRString:
    case kBoolErr:
    case kFormula:
      return true;
    default:
      return false;
  }
}

// Records that belong to the cell record before them.
bool FollowsCell(std::uint16_t type) {
  // While a cell group is open, each of these extends the byte range of the last cell record. A
  // CONTINUE here also extends the text of a pending STRING record.
  return type == kString || type == kShrFmla || type == kArray || type == kTable || type == kContinue;
}

// Records that come after the cell area of a worksheet: objects, notes, the window.
bool FollowsCellArea(std::uint16_t type) {
  // The first of these to be copied marks where a worksheet that had no cell area gets its
  // CellArea placeholder.
  return type == kWindow2 || type == kMsoDrawing || type == kObj || type == kTxo || type == kNote || type == kBof ||
         type == kEof;
}

// If bit 1 is set, the upper 30 bits are a signed integer (arithmetic shift); otherwise they are
// the top of a double whose low 34 bits are zero. If bit 0 is set, the value is divided by 100.
// Example: rk 14 (binary 1110) gives 3; rk 15 gives 0.03.
double RkValue(std::uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // The RK's upper 30 bits and two zero bits become the double's upper 32-bit word; the lower
    // word stays zero.
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) ? value / 100 : value;
}

// The body of a record and of the CONTINUE records after it, read as one. Character data that
// reaches into a CONTINUE record goes on behind a new option byte there (whether the characters
// take one byte or two); any other data simply goes on.
class ContinuedReader {
 public:
  // The parts are views into the workbook's stream, so that stream must outlive the reader.
  // Reading starts at byte 0 of the first part.
  explicit ContinuedReader(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

  // Crosses into the next part without skipping an option byte, unlike Characters. Skipped bytes
  // are appended to out when it is given. Returns false when the data ends first; bytes up to that
  // point are already consumed.
  bool Skip(std::size_t count, std::string* out = nullptr) {
    while (count > 0) {
      if (!Step()) return false;
      const std::size_t n = std::min(count, parts_[part_].size() - at_);
      if (out) out->append(parts_[part_].substr(at_, n));
      at_ += n;
      count -= n;
    }
    return true;
  }

  // Assembles the bytes little-endian, from the last byte down. Example: the bytes 0x34 0x12 give
  // 0x1234. Callers here use counts of 1, 2 and 4.
  bool Get(std::size_t count, std::uint32_t& value) {
    std::string bytes;
    if (!Skip(count, &bytes)) return false;
    value = 0;
    for (std::size_t i = count; i > 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[i - 1]);
    return true;
  }

  // twoBytes applies to the current part only. Each new part reached resets it from that part's
  // option byte, and reading resumes just after that byte. Fails when the next part is missing or
  // empty. The reserve is capped at 1024 so a large claimed count does not allocate before data
  // supports it.
  bool Characters(std::size_t count, bool twoBytes, std::u16string& out) {
    out.clear();
    out.reserve(std::min<std::size_t>(count, 1024));
    while (out.size() < count) {
      if (at_ == parts_[part_].size()) {
        if (part_ + 1 >= parts_.size() || parts_[part_ + 1].empty()) return false;
        ++part_;
        twoBytes = (parts_[part_][0] & 1) != 0;
        at_ = 1;
      }
      const std::string_view part = parts_[part_];
      const std::size_t size = twoBytes ? 2 : 1;
      // n counts whole characters left in this part. Example: 5 bytes left with two-byte
      // characters gives n = 2, leaving one stray byte.
      const std::size_t n = std::min(count - out.size(), (part.size() - at_) / size);
      for (std::size_t i = 0; i < n; ++i) {
        out.push_back(twoBytes ? Get16(part, at_ + 2 * i) : static_cast<std::uint8_t>(part[at_ + i]));
      }
      at_ += n * size;
      if (n == 0) at_ = part.size();  // a lone byte of a two-byte character: the rest is behind the next option byte
    }
    return true;
  }

 private:
  // Moves on to the next part when the current one is used up; false at the end of the data.
  bool Step() {
    while (at_ == parts_[part_].size()) {
      if (part_ + 1 >= parts_.size()) return false;
      ++part_;
      at_ = 0;
    }
    return true;
  }

  // The parts' order is the order of the records; part_ indexes the current part and at_ is the
  // byte offset within it.
  std::vector<std::string_view> parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
};


}  // namespace

// The size limit keeps every record offset and end within the 32-bit fields of Record. The stream
// is moved into the book first, because every view taken afterwards points into stream_. The
// globals must be read before the substreams, since sheets are matched to substreams through the
// positions held in their BOUNDSHEET records.
std::optional<BiffWorkbook> BiffWorkbook::Read(std::string stream, std::string* error) {
  if (stream.size() >= std::numeric_limits<std::uint32_t>::max()) {
    Fail(error, "a workbook stream too large");
    return std::nullopt;
  }
  BiffWorkbook book;
  book.stream_ = std::move(stream);
  if (!book.ReadGlobals(error) || !book.ReadSubstreams(error)) return std::nullopt;
  return book;
}

namespace {

// The record at offset, when its header and body lie within the stream.
std::optional<BiffWorkbook::Record> RecordAt(std::string_view stream, std::size_t offset) {
  // A header is four bytes: a 16-bit type, then a 16-bit body length. The header is checked before
  // it is read, and the body is checked after.
  if (offset + 4 > stream.size()) return std::nullopt;
  const BiffWorkbook::Record record{Get16(stream, offset), static_cast<std::uint32_t>(offset),
                                    Get16(stream, offset + 2)};
  if (offset + 4 + record.length > stream.size()) return std::nullopt;
  return record;
}

// The offset just past the body, which is where the next record starts.
std::uint32_t EndOf(const BiffWorkbook::Record& record) { return record.offset + 4 + record.length; }

}  // namespace

bool BiffWorkbook::ReadGlobals(std::string* error) {
  const std::optional<Record> bof = RecordAt(stream_, 0);
  // The first record must be a BOF whose body names BIFF8 and the globals substream.
  if (!bof || bof->type != kBof || bof->length < 4) return Fail(error, "not a BIFF8 workbook");
  if (Get16(Body(*bof), 0) != kBiff8 || Get16(Body(*bof), 2) != kGlobalsSubstream) {
    return Fail(error, "not a BIFF8 workbook");
  }
  std::size_t xfCount = 0;
  std::size_t at = 0;
  // Walks the records until the globals' EOF. Each record is appended to globals_, so the writer
  // can copy or replace them in order.
  for (;;) {
    const std::optional<Record> record = RecordAt(stream_, at);
    if (!record) return Fail(error, "a damaged workbook (the globals do not end)");
    at = EndOf(*record);
    if (record->type == kFilePass) return Fail(error, "the workbook is encrypted");
    // globals_ is empty only at the first record, the workbook's own BOF. A later BOF therefore
    // means the globals ran on without an EOF.
    if (record->type == kBof && !globals_.empty()) return Fail(error, "a damaged workbook (the globals do not end)");
    if (record->type == kXf) ++xfCount;
    if (record->type == kSst) {
      // sstRecord_ holds the index into globals_, not a stream offset.
      if (sstRecord_) return Fail(error, "a damaged workbook (two string tables)");
      sstRecord_ = globals_.size();
    }
    globals_.push_back(*record);
    if (record->type == kEof) break;
  }
  // The first byte after the globals' EOF; ReadSubstreams starts reading from here.
  tailBegin_ = static_cast<std::uint32_t>(at);
  // The first 15 formats are styles; the 16th is the default format of a cell.
  cellFormat_ = xfCount > 15 ? 15 : 0;

  if (sstRecord_) {
    // Gathers the SST record and the CONTINUE records directly after it, and reads them as one
    // body.
    std::size_t end = *sstRecord_ + 1;
    while (end < globals_.size() && globals_[end].type == kContinue) ++end;
    if (!ReadSharedStrings(std::span(globals_).subspan(*sstRecord_, end - *sstRecord_), error)) return false;
  }

  for (std::size_t i = 0; i < globals_.size(); ++i) {
    if (globals_[i].type != kBoundSheet) continue;
    const std::string_view body = Body(globals_[i]);
    if (body.size() < 8) return Fail(error, "a damaged workbook (sheet record)");
    // Fields in the BOUNDSHEET body: bytes 0–3 hold the substream position, byte 5 the sheet type,
    // byte 6 the name length in characters, and bit 0 of byte 7 selects two-byte characters.
    const std::size_t length = static_cast<std::uint8_t>(body[6]);
    const bool twoBytes = body[7] & 1;
    // Example: a two-byte name of 5 characters needs 8 + 10 = 18 bytes of body.
    if (8 + length * (twoBytes ? 2 : 1) > body.size()) return Fail(error, "a damaged workbook (sheet name)");
    Sheet sheet;
    for (std::size_t c = 0; c < length; ++c) {
      sheet.name.push_back(twoBytes ? Get16(body, 8 + 2 * c) : static_cast<std::uint8_t>(body[8 + c]));
    }
    // Stored as an index into globals_, so the writer can find the record and patch its position
    // field.
    sheet.boundSheetRecord = static_cast<std::uint32_t>(i);
    sheet.worksheet = body[5] == 0;  // the substream's BOF decides too, below
    sheets_.push_back(std::move(sheet));
  }
  return true;
}

// Each string has a header: a 16-bit length, an option byte (bit 0: two-byte characters; 0x08: a
// run count follows; 0x04: a phonetic size follows), then the characters, then 4 bytes per run,
// then the phonetic bytes. Runs and phonetic data are kept raw so they can be written back
// unchanged.
bool BiffWorkbook::ReadSharedStrings(std::span<const Record> records, std::string* error) {
  std::vector<std::string_view> parts;
  for (const Record& record : records) parts.push_back(Body(record));
  ContinuedReader reader(std::move(parts));
  std::uint32_t total = 0;
  std::uint32_t unique = 0;
  if (!reader.Get(4, total) || !reader.Get(4, unique)) return Fail(error, "a damaged workbook (string table)");
  // Kept for the SST header on writing; AppendRow adds one for each cell it creates.
  sharedTotal_ = total;
  // Each string takes at least three bytes, so a count beyond that is not believed before reading.
  for (std::uint32_t i = 0; i < unique; ++i) {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t runs = 0;
    std::uint32_t phonetic = 0;
    Extra extra;
    std::u16string text;
    // The && chain stops at the first read that fails. The optional counts are read only when
    // their flag bit is set.
    const bool read = reader.Get(2, length) && reader.Get(1, flags) && (!(flags & 0x08) || reader.Get(2, runs)) &&
                      (!(flags & 0x04) || reader.Get(4, phonetic)) && reader.Characters(length, flags & 1, text) &&
                      reader.Skip(std::size_t{runs} * 4, &extra.runs) && reader.Skip(phonetic, &extra.phonetic);
    if (!read) return Fail(error, "a damaged workbook (string table)");
    // The text is copied into store_, so the SharedString does not depend on the stream's bytes.
    SharedString& shared = shared_.emplace_back(SharedString{store_.Add(text)});
    if (!extra.runs.empty() || !extra.phonetic.empty()) {
      // extra indexes extras_. Only strings with runs or phonetic data get an entry; the writer
      // treats kNoExtra as having neither.
      shared.extra = static_cast<std::uint32_t>(extras_.size());
      extras_.push_back(std::move(extra));
    }
  }
  return true;
}

bool BiffWorkbook::ReadSubstreams(std::string* error) {
  std::size_t at = tailBegin_;
  for (;;) {
    const std::optional<Record> bof = RecordAt(stream_, at);
    // Each iteration consumes one top-level BOF…EOF substream.
    if (!bof || bof->type != kBof) break;  // what follows the last substream is kept as it is
    Substream substream;
    substream.begin = static_cast<std::uint32_t>(at);
    // depth counts nested BOF/EOF pairs, so an embedded substream such as a chart stays inside the
    // sheet that holds it.
    int depth = 0;
    do {
      const std::optional<Record> record = RecordAt(stream_, at);
      if (!record) return Fail(error, "a damaged workbook (a sheet does not end)");
      at = EndOf(*record);
      if (record->type == kBof) ++depth;
      if (record->type == kEof) --depth;
      // Records only the first INDEX at the sheet's own level; Write moves its positions when the
      // substream is copied to a new place.
      if (depth == 1 && record->type == kIndex && !substream.index) substream.index = record->offset;
    } while (depth > 0);
    substream.end = static_cast<std::uint32_t>(at);
    substreams_.push_back(substream);
  }
  // From here on, tailBegin_ marks the bytes after the last substream; Write copies them
  // unchanged.
  tailBegin_ = static_cast<std::uint32_t>(at);

  for (std::size_t s = 0; s < sheets_.size(); ++s) {
    Sheet& sheet = sheets_[s];
    // A BOUNDSHEET position must equal the BOF offset of a substream exactly. Each substream may
    // be claimed by only one sheet.
    const std::uint32_t position = Get32(Body(globals_[sheet.boundSheetRecord]), 0);
    const auto found = std::find_if(substreams_.begin(), substreams_.end(),
                                    [position](const Substream& substream) { return substream.begin == position; });
    if (found == substreams_.end() || found->sheet) return Fail(error, "a damaged workbook (a sheet is not there)");
    found->sheet = s;
    sheet.substream = static_cast<std::size_t>(found - substreams_.begin());
    const std::string_view bof = Body(*RecordAt(stream_, found->begin));
    // A sheet is read as a worksheet only when both its BOUNDSHEET type and its BOF type say so.
    sheet.worksheet = sheet.worksheet && bof.size() >= 4 && Get16(bof, 2) == kWorksheetSubstream;
    if (sheet.worksheet && !ReadWorksheet(sheet, *found, error)) return false;
  }
  return true;
}

// Splits the substream into pieces (copied byte ranges, plus placeholders for INDEX, the default
// column width and the cell area) that WriteWorksheet replays in order. Cells go into sheet.cells,
// cell records with their followers into cellRecords, and ROW records into rowRecords.
bool BiffWorkbook::ReadWorksheet(Sheet& sheet, const Substream& substream, std::string* error) {
  const auto damaged = [error] { return Fail(error, "a damaged workbook (cell record)"); };
  std::optional<std::size_t> cellArea;
  std::optional<std::size_t> afterCellArea;
  bool indexSeen = false;
  bool groupOpen = false;  // followers belong to the last cell records
  // A formula's text result comes in the STRING record after it, which may go on in CONTINUEs.
  std::optional<std::size_t> textPending;  // the cell waiting for it
  std::vector<std::string_view> stringParts;
  // Called at every record that is not a CONTINUE, so a STRING's parts are complete by the time it
  // runs. The parts list is cleared before parsing, and the reader holds its own copy of it.
  const auto finishString = [&]() {
    if (stringParts.empty()) return true;
    ContinuedReader reader(stringParts);
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::u16string text;
    stringParts.clear();
    if (!reader.Get(2, length) || !reader.Get(1, flags) || !reader.Characters(length, flags & 1, text)) return false;
    // The text goes to the cell that textPending names, which is an index into sheet.cells.
    if (textPending) {
      sheet.cells[*textPending].value.text = static_cast<std::uint32_t>(ownTexts_.size());
      ownTexts_.push_back(store_.Add(text));
      textPending.reset();
    }
    return true;
  };

  int depth = 0;
  for (std::size_t at = substream.begin; at < substream.end;) {
    const Record record = *RecordAt(stream_, at);  // every record was checked when the substream was found
    at = EndOf(record);
    // A piece that copies the whole record, header included.
    const Piece copy{Part::Copy, record.offset, EndOf(record)};
    if (record.type != kContinue && !finishString()) return damaged();
    // depth is 0 before the sheet's BOF, 1 inside the sheet, and above 1 inside an embedded
    // substream. This branch catches the sheet's BOF, everything nested, and the sheet's own EOF.
    if (depth > 1 || record.type == kBof || (record.type == kEof && depth == 1)) {
      // The sheet's own BOF and EOF, and whole substreams inside it (charts), are copied.
      if (record.type == kBof) ++depth;
      if (record.type == kEof) --depth;
      // The first embedded substream, or the sheet's EOF, marks where the cell area must end if
      // nothing earlier has done so.
      if ((record.type == kEof || depth > 1) && !afterCellArea) afterCellArea = sheet.pieces.size();
      sheet.pieces.push_back(copy);
      groupOpen = false;
      continue;
    }
    const std::string_view body = Body(record);
    // Adds the CellArea placeholder once, at the first cell, DIMENSIONS, DBCELL or ROW record.
    // Those records are not copied themselves, because the writer builds them anew.
    const auto startCellArea = [&] {
      if (!cellArea) {
        cellArea = sheet.pieces.size();
        sheet.pieces.push_back(Piece{Part::CellArea, 0, 0});
      }
    };
    if (IsCell(record.type)) {
      startCellArea();
      // Every cell record begins with a row, a column and a 16-bit format, which is 6 bytes.
      if (body.size() < 6) return damaged();
      const std::uint16_t row = Get16(body, 0);
      const std::uint16_t column = Get16(body, 2);
      std::uint16_t lastColumn = column;
      const auto add = [&](std::uint16_t c, CellValue value) {
        sheet.cells.push_back(Cell{row, static_cast<std::uint8_t>(c), value});
      };
      CellValue value;
      switch (record.type) {
        case kBlank:
          add(column, value);
          break;
        case kMulBlank:
          if (body.size() < 8 || body.size() % 2 != 0) return damaged();
          // A MULBLANK body is row, first column, one 2-byte format per cell, then a 2-byte last
          // column. Example: a 10-byte body gives (10 − 6) / 2 − 1 = 1, so two cells, at column
          // and column + 1.
          lastColumn = static_cast<std::uint16_t>(column + (body.size() - 6) / 2 - 1);
          for (std::uint16_t c = column; c <= lastColumn && c < kColumnLimit; ++c) add(c, value);
          break;
        case kNumber:
          if (body.size() < 14) return damaged();
          value.kind = CellValue::Kind::Number;
          value.number = le::GetDouble(body, 6);
          add(column, value);
          break;
        case kRk:
          if (body.size() < 10) return damaged();
          value.kind = CellValue::Kind::Number;
          value.number = RkValue(Get32(body, 6));
          add(column, value);
          break;
        case kMulRk: {
          // A MULRK body is row and first column, then 6 bytes per cell (a format, then an RK
          // value), then a 2-byte last column. Example: an 18-byte body gives a count of 2, with
          // the RK values at bytes 6 and 12.
          if (body.size() < 12 || (body.size() - 6) % 6 != 0) return damaged();
          const std::size_t count = (body.size() - 6) / 6;
          lastColumn = static_cast<std::uint16_t>(column + count - 1);
          value.kind = CellValue::Kind::Number;
          for (std::size_t i = 0; i < count && column + i < kColumnLimit; ++i) {
            value.number = RkValue(Get32(body, 4 + 6 * i + 2));
            add(static_cast<std::uint16_t>(column + i), value);
          }
          break;
        }
        case kLabelSst: {
          if (body.size() < 10) return damaged();
          const std::uint32_t index = Get32(body, 6);
          // A shared-string index must name a string that was read from the SST.
          if (index >= shared_.size())
            return Fail(error, "a damaged workbook (a cell names a string that is not there)");
          value.kind = CellValue::Kind::Text;
          value.shared = true;
          value.text = index;
          add(column, value);
          break;
        }
        case kLabel:
        case kRString: {
          if (body.size() < 9) return damaged();
          std::u16string text;
          // Length is at byte 6, the option byte at byte 8, and the characters start at byte 9.
          // The text is read from this record only. Bytes after the characters stay inside the
          // copied record.
          ContinuedReader reader({body.substr(9)});
          if (!reader.Characters(Get16(body, 6), body[8] & 1, text)) return damaged();
          value.kind = CellValue::Kind::Text;
          value.text = static_cast<std::uint32_t>(ownTexts_.size());
          ownTexts_.push_back(store_.Add(text));
          add(column, value);
          break;
        }
        case kBoolErr:
          if (body.size() < 8) return damaged();
          value.kind = body[7] ? CellValue::Kind::Error : CellValue::Kind::Boolean;
          value.code = static_cast<std::uint8_t>(body[6]);
          add(column, value);
          break;
        case kFormula:
          if (body.size() < 20) return damaged();
          // The 8-byte result is at byte 6. When bytes 12–13 are 0xFFFF, byte 6 gives the result
          // type instead. Other types leave the value at its default kind.
          if (Get16(body, 12) != 0xFFFF) {
            value.kind = CellValue::Kind::Number;
            value.number = le::GetDouble(body, 6);
          } else if (body[6] == 0 || body[6] == 3) {  // a text, in the STRING record that follows; an empty text
            value.kind = CellValue::Kind::Text;
            value.text = static_cast<std::uint32_t>(ownTexts_.size());
            ownTexts_.emplace_back();
            // sheet.cells.size() is the index this cell will get from add below; finishString
            // later fills in its text.
            if (body[6] == 0) textPending = sheet.cells.size();
          } else if (body[6] == 1 || body[6] == 2) {
            value.kind = body[6] == 1 ? CellValue::Kind::Boolean : CellValue::Kind::Error;
            value.code = static_cast<std::uint8_t>(body[8]);
          }
          add(column, value);
          break;
      }
      // Also rejects MUL records whose last column reaches kColumnLimit, even though their cells
      // below the limit were already added.
      if (lastColumn >= kColumnLimit) return damaged();
      // The byte range starts as this record; any followers extend its end.
      sheet.cellRecords.push_back(CellRecords{row, static_cast<std::uint8_t>(column),
                                              static_cast<std::uint8_t>(lastColumn), record.offset, EndOf(record)});
      groupOpen = true;
      continue;
    }
    // A follower that comes after a non-cell record is not attached to a cell; it falls to the
    // switch and is copied.
    if (FollowsCell(record.type) && groupOpen) {
      sheet.cellRecords.back().end = EndOf(record);
      if (record.type == kString) stringParts = {body};
      if (record.type == kContinue && !stringParts.empty()) stringParts.push_back(body);
      continue;
    }
    groupOpen = false;
    // A STRING that does not directly follow its formula is not assigned to that formula.
    textPending.reset();
    switch (record.type) {
      case kIndex:
        // The first INDEX becomes a placeholder. The original INDEX and any later ones are not
        // copied, because the writer builds a new one.
        if (!indexSeen) sheet.pieces.push_back(Piece{Part::Index, 0, 0});
        indexSeen = true;
        break;
      case kDimensions:
      case kDbCell:
        startCellArea();
        break;
      case kRow:
        startCellArea();
        if (body.size() < 16) return damaged();
        sheet.rowRecords.push_back(RowRecord{Get16(body, 0), record.offset, EndOf(record)});
        break;
      case kDefColWidth:
        // Copied, but marked, so that the writer can record its new offset for the INDEX.
        sheet.pieces.push_back(Piece{Part::DefaultWidth, record.offset, EndOf(record)});
        break;
      case kDefaultRowHeight:
        // Only heights from 2 to 8192 replace rowHeight, which is used for new ROW records. The
        // record is copied either way.
        if (body.size() >= 4 && Get16(body, 2) >= 2 && Get16(body, 2) <= 8192) sheet.rowHeight = Get16(body, 2);
        sheet.pieces.push_back(copy);
        break;
      default:
        if (FollowsCellArea(record.type) && !afterCellArea) afterCellArea = sheet.pieces.size();
        sheet.pieces.push_back(copy);
        break;
    }
  }
  // Handles a STRING that ends the substream, with no later record to trigger finishString.
  if (!finishString()) return damaged();

  // A sheet that had no cell area gets it before its objects and window; an INDEX goes after the
  // BOF (and the UNCALCED that may follow it).
  if (!cellArea) {
    sheet.pieces.insert(sheet.pieces.begin() + static_cast<std::ptrdiff_t>(*afterCellArea),
                        Piece{Part::CellArea, 0, 0});
  }
  if (!indexSeen) {
    // Slot 0 holds the sheet's BOF piece.
    std::size_t place = 1;
    if (place < sheet.pieces.size() && sheet.pieces[place].part == Part::Copy &&
        Get16(stream_, sheet.pieces[place].begin) == kUncalced) {
      ++place;
    }
    sheet.pieces.insert(sheet.pieces.begin() + static_cast<std::ptrdiff_t>(place), Piece{Part::Index, 0, 0});
  }

  const auto byRowAndColumn = [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  // The sort is stable, so cells at the same row and column keep their record order. RowCells and
  // LastUsedRow rely on this row order; PlanRows relies on the row order of cellRecords and
  // rowRecords.
  std::stable_sort(sheet.cells.begin(), sheet.cells.end(), byRowAndColumn);
  std::stable_sort(sheet.cellRecords.begin(), sheet.cellRecords.end(),
                   [](const CellRecords& a, const CellRecords& b) { return a.row < b.row; });
  std::stable_sort(sheet.rowRecords.begin(), sheet.rowRecords.end(),
                   [](const RowRecord& a, const RowRecord& b) { return a.row < b.row; });
  return true;
}

// Binary search over cells sorted by row. The span views sheet.cells, so it is not valid after
// AppendRow pushes more cells.
std::span<const Cell> BiffWorkbook::RowCells(std::size_t sheet, std::uint16_t row) const {
  const std::vector<Cell>& cells = sheets_[sheet].cells;
  const auto first =
      std::lower_bound(cells.begin(), cells.end(), row, [](const Cell& c, std::uint16_t r) { return c.row < r; });
  const auto last = std::upper_bound(first, cells.end(), row, [](std::uint16_t r, const Cell& c) { return r < c.row; });
  return std::span<const Cell>(cells).subspan(static_cast<std::size_t>(first - cells.begin()),
                                              static_cast<std::size_t>(last - first));
}

// Both lists are sorted by row, so back() holds each list's largest row. Returns nullopt only when
// the sheet has neither cells nor ROW records.
std::optional<std::uint16_t> BiffWorkbook::LastUsedRow(std::size_t sheet) const {
  const Sheet& s = sheets_[sheet];
  std::optional<std::uint16_t> last;
  if (!s.cells.empty()) last = s.cells.back().row;
  if (!s.rowRecords.empty()) last = std::max(last.value_or(0), s.rowRecords.back().row);
  return last;
}

// Short texts are packed into shared kBlock-sized blocks. A text longer than kBlock / 4 gets a
// block sized to fit it. Blocks are held by pointer, so the returned views stay valid as blocks_
// grows. An empty text stores nothing and returns an empty view. When a text does not fit, a new
// block is started and the rest of the old one goes unused.
std::u16string_view BiffWorkbook::TextStore::Add(std::u16string_view text) {
  if (text.empty()) return {};
  char16_t* at;
  if (text.size() > kBlock / 4) {  // a long text gets a block of its own
    at = blocks_.emplace_back(new char16_t[text.size()]).get();
  } else {
    if (used_ + text.size() > kBlock) {
      filling_ = blocks_.emplace_back(new char16_t[kBlock]).get();
      used_ = 0;
    }
    at = filling_ + used_;
    used_ += text.size();
  }
  std::copy(text.begin(), text.end(), at);
  return std::u16string_view(at, text.size());
}

}  // namespace platform

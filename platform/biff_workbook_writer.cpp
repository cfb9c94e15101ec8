// Writing a workbook stream back with the rows appended to it, and the shared strings they use.
#include <algorithm>

#include "platform/biff_records.h"
#include "platform/biff_workbook.h"

namespace platform {
namespace {

using namespace biff;
using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;
using le::Put8;
using le::Set16;
using le::Set32;

// Rows whose numbers share the same value of row / 32 form one block; each block gets one DBCELL
// and one INDEX entry.
constexpr std::size_t kRowsPerBlock = 32;

// A high surrogate starts a pair; the writers keep it in the same record as its low half.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A record whose body goes on in CONTINUE records when it grows past the longest body.
class ContinuedWriter {
 public:
  // Opens the record when constructed and writes its length when destroyed, so the writer must go
  // out of scope before anything that does not belong to its body is appended.
  ContinuedWriter(std::string& out, std::uint16_t type) : out_(out) { Open(type); }
  ~ContinuedWriter() { Close(); }
  ContinuedWriter(const ContinuedWriter&) = delete;
  ContinuedWriter& operator=(const ContinuedWriter&) = delete;

  // The bytes still free in the current record's body before it reaches kMaxBody.
  std::size_t Room() const { return kMaxBody - (out_.size() - headerAt_ - 4); }
  // The offset in the current record, its header included.
  std::size_t OffsetInRecord() const { return out_.size() - headerAt_; }
  // Closes the current record with its length, then opens a CONTINUE whose length is filled in
  // later.
  void Continue() {
    Close();
    Open(kContinue);
  }
  std::string& out() { return out_; }

 private:
  void Open(std::uint16_t type) {
    headerAt_ = out_.size();
    Put16(out_, type);
    Put16(out_, 0);
  }
  // The length field sits two bytes into the header.
  void Close() { Set16(out_, headerAt_ + 2, static_cast<std::uint16_t>(out_.size() - headerAt_ - 4)); }

  std::string& out_;
  std::size_t headerAt_ = 0;
};

}  // namespace

namespace {

std::size_t HashText(std::u16string_view text) { return std::hash<std::u16string_view>{}(text); }

}  // namespace

// Open addressing with linear probing. A slot holds index + 1, so 0 means empty. The table size is
// a power of two, so & mask wraps the probe around. ShareText keeps the table at most half full,
// so an empty slot always exists.
void BiffWorkbook::IndexShared(std::uint32_t index) {
  const std::size_t mask = sharedIndex_.size() - 1;
  for (std::size_t slot = HashText(shared_[index].text) & mask;; slot = (slot + 1) & mask) {
    if (sharedIndex_[slot] == 0) {
      sharedIndex_[slot] = index + 1;
      return;
    }
  }
}

// The search stops at the first empty slot, since an entry is never placed past one on its probe
// sequence.
std::optional<std::uint32_t> BiffWorkbook::FindShared(std::u16string_view text) const {
  const std::size_t mask = sharedIndex_.size() - 1;
  for (std::size_t slot = HashText(text) & mask; sharedIndex_[slot] != 0; slot = (slot + 1) & mask) {
    if (shared_[sharedIndex_[slot] - 1].text == text) return sharedIndex_[slot] - 1;
  }
  return std::nullopt;
}

std::uint32_t BiffWorkbook::ShareText(std::u16string_view text) {
  // Rebuilds the table when adding one more string would fill more than half of it. The new size
  // is a power of two, at least 64 and at least four times the count. Example: with 40 strings, 82
  // > 64, so the size goes 64 → 128 → 256, the first value that is at least 164.
  if (sharedIndex_.empty() || 2 * (shared_.size() + 1) > sharedIndex_.size()) {
    // Made (or made larger) over every string. Of equal strings the first is found: it comes
    // first on their common probe sequence.
    std::size_t size = 64;
    while (size < 4 * (shared_.size() + 1)) size *= 2;
    sharedIndex_.assign(size, 0);
    for (std::uint32_t i = 0; i < shared_.size(); ++i) IndexShared(i);
  }
  // A string already in the table is reused, so equal texts share one index.
  if (const std::optional<std::uint32_t> found = FindShared(text)) return *found;
  const auto index = static_cast<std::uint32_t>(shared_.size());
  shared_.push_back(SharedString{store_.Add(text)});
  IndexShared(index);
  return index;
}

// Each pair is a column and a shared-string index. The whole input is checked before anything
// changes: indexes must exist and columns must rise strictly. The row goes after the last used row
// and is kept in sheet.cells only; the writer emits its cells as LABELSST records.
bool BiffWorkbook::AppendRow(std::size_t sheetIndex, std::span<const std::pair<std::uint8_t, std::uint32_t>> cells) {
  if (sheetIndex >= sheets_.size() || !sheets_[sheetIndex].worksheet || cells.empty()) return false;
  Sheet& sheet = sheets_[sheetIndex];
  const std::optional<std::uint16_t> last = LastUsedRow(sheetIndex);
  // Adding 1u makes the arithmetic unsigned, so a last row of 0xFFFF cannot wrap around to 0.
  if (last && *last + 1u >= kRowLimit) return false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].second >= shared_.size() || (i > 0 && cells[i].first <= cells[i - 1].first)) return false;
  }
  const std::uint16_t row = last ? static_cast<std::uint16_t>(*last + 1) : 0;
  // Set only once. Appended rows always come after every earlier row, so all cells from this index
  // on are new and stay sorted.
  if (!sheet.firstNewCell) sheet.firstNewCell = sheet.cells.size();
  for (const auto& [column, shared] : cells) {
    CellValue value;
    value.kind = CellValue::Kind::Text;
    value.shared = true;
    value.text = shared;
    sheet.cells.push_back(Cell{row, column, value});
  }
  // The SST header's total counts uses of strings, not distinct strings, so each new cell adds
  // one.
  sharedTotal_ += static_cast<std::uint32_t>(cells.size());
  changed_ = true;
  return true;
}

// ---- Writing ----

std::string BiffWorkbook::Write() const {
  // Returns the original stream when nothing was appended.
  if (!changed_) return stream_;
  std::string out;
  out.reserve(stream_.size() + 32 * shared_.size() + 1024);
  std::vector<std::size_t> boundSheetAt(sheets_.size());
  // The globals come first, and their new length shifts every substream. The BOUNDSHEET position
  // offsets are found here and patched at the end.
  WriteGlobals(out, boundSheetAt);

  std::vector<std::uint32_t> newBegin(substreams_.size());
  for (std::size_t k = 0; k < substreams_.size(); ++k) {
    const Substream& substream = substreams_[k];
    newBegin[k] = static_cast<std::uint32_t>(out.size());
    const Sheet* sheet = substream.sheet ? &sheets_[*substream.sheet] : nullptr;
    // Only sheets that received rows are rebuilt; every other substream is copied byte for byte
    // and has its INDEX moved.
    if (sheet && sheet->firstNewCell) {
      WriteWorksheet(*sheet, out);
      continue;
    }
    out.append(stream_, substream.begin, substream.end - substream.begin);
    // The INDEX of a sheet that moved points at the same records, now elsewhere.
    if (!substream.index) continue;
    // The INDEX keeps its offset within the substream, so its new place is the substream's new
    // start plus that offset.
    const std::size_t indexAt = newBegin[k] + (*substream.index - substream.begin);
    const std::size_t length = Get16(out, indexAt + 2);
    const std::int64_t delta = static_cast<std::int64_t>(newBegin[k]) - substream.begin;
    // From byte 12 of the INDEX body on, each 4-byte field is an absolute position. Any field that
    // lies within the substream moves by delta. Example: a substream from 1000 now starting at
    // 1200 turns a position of 1500 into 1700.
    for (std::size_t field = 12; field + 4 <= length; field += 4) {
      const std::uint32_t position = Get32(out, indexAt + 4 + field);
      if (position >= substream.begin && position < substream.end) {
        Set32(out, indexAt + 4 + field, static_cast<std::uint32_t>(position + delta));
      }
    }
  }
  out.append(stream_, tailBegin_);
  // Points each BOUNDSHEET at the new start of its substream; the +4 in WriteGlobals puts the
  // offset at the position field.
  for (std::size_t s = 0; s < sheets_.size(); ++s) Set32(out, boundSheetAt[s], newBegin[sheets_[s].substream]);
  return out;
}

// Copies the global records, replacing the SST and its CONTINUEs with a new one. The old EXTSST
// and its CONTINUEs are dropped because WriteSharedStrings writes a fresh one. With no SST, a new
// one goes just before the EOF.
void BiffWorkbook::WriteGlobals(std::string& out, std::vector<std::size_t>& boundSheetAt) const {
  std::vector<std::optional<std::size_t>> sheetOfRecord(globals_.size());
  for (std::size_t s = 0; s < sheets_.size(); ++s) sheetOfRecord[sheets_[s].boundSheetRecord] = s;
  bool skipContinues = false;
  for (std::size_t i = 0; i < globals_.size(); ++i) {
    const Record& record = globals_[i];
    if (record.type == kContinue && skipContinues) continue;
    skipContinues = false;
    if (i == sstRecord_ || record.type == kExtSst) {
      if (i == sstRecord_) WriteSharedStrings(out);
      skipContinues = true;
      continue;
    }
    if (record.type == kEof && !sstRecord_) WriteSharedStrings(out);
    if (sheetOfRecord[i]) boundSheetAt[*sheetOfRecord[i]] = out.size() + 4;
    out.append(stream_, record.offset, 4u + record.length);
  }
}

// The SST can grow past one record, so the SST is split into CONTINUE records as it is written.
// The EXTSST written after it points at every perBucket-th string.
void BiffWorkbook::WriteSharedStrings(std::string& out) const {
  // EXTSST indexes every dsst-th string, in at most 128 buckets.
  const std::size_t perBucket = std::max<std::size_t>(8, (shared_.size() + 127) / 128);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
  {
    // Scoped, so the SST's last length is written before the EXTSST is appended.
    ContinuedWriter record(out, kSst);
    Put32(out, sharedTotal_);
    Put32(out, static_cast<std::uint32_t>(shared_.size()));
    for (std::size_t i = 0; i < shared_.size(); ++i) {
      const std::u16string_view text = shared_[i].text;
      static const Extra kNone;
      const Extra& shared = shared_[i].extra == kNoExtra ? kNone : extras_[shared_[i].extra];
      const bool oneByte = FitsInByte(text);
      // The header and the first character (both halves of a surrogate pair) stay together.
      const std::size_t header = 3 + (shared.runs.empty() ? 0 : 2) + (shared.phonetic.empty() ? 0 : 4);
      // Example: a two-byte text starting with a high surrogate needs 4 bytes, so both halves of
      // the pair fit alongside the header.
      const std::size_t firstCharacter = text.empty() ? 0 : oneByte ? 1 : (IsHighSurrogate(text[0]) ? 4 : 2);
      if (record.Room() < header + firstCharacter) record.Continue();
      // A bucket holds the string's absolute position and its offset within the current record,
      // header included.
      if (i % perBucket == 0) {
        buckets.emplace_back(static_cast<std::uint32_t>(out.size()),
                             static_cast<std::uint16_t>(record.OffsetInRecord()));
      }
      Put16(out, static_cast<std::uint16_t>(text.size()));
      Put8(out, static_cast<std::uint8_t>((oneByte ? 0 : 1) | (shared.runs.empty() ? 0 : 0x08) |
                                          (shared.phonetic.empty() ? 0 : 0x04)));
      if (!shared.runs.empty()) Put16(out, static_cast<std::uint16_t>(shared.runs.size() / 4));
      if (!shared.phonetic.empty()) Put32(out, static_cast<std::uint32_t>(shared.phonetic.size()));
      // Characters go on behind a new option byte; a surrogate pair is never cut in two.
      for (std::size_t c = 0; c < text.size();) {
        // A chunk after the first means the previous record filled up, so a fresh CONTINUE starts
        // with this string's option byte.
        if (c > 0 || record.Room() == 0) {
          record.Continue();
          Put8(out, oneByte ? 0 : 1);
        }
        std::size_t n = std::min(text.size() - c, record.Room() / (oneByte ? 1 : 2));
        // Ends the chunk before a high surrogate so the pair moves together into the next record.
        // n > 1 makes sure each pass still writes at least one character.
        if (!oneByte && c + n < text.size() && n > 1 && IsHighSurrogate(text[c + n - 1])) --n;
        for (std::size_t k = c; k < c + n; ++k)
          oneByte ? Put8(out, static_cast<std::uint8_t>(text[k])) : Put16(out, text[k]);
        c += n;
      }
      // Runs are written as whole 4-byte entries and are never split between records.
      for (std::size_t r = 0; r < shared.runs.size(); r += 4) {
        if (record.Room() < 4) record.Continue();
        out.append(shared.runs, r, 4);
      }
      // Phonetic bytes may be split at any byte.
      for (std::size_t p = 0; p < shared.phonetic.size();) {
        if (record.Room() == 0) record.Continue();
        const std::size_t n = std::min(record.Room(), shared.phonetic.size() - p);
        out.append(shared.phonetic, p, n);
        p += n;
      }
    }
  }
  // The EXTSST body holds perBucket, then for each bucket its position, its offset in record, and
  // two zero bytes.
  std::string body;
  Put16(body, static_cast<std::uint16_t>(perBucket));
  for (const auto& [position, offset] : buckets) {
    Put32(body, position);
    Put16(body, offset);
    Put16(body, 0);
  }
  PutRecord(out, kExtSst, body);
}

// Merges existing ROW records and cell records, both sorted by row, into one entry per row number;
// a row may have only a ROW record or only cells. Appended rows follow, each as its own entry,
// since they lie past every existing row.
std::vector<BiffWorkbook::PlannedRow> BiffWorkbook::PlanRows(const Sheet& sheet) {
  std::vector<PlannedRow> rows;
  std::size_t r = 0;
  std::size_t c = 0;
  const std::vector<RowRecord>& rowRecords = sheet.rowRecords;
  const std::vector<CellRecords>& cells = sheet.cellRecords;
  while (r < rowRecords.size() || c < cells.size()) {
    PlannedRow planned;
    // 0xFFFF stands in for a list that is used up, so min picks the other list's row.
    planned.row = std::min(r < rowRecords.size() ? rowRecords[r].row : std::uint16_t{0xFFFF},
                           c < cells.size() ? cells[c].row : std::uint16_t{0xFFFF});
    if (r < rowRecords.size() && rowRecords[r].row == planned.row) planned.rowRecord = &rowRecords[r];
    while (r < rowRecords.size() && rowRecords[r].row == planned.row) ++r;  // a second ROW for a row is dropped
    planned.firstCells = c;
    while (c < cells.size() && cells[c].row == planned.row) ++c;
    planned.endCells = c;
    rows.push_back(planned);
  }
  const std::vector<Cell>& added = sheet.cells;
  // Each run of appended cells with the same row becomes one planned row.
  for (std::size_t i = sheet.firstNewCell.value_or(added.size()); i < added.size();) {
    PlannedRow planned;
    planned.row = added[i].row;
    planned.firstNewCell = i;
    while (i < added.size() && added[i].row == planned.row) ++i;
    planned.endNewCells = i;
    rows.push_back(planned);
  }
  return rows;
}

namespace {

// The row blocks: runs of rows within the same 32 rows.
template <typename Rows>
std::vector<std::size_t> BlockStarts(const Rows& rows, std::size_t perBlock) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Example: rows 5, 31, 32 and 70 give starts at indices 0, 2 and 3.
    if (i == 0 || rows[i].row / perBlock != rows[i - 1].row / perBlock) starts.push_back(i);
  }
  return starts;
}

}  // namespace

// Replays the pieces in order. The INDEX is written zero-filled and patched once the cell area and
// the default width's record have their offsets.
void BiffWorkbook::WriteWorksheet(const Sheet& sheet, std::string& out) const {
  const std::vector<PlannedRow> rows = PlanRows(sheet);
  const std::size_t blocks = BlockStarts(rows, kRowsPerBlock).size();
  std::optional<std::size_t> indexAt;
  std::uint32_t defaultWidthAt = 0;
  std::vector<std::uint32_t> dbCells;
  for (const Piece& piece : sheet.pieces) {
    switch (piece.part) {
      case Part::Copy:
        out.append(stream_, piece.begin, piece.end - piece.begin);
        break;
      case Part::DefaultWidth:
        defaultWidthAt = static_cast<std::uint32_t>(out.size());
        out.append(stream_, piece.begin, piece.end - piece.begin);
        break;
      case Part::Index:
        indexAt = out.size();
        Put16(out, kIndex);
        // The INDEX body is 16 fixed bytes plus 4 per block for its DBCELL position.
        Put16(out, static_cast<std::uint16_t>(16 + 4 * blocks));
        out.append(16 + 4 * blocks, '\0');
        break;
      case Part::CellArea:
        WriteCellArea(sheet, rows, out, dbCells);
        break;
    }
  }
  if (!indexAt) return;
  // The rows that hold cells, the default column width's record and each block's DBCELL.
  const std::size_t body = *indexAt + 4;
  if (!sheet.cells.empty()) {
    // Stores the first row and the last row + 1; this relies on sheet.cells being sorted by row.
    Set32(out, body + 4, sheet.cells.front().row);
    Set32(out, body + 8, sheet.cells.back().row + 1u);
  }
  Set32(out, body + 12, defaultWidthAt);
  // Left at 0 when the sheet has no DEFCOLWIDTH piece.
  for (std::size_t b = 0; b < dbCells.size() && b < blocks; ++b) Set32(out, body + 16 + 4 * b, dbCells[b]);
}

void BiffWorkbook::WriteCellArea(const Sheet& sheet, std::span<const PlannedRow> rows, std::string& out,
                                 std::vector<std::uint32_t>& dbCells) const {
  // The DIMENSIONS body: first row and last row + 1 (32-bit each), first column and last column +
  // 1, then two zero bytes. It stays all zero when there are no cells.
  std::string dimensions(14, '\0');
  if (!sheet.cells.empty()) {
    std::uint8_t first = 0xFF;
    std::uint8_t last = 0;
    for (const Cell& cell : sheet.cells) {
      first = std::min(first, cell.column);
      last = std::max(last, cell.column);
    }
    Set32(dimensions, 0, sheet.cells.front().row);
    Set32(dimensions, 4, sheet.cells.back().row + 1u);
    Set16(dimensions, 8, first);
    Set16(dimensions, 10, static_cast<std::uint16_t>(last + 1));
  }
  PutRecord(out, kDimensions, dimensions);

  // Finds the column range for a new ROW record, from existing cell records or from appended
  // cells. Example: appended cells at columns 2 and 5 give (2, 6). A row with no cells gives (0,
  // 0).
  const auto columnsOf = [&](const PlannedRow& planned) {
    std::pair<std::uint16_t, std::uint16_t> span{0xFF, 0};
    for (std::size_t i = planned.firstCells; i < planned.endCells; ++i) {
      span.first = std::min<std::uint16_t>(span.first, sheet.cellRecords[i].firstColumn);
      span.second = std::max<std::uint16_t>(span.second, sheet.cellRecords[i].lastColumn + 1);
    }
    if (planned.endNewCells > planned.firstNewCell) {
      span.first = sheet.cells[planned.firstNewCell].column;
      span.second = sheet.cells[planned.endNewCells - 1].column + 1;
    }
    if (span.second == 0) span.first = 0;
    return span;
  };
  const auto putRow = [&](const PlannedRow& planned) {
    // An existing ROW record is copied unchanged.
    if (planned.rowRecord) {
      out.append(stream_, planned.rowRecord->begin, planned.rowRecord->end - planned.rowRecord->begin);
      return;
    }
    const auto [first, end] = columnsOf(planned);
    Put16(out, kRow);
    Put16(out, 16);
    Put16(out, planned.row);
    Put16(out, first);
    Put16(out, end);
    Put16(out, sheet.rowHeight);
    Put32(out, 0);
    Put16(out, 0x0100);  // no outline, height not set by hand, no format of its own
    Put16(out, 0x000F);
  };
  const auto putCells = [&](const PlannedRow& planned) {
    for (std::size_t i = planned.firstCells; i < planned.endCells; ++i) {
      out.append(stream_, sheet.cellRecords[i].begin, sheet.cellRecords[i].end - sheet.cellRecords[i].begin);
    }
    // Appended cells are written as LABELSST records with the default cell format and their
    // shared-string index.
    for (std::size_t i = planned.firstNewCell; i < planned.endNewCells; ++i) {
      Put16(out, kLabelSst);
      Put16(out, 10);
      Put16(out, planned.row);
      Put16(out, sheet.cells[i].column);
      Put16(out, cellFormat_);
      Put32(out, sheet.cells[i].value.text);
    }
  };

  const std::vector<std::size_t> starts = BlockStarts(rows, kRowsPerBlock);
  for (std::size_t b = 0; b < starts.size(); ++b) {
    const std::size_t begin = starts[b];
    const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : rows.size();
    const std::size_t firstRowAt = out.size();
    for (std::size_t i = begin; i < end; ++i) putRow(rows[i]);
    // Each row's first cell: the first from the end of the first ROW record, the others from the
    // first cell of the row before.
    std::size_t previous = firstRowAt + 4 + Get16(out, firstRowAt + 2);
    std::string offsets;
    for (std::size_t i = begin; i < end; ++i) {
      Put16(offsets, static_cast<std::uint16_t>(out.size() - previous));
      previous = out.size();
      putCells(rows[i]);
    }
    // Records where this block's DBCELL starts, for the INDEX.
    dbCells.push_back(static_cast<std::uint32_t>(out.size()));
    std::string body;
    // The first DBCELL field is the distance back from the DBCELL to the block's first ROW record.
    Put32(body, static_cast<std::uint32_t>(out.size() - firstRowAt));
    body += offsets;
    PutRecord(out, kDbCell, body);
  }
}

}  // namespace platform

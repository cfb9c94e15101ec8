// The "Workbook" stream of an Excel 97-2003 file (BIFF8, [MS-XLS]): read for the cells of its
// worksheets, and written back with rows appended to them.
//
// Reading takes BIFF8 only (BOF version 0x0600) and refuses an encrypted workbook (FILEPASS) and
// anything damaged: a record running past the end, a substream without its EOF, a sheet that
// points at no substream, a shared string table that runs out or a cell that names a string it
// does not hold. Texts are UTF-16, as the file has them.
//
// Writing keeps every record as it was except these: the shared string table (SST, with the new
// strings after the old ones, which keep their indices, and EXTSST, its index); the positions in
// BOUNDSHEET and INDEX records, which follow the records that moved; and the cell area of each
// worksheet that got rows: DIMENSIONS, then the rows in blocks of up to 32 (the ROW records, the
// cells of those rows, a DBCELL with the blocks' offsets), and an INDEX that points at the DBCELLs.
// The cells of the old rows are copied as they were; a new row's cells are LABELSST records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An Excel 97-2003 file is a compound file of this class, {00020820-0000-0000-C000-000000000046},
// whose root storage holds the workbook stream under this name.
inline constexpr std::array<std::uint8_t, 16> kWorkbookClass = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr std::u16string_view kWorkbookStream = u"Workbook";

struct CellValue {
  enum class Kind : std::uint8_t { Blank, Text, Number, Boolean, Error };
  Kind kind = Kind::Blank;
  std::uint8_t code = 0;   // Boolean: 0 or 1; Error: the error code
  bool shared = false;     // Text: a string of the shared string table (else one of the cell's own)
  std::uint32_t text = 0;  // Text: its index (BiffWorkbook::Text gives it)
  double number = 0.0;     // Number
};

struct Cell {
  std::uint16_t row = 0;
  std::uint8_t column = 0;
  CellValue value;
};

class BiffWorkbook {
 public:
  // Rows are numbered 0 to 65535, columns 0 to 255.
  static constexpr std::uint32_t kRowLimit = 65536;
  static constexpr std::size_t kColumnLimit = 256;
  // The longest text a cell holds.
  static constexpr std::size_t kMaxTextLength = 32767;

  // nullopt, with the reason in *error (when given), when the stream cannot be read.
  static std::optional<BiffWorkbook> Read(std::string stream, std::string* error = nullptr);

  std::size_t SheetCount() const { return sheets_.size(); }
  const std::u16string& SheetName(std::size_t sheet) const { return sheets_[sheet].name; }
  // Worksheets hold cells; chart sheets, macro sheets and modules do not.
  bool IsWorksheet(std::size_t sheet) const { return sheets_[sheet].worksheet; }

  // A worksheet's cells ordered by row, then column; of two records for the same cell the later
  // one comes last.
  std::span<const Cell> Cells(std::size_t sheet) const { return sheets_[sheet].cells; }
  std::span<const Cell> RowCells(std::size_t sheet, std::uint16_t row) const;
  // The last row that holds a cell or has a ROW record of its own; nullopt for an empty sheet.
  std::optional<std::uint16_t> LastUsedRow(std::size_t sheet) const;
  std::u16string_view Text(const CellValue& value) const {
    return value.shared ? shared_[value.text].text : ownTexts_[value.text];
  }

  // The index in the shared string table of a text, added when it is not there yet.
  std::uint32_t ShareText(std::u16string_view text);
  // Adds a row below the last used row of a worksheet (row 0 of an empty one): for each pair, a
  // cell in that column holding that shared string. Columns ascending, each once. False, and
  // nothing changes, when the sheet is not a worksheet, its last row is taken, or a pair is bad.
  bool AppendRow(std::size_t sheet, std::span<const std::pair<std::uint8_t, std::uint32_t>> cells);

  // Whether a row was appended since reading.
  bool Changed() const { return changed_; }
  // The stream with the appended rows (the stream as read when nothing changed).
  std::string Write() const;

  // A record of the stream: its type and where its body lies.
  struct Record {
    std::uint16_t type = 0;
    std::uint32_t offset = 0;  // of the 4-byte header
    std::uint16_t length = 0;  // of the body
  };

 private:
  // Texts are kept in large blocks that never move, so views of them stay valid.
  class TextStore {
   public:
    std::u16string_view Add(std::u16string_view text);

   private:
    static constexpr std::size_t kBlock = 1 << 15;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* filling_ = nullptr;  // the block being filled
    std::size_t used_ = kBlock;    // of it
  };
  struct SharedString {
    std::u16string_view text;
    std::uint32_t extra = kNoExtra;  // into extras_
  };
  static constexpr std::uint32_t kNoExtra = 0xFFFFFFFF;
  struct Extra {
    std::string runs;      // formatting runs as read, 4 bytes each
    std::string phonetic;  // the phonetic block as read
  };
  // Cell records of a worksheet as read, with the records that belong to them (STRING, SHRFMLA,
  // ARRAY, TABLE, CONTINUE): a byte range of the stream.
  struct CellRecords {
    std::uint16_t row = 0;
    std::uint8_t firstColumn = 0;
    std::uint8_t lastColumn = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  struct RowRecord {
    std::uint16_t row = 0;
    std::uint32_t begin = 0;  // the whole record, header included
    std::uint32_t end = 0;
  };
  // Where the rebuilt parts of a worksheet go among the records that are copied.
  enum class Part : std::uint8_t { Copy, Index, CellArea, DefaultWidth };
  struct Piece {
    Part part = Part::Copy;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  struct Sheet {
    std::u16string name;
    bool worksheet = false;
    std::uint32_t boundSheetRecord = 0;  // index in globals_
    std::size_t substream = 0;           // index in substreams_
    std::vector<Cell> cells;
    std::vector<CellRecords> cellRecords;     // ordered by row, stable
    std::vector<RowRecord> rowRecords;        // ordered by row
    std::optional<std::size_t> firstNewCell;  // cells from here on were appended
    std::vector<Piece> pieces;                // the substream, for rewriting
    std::uint16_t rowHeight = 255;            // for new ROW records
  };
  struct Substream {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::optional<std::uint32_t> index;  // offset of its INDEX record
    std::optional<std::size_t> sheet;    // the sheet whose BOUNDSHEET points here
  };
  // One row of a worksheet's cell area as it is written.
  struct PlannedRow {
    std::uint16_t row = 0;
    const RowRecord* rowRecord = nullptr;
    std::size_t firstCells = 0;  // cellRecords [firstCells, endCells)
    std::size_t endCells = 0;
    std::size_t firstNewCell = 0;  // appended cells [firstNewCell, endNewCells)
    std::size_t endNewCells = 0;
  };

  BiffWorkbook() = default;
  bool ReadGlobals(std::string* error);
  bool ReadSubstreams(std::string* error);
  bool ReadWorksheet(Sheet& sheet, const Substream& substream, std::string* error);
  bool ReadSharedStrings(std::span<const Record> records, std::string* error);
  std::string_view Body(const Record& record) const {
    return std::string_view(stream_).substr(record.offset + 4, record.length);
  }

  void WriteGlobals(std::string& out, std::vector<std::size_t>& boundSheetAt) const;
  void WriteSharedStrings(std::string& out) const;
  void WriteWorksheet(const Sheet& sheet, std::string& out) const;
  static std::vector<PlannedRow> PlanRows(const Sheet& sheet);
  void WriteCellArea(const Sheet& sheet, std::span<const PlannedRow> rows, std::string& out,
                     std::vector<std::uint32_t>& dbCells) const;

  std::string stream_;
  std::vector<Record> globals_;
  std::vector<Substream> substreams_;
  std::uint32_t tailBegin_ = 0;  // bytes after the last substream, kept as they are
  std::vector<Sheet> sheets_;
  void IndexShared(std::uint32_t index);
  std::optional<std::uint32_t> FindShared(std::u16string_view text) const;

  TextStore store_;
  std::vector<std::u16string_view> ownTexts_;  // of LABEL, RSTRING and formula cells
  std::vector<SharedString> shared_;
  std::vector<Extra> extras_;
  std::uint32_t sharedTotal_ = 0;         // the SST's count of references
  std::optional<std::size_t> sstRecord_;  // index in globals_ of the SST
  std::uint16_t cellFormat_ = 15;         // the XF of new cells
  // The shared strings by their texts, made at the first ShareText: open addressing, each slot 0
  // or a string's index plus one, at most half of them taken.
  std::vector<std::uint32_t> sharedIndex_;
  bool changed_ = false;
};

}  // namespace platform

// The rows of a multi-column list, kept compactly so that a list can hold ten million rows. A row's
// cells lie back to back in one record: the cell count, then per cell a variable-length head and
// the cell's bytes. The head of a text is its byte count times two; a text of decimal digits that
// its number gives back (no leading zero, at most 18 digits: a row number, a phone number) is kept
// as that number, its head being the number times two plus one, with no bytes behind it.
//
// Records are packed into large chunks, each row knowing where its record starts; a row that has
// never had a cell written has no record. Rows appended with their cells, and cells written left
// to right into the row written last (how a list is filled), are written where the free space
// starts; a cell rewritten with a head and bytes as long is written over; any other write moves the
// row's record to the end, and the space of the records left behind is won back by packing the
// chunks again once it outweighs the records alive. Every call may come from any thread; one lock
// guards the whole store, and the row count can be read without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/codec.h"

namespace platform {

class RowStore {
 public:
  explicit RowStore(std::int32_t rowLimit = std::numeric_limits<std::int32_t>::max()) { SetRowLimit(rowLimit); }
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  ~RowStore();

  // Appends an empty row; gives its number, counted from 1, or 0 when the store already holds its
  // limit of rows or memory for another cannot be had.
  std::int32_t AppendRow();
  // Appends rows with their cells under one lock: cells holds columns texts for each row, one row
  // after the other, and each row is kept as AppendRow and SetCell from the first column on would
  // keep it. Gives how many rows were appended: fewer than cells holds when the store reaches its
  // limit. Memory that cannot be had throws std::bad_alloc, the rows appended until then kept.
  std::int32_t AppendRows(std::span<const std::string_view> cells, std::size_t columns);
  // The most rows the store takes (at least 0); rows beyond a lowered limit stay.
  void SetRowLimit(std::int32_t rows);
  // How many more rows the store takes.
  std::int32_t RowRoom() const;
  // Writes the cell in row and column (both from 1); false and nothing written when the row does not
  // exist or the column is below 1.
  bool SetCell(std::int32_t row, std::int32_t column, std::string_view text);
  // The cell's text; empty for a cell never written, a missing row or column.
  Text Cell(std::int32_t row, std::int32_t column) const;
  std::int32_t RowCount() const { return rowCount_.load(std::memory_order_acquire); }
  // Removes every row.
  void Clear();

 private:
  // The store's blocks of memory. One of a large page or more starts at a large page, so that the
  // system can give it in whole large pages (see HavePages): on a virtual machine, memory in 4 KiB
  // pages costs many times more to write the first time and to reach. Items are not initialised;
  // throws std::bad_alloc when the memory cannot be had.
  static void* AllocateBlock(std::size_t size);
  struct FreeBlock {
    std::size_t size;  // as allocated
    void operator()(void* block) const;
  };
  template <typename T>
  using Block = std::unique_ptr<T[], FreeBlock>;
  template <typename T>
  static Block<T> NewBlock(std::size_t count) {
    return Block<T>(static_cast<T*>(AllocateBlock(count * sizeof(T))), FreeBlock{count * sizeof(T)});
  }

  struct Chunk {
    Block<unsigned char> bytes;
    std::size_t size;
  };
  // Where a record starts: its chunk's index plus one in the high half, the offset in the low half;
  // 0 for a row without a record.
  using Place = std::uint64_t;
  struct Room {
    unsigned char* bytes;
    Place place;
    bool atEnd;  // in the chunk being filled, right before its free space
  };

  // The rows' places, in blocks that are added as the rows grow: a growing list never copies them.
  class PlaceIndex {
   public:
    std::size_t size() const { return size_; }
    Place& operator[](std::size_t row) { return blocks_[row / kBlock][row % kBlock]; }
    Place operator[](std::size_t row) const { return blocks_[row / kBlock][row % kBlock]; }
    static constexpr std::size_t kBlock = 262144;  // a large page of places
    // The places free at the end of the last block, to be written and then counted with Grow; when
    // the last block is full, those of a new block, spare when given (and then taken), else
    // allocated. Throws std::bad_alloc, the index unchanged, when a block cannot be had.
    std::span<Place> FreePlaces(Block<Place>& spare);
    // Counts n more places, written into the free places, as the index's.
    void Grow(std::size_t n) { size_ += n; }
    // Makes the index rows places of 0.
    void assign(std::size_t rows);
    void clear();
    void swap(PlaceIndex& other) noexcept;

   private:
    std::vector<Block<Place>> blocks_;
    std::size_t size_ = 0;
  };

  unsigned char* At(Place place) const {
    return chunks_[(place >> 32) - 1].bytes.get() + static_cast<std::uint32_t>(place);
  }
  // Room for a record of size bytes.
  Room Reserve(std::size_t size);
  // Writes records of rows (columns cells each, from cells on) behind each other into the chunk
  // being filled for as long as it has room, their places into places; gives how many it wrote, at
  // most count. Never throws.
  std::size_t AppendInPlace(const std::string_view* cells, std::size_t columns, Place* places, std::size_t count);
  // Writes the record of a row wherever Reserve finds room for it.
  Room AppendRecord(const std::string_view* cells, std::size_t columns);
  // Writes the row's record anew at the end with the cell at index set to text.
  void Rewrite(std::int32_t row, std::size_t index, std::string_view text);
  // The spare chunk when it has size bytes, its pages written by then; else nullptr, the spare
  // freed.
  Block<unsigned char> TakeSpare(std::size_t size);
  // Makes a chunk of size bytes, and a block of places when none is spare, ready ahead of need: a
  // helper thread has the system give their pages (zeroed, which is most of the cost) while the
  // chunk before fills. Nothing for small chunks, or when the memory or the thread cannot be had.
  void PrepareSpare(std::size_t size);
  // The free places of the index (see PlaceIndex::FreePlaces), with the spare block of places when
  // the index needs a block.
  std::span<Place> FreePlaces();
  // Waits until the helper making the spare ready is done with it.
  void WaitForSpare();
  void DropSpare();
  // Packs every record into fresh chunks, in row order.
  void Pack();
  void FreeAll();

  // A chunk and a block of places made ready ahead of need (see PrepareSpare).
  struct Spare {
    Block<unsigned char> bytes;
    std::size_t size = 0;
    Block<Place> places;
    // Counted down by the helper once it has written the pages. The helper is detached, as a list
    // may live as long as the program; the spare is neither used nor freed before the count is 0.
    std::shared_ptr<std::latch> touched;
  };

  mutable std::mutex lock_;
  PlaceIndex rows_;
  Spare spare_;
  std::vector<Chunk> chunks_;
  std::size_t filling_ = 0;  // index plus one of the chunk being filled; 0 for none
  std::size_t used_ = 0;     // bytes used in the chunk being filled
  std::size_t held_ = 0;     // bytes in all chunks
  std::size_t live_ = 0;     // bytes of the rows' records
  std::int32_t endRow_ = 0;  // the row whose record ends where the free space starts; 0 for none
  std::int32_t rowLimit_ = std::numeric_limits<std::int32_t>::max();
  std::atomic<std::int32_t> rowCount_{0};
};

}  // namespace platform

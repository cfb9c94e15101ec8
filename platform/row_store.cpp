#include "platform/row_store.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {
namespace {

// The chunk being filled grows with the store, from kFirstChunk to kLargestChunk bytes; a record
// of more than a quarter of that gets a chunk of its own, so that at most a quarter of a filled
// chunk is left unused.
constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kLargestChunk = std::size_t{8} << 20;
// Chunks from this size on are made ready ahead of need (see PrepareSpare).
constexpr std::size_t kSmallestSpare = std::size_t{1} << 20;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

// A million rows take tens of megabytes, and on a virtual machine a fault for each 4 KiB page first
// written costs more than writing the rows: a block's pages are asked for in one call, as large
// pages when the block spans a large page or more. Where the system cannot do that, a byte of each
// page is written.
void HavePages(void* block, std::size_t size) {
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kPageSize - 1) & ~(kPageSize - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPageSize - 1);
  if (end <= begin) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (end - begin >= kLargePage) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
  for (std::uintptr_t page = begin; page < end; page += kPageSize) *reinterpret_cast<volatile unsigned char*>(page) = 0;
}

// Counts and heads are written seven bits to a byte, low bits first, the top bit set on every byte
// but the last. Gives where the count ends.
unsigned char* PutCount(unsigned char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<unsigned char>(value);
  return out;
}

constexpr std::size_t kLongestCount = 10;  // bytes of a count of 64 bits

std::size_t CountSize(std::uint64_t value) { return (static_cast<std::size_t>(std::bit_width(value | 1)) + 6) / 7; }

std::uint64_t GetCount(const unsigned char*& in) {
  std::uint64_t value = 0;
  int shift = 0;
  while (*in & 0x80) {
    value |= static_cast<std::uint64_t>(*in++ & 0x7F) << shift;
    shift += 7;
  }
  value |= static_cast<std::uint64_t>(*in++) << shift;
  return value;
}

// Digit texts are read eight bytes at a time, as words whose lowest byte is the first.

// Eight or four bytes from p, the first in the lowest byte.
std::uint64_t LoadEight(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
std::uint64_t LoadFour(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// Whether every byte of the word is a decimal digit: no byte above '9' or below '0'. A carry or
// borrow can only come from a byte that is no digit, and that byte is flagged itself.
bool AllDigits(std::uint64_t word) {
  return (((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080) == 0;
}

// The number of a word of eight digits: pairs of digits, then fours, then all eight, each a
// multiplication that adds a group times its weight to the group after it.
std::uint64_t EightDigits(std::uint64_t word) {
  word = (word & 0x0F0F0F0F0F0F0F0F) * (10 << 8 | 1) >> 8;
  word = (word & 0x00FF00FF00FF00FF) * (100 << 16 | 1) >> 16;
  return (word & 0x0000FFFF0000FFFF) * (std::uint64_t{10000} << 32 | 1) >> 32;
}

constexpr std::uint64_t kNoNumber = ~std::uint64_t{0};

// The number of the n (1 to 16) digits from p; kNoNumber when a byte is no digit. The last digits
// (up to eight) are read as the top bytes of a word whose bytes below are made '0', so that the
// word holds the same number written with eight digits; the bytes read all lie within the n.
[[gnu::always_inline]] inline std::uint64_t ReadDigits(const char* p, std::size_t n) {
  static constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  const std::size_t k = n > 8 ? n - 8 : n;  // the last digits
  std::uint64_t last;
  if (n >= 8) {
    last = LoadEight(p + n - 8);
  } else if (n >= 4) {
    last = LoadFour(p) << (8 * (8 - n)) | LoadFour(p + n - 4) << 32;
  } else {
    const auto byte = [](char c, std::size_t at) { return std::uint64_t{static_cast<unsigned char>(c)} << (8 * at); };
    last = byte(p[0], 8 - n) | byte(p[n / 2], 8 - n + n / 2) | byte(p[n - 1], 7);
  }
  const std::size_t below = 8 * (8 - k);
  last = last >> below << below | kZeros >> 1 >> (63 - below);  // in two steps: no shift by 64
  if (n <= 8) return AllDigits(last) ? EightDigits(last) : kNoNumber;
  const std::uint64_t first = LoadEight(p);
  if (!AllDigits(first) || !AllDigits(last)) return kNoNumber;
  return EightDigits(first) * kPowersOfTen[k] + EightDigits(last);
}

constexpr std::size_t kMostDigits = 18;  // below 2^60, so that the head stays within 64 bits

// The head of a text of 1 to kMostDigits bytes whose first is a digit (see HeadOf). Not inlined:
// the texts that are no number stay on a short path.
[[gnu::noinline]] std::uint64_t DigitsHead(std::string_view text) {
  std::uint64_t number = kNoNumber;
  if (text[0] == '0') {
    if (text.size() == 1) number = 0;  // a leading zero is not given back by the number
  } else if (text.size() <= 16) {
    number = ReadDigits(text.data(), text.size());
  } else {
    const std::size_t n = text.size() - 16;
    const std::uint64_t first = ReadDigits(text.data(), n), last = ReadDigits(text.data() + n, 16);
    if (first != kNoNumber && last != kNoNumber) number = first * 10000000000000000 + last;
  }
  return number != kNoNumber ? number << 1 | 1 : static_cast<std::uint64_t>(text.size()) << 1;
}

// The head of a cell: its number times two plus one when the text is digits that the number gives
// back, else the text's byte count times two.
std::uint64_t HeadOf(std::string_view text) {
  // Most texts that are no number end here, at their first byte.
  if (text.size() - 1 < kMostDigits && static_cast<unsigned char>(text[0] - '0') <= 9) return DigitsHead(text);
  return static_cast<std::uint64_t>(text.size()) << 1;
}

// Copies n bytes; those of a short text without a call.
[[gnu::always_inline]] inline void CopyBytes(unsigned char* out, const char* p, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(out, p, 8);
    std::memcpy(out + n - 8, p + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(out, p, 4);
    std::memcpy(out + n - 4, p + n - 4, 4);
  } else if (n != 0) {
    std::memcpy(out, p, n);
  }
}

// One cell as it is kept: its head, and its bytes when it is a text. A number never takes more
// bytes than its text would.
struct CellCode {
  std::uint64_t head = 0;
  std::string_view bytes;  // empty for a number

  CellCode() = default;
  explicit CellCode(std::string_view text) : head(HeadOf(text)) {
    if ((head & 1) == 0) bytes = text;
  }
  std::size_t size() const { return CountSize(head) + bytes.size(); }
  unsigned char* Put(unsigned char* out) const {
    out = PutCount(out, head);
    if ((head & 1) != 0) return out;
    CopyBytes(out, bytes.data(), bytes.size());
    return out + bytes.size();
  }
};

// Steps over the cell at p; gives its text when asked for.
const unsigned char* SkipCell(const unsigned char* p) {
  const std::uint64_t head = GetCount(p);
  return (head & 1) != 0 ? p : p + (head >> 1);
}

Text ReadCell(const unsigned char* p) {
  const std::uint64_t head = GetCount(p);
  if ((head & 1) == 0) return Text(reinterpret_cast<const char*>(p), head >> 1);
  char digits[20];
  return Text(digits, std::to_chars(digits, digits + sizeof digits, head >> 1).ptr);
}

std::size_t RecordSize(const unsigned char* record) {
  const unsigned char* p = record;
  const std::uint64_t count = GetCount(p);
  for (std::uint64_t i = 0; i < count; ++i) p = SkipCell(p);
  return static_cast<std::size_t>(p - record);
}

// A cell of a record as it is kept: where it starts and how many bytes it takes, head included.
struct KeptCell {
  const unsigned char* data;
  std::size_t size;
};

}  // namespace

void* RowStore::AllocateBlock(std::size_t size) {
  return size >= kLargePage ? ::operator new[](size, std::align_val_t{kLargePage}) : ::operator new[](size);
}

void RowStore::FreeBlock::operator()(void* block) const {
  if (size >= kLargePage) {
    ::operator delete[](block, std::align_val_t{kLargePage});
  } else {
    ::operator delete[](block);
  }
}

std::span<RowStore::Place> RowStore::PlaceIndex::FreePlaces(Block<Place>& spare) {
  if (size_ == blocks_.size() * kBlock) {
    blocks_.reserve(blocks_.size() + 1);
    Block<Place> block = std::move(spare);
    if (!block) {
      block = NewBlock<Place>(kBlock);
      HavePages(block.get(), kBlock * sizeof(Place));
    }
    blocks_.push_back(std::move(block));
  }
  return {blocks_[size_ / kBlock].get() + size_ % kBlock, kBlock - size_ % kBlock};
}

void RowStore::PlaceIndex::assign(std::size_t rows) {
  PlaceIndex index;
  index.blocks_.reserve((rows + kBlock - 1) / kBlock);
  while (index.blocks_.size() * kBlock < rows) {
    index.blocks_.push_back(NewBlock<Place>(kBlock));
    std::fill_n(index.blocks_.back().get(), kBlock, Place{0});
  }
  index.size_ = rows;
  swap(index);
}

void RowStore::PlaceIndex::clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
}

void RowStore::PlaceIndex::swap(PlaceIndex& other) noexcept {
  blocks_.swap(other.blocks_);
  std::swap(size_, other.size_);
}

RowStore::~RowStore() { DropSpare(); }

std::int32_t RowStore::AppendRow() {
  std::lock_guard lock(lock_);
  if (rows_.size() >= static_cast<std::size_t>(rowLimit_)) return 0;
  try {
    FreePlaces()[0] = 0;
    rows_.Grow(1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const auto count = static_cast<std::int32_t>(rows_.size());
  rowCount_.store(count, std::memory_order_release);
  return count;
}

std::int32_t RowStore::AppendRows(std::span<const std::string_view> cells, std::size_t columns) {
  if (columns == 0) return 0;
  std::lock_guard lock(lock_);
  const std::size_t room = static_cast<std::size_t>(rowLimit_) - std::min(rows_.size(), std::size_t(rowLimit_));
  const std::size_t rows = std::min(cells.size() / columns, room);
  // The rows appended are shown by the row count when this returns, also when memory for a row
  // cannot be had.
  struct Publish {
    RowStore& store;
    ~Publish() { store.rowCount_.store(static_cast<std::int32_t>(store.rows_.size()), std::memory_order_release); }
  } publish{*this};
  // Runs of rows whose places lie in one block of the index. The places are had before the
  // records are written: a record left without a row, when the index cannot grow, would stand
  // between the row written last and the free space, where its next cell is written.
  const std::string_view* row = cells.data();
  for (std::size_t left = rows; left != 0;) {
    const std::span<Place> places = FreePlaces();
    const std::size_t run = std::min(left, places.size());
    std::size_t done = AppendInPlace(row, columns, places.data(), run);
    if (done < run) {
      // The chunk being filled may have no room for the next row: Reserve finds it room.
      const Room room = AppendRecord(row + done * columns, columns);
      places[done++] = room.place;
      rows_.Grow(1);
      if (room.atEnd) endRow_ = static_cast<std::int32_t>(rows_.size());
    }
    row += done * columns;
    left -= done;
  }
  return static_cast<std::int32_t>(rows);
}

std::size_t RowStore::AppendInPlace(const std::string_view* cells, std::size_t columns, Place* places,
                                    std::size_t count) {
  if (filling_ == 0) return 0;
  // The chunk and its free space in locals: the compiler cannot know that the record bytes
  // written do not change the store's members.
  unsigned char* const bytes = chunks_[filling_ - 1].bytes.get();
  const std::size_t size = chunks_[filling_ - 1].size;
  const Place chunk = static_cast<Place>(filling_) << 32;
  // A record takes at most its texts' bytes and a longest count per head. A row is written here
  // only when the chunk has room for that much, so where Reserve would put it too.
  const std::size_t heads = CountSize(columns) + columns * kLongestCount;
  std::size_t used = used_;
  std::size_t done = 0;
  for (; done < count; ++done, cells += columns) {
    std::size_t most = heads;
    for (std::size_t column = 0; column < columns; ++column) most += cells[column].size();
    if (size - used < most) break;
    places[done] = chunk | used;
    unsigned char* out = PutCount(bytes + used, columns);
    for (std::size_t column = 0; column < columns; ++column) out = CellCode(cells[column]).Put(out);
    used = static_cast<std::size_t>(out - bytes);
  }
  if (done != 0) {
    live_ += used - used_;
    used_ = used;
    rows_.Grow(done);
    endRow_ = static_cast<std::int32_t>(rows_.size());
  }
  return done;
}

RowStore::Room RowStore::AppendRecord(const std::string_view* cells, std::size_t columns) {
  std::size_t size = CountSize(columns);
  for (std::size_t column = 0; column < columns; ++column) size += CellCode(cells[column]).size();
  const Room room = Reserve(size);
  unsigned char* out = PutCount(room.bytes, columns);
  for (std::size_t column = 0; column < columns; ++column) out = CellCode(cells[column]).Put(out);
  live_ += size;
  return room;
}

void RowStore::SetRowLimit(std::int32_t rows) {
  std::lock_guard lock(lock_);
  rowLimit_ = rows > 0 ? rows : 0;
}

std::int32_t RowStore::RowRoom() const {
  std::lock_guard lock(lock_);
  return rows_.size() >= static_cast<std::size_t>(rowLimit_) ? 0 : rowLimit_ - static_cast<std::int32_t>(rows_.size());
}

bool RowStore::SetCell(std::int32_t row, std::int32_t column, std::string_view text) {
  if (row < 1 || column < 1) return false;
  const std::size_t index = static_cast<std::size_t>(column) - 1;
  const CellCode code(text);
  const std::size_t cellSize = code.size();
  std::lock_guard lock(lock_);
  if (static_cast<std::size_t>(row) > rows_.size()) return false;
  Place& place = rows_[row - 1];
  if (row == endRow_) {
    // The usual case: the next cell of the row written last goes behind it.
    unsigned char* record = At(place);
    const std::size_t count = record[0];
    if (index == count && count < 0x7F && chunks_[filling_ - 1].size - used_ >= cellSize) {
      code.Put(chunks_[filling_ - 1].bytes.get() + used_);
      record[0] = static_cast<unsigned char>(count + 1);
      used_ += cellSize;
      live_ += cellSize;
      return true;
    }
  } else if (place == 0 && index == 0) {
    // The first cell of a new row.
    const Room room = Reserve(1 + cellSize);
    room.bytes[0] = 1;
    code.Put(room.bytes + 1);
    place = room.place;
    live_ += 1 + cellSize;
    if (room.atEnd) endRow_ = row;
    return true;
  }
  Rewrite(row, index, text);
  return true;
}

void RowStore::Rewrite(std::int32_t row, std::size_t index, std::string_view text) {
  thread_local std::vector<KeptCell> cells;
  cells.clear();
  const CellCode code(text);
  Place& place = rows_[row - 1];
  std::size_t oldSize = 0;
  if (place != 0) {
    const unsigned char* record = At(place);
    const unsigned char* p = record;
    const std::uint64_t count = GetCount(p);
    cells.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* next = SkipCell(p);
      cells.push_back({p, static_cast<std::size_t>(next - p)});
      p = next;
    }
    oldSize = static_cast<std::size_t>(p - record);
    if (index < count && cells[index].size == code.size()) {
      // As long as before: written over where it is.
      code.Put(const_cast<unsigned char*>(cells[index].data));
      return;
    }
  }
  const std::size_t count = std::max(cells.size(), index + 1);
  const CellCode empty{std::string_view()};
  std::size_t size = CountSize(count);
  for (std::size_t i = 0; i < count; ++i) {
    size += i == index ? code.size() : (i < cells.size() ? cells[i].size : empty.size());
  }
  // The old record stays where it is until the new one is written: chunks never move.
  const Room room = Reserve(size);
  unsigned char* out = PutCount(room.bytes, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == index) {
      out = code.Put(out);
    } else if (i < cells.size()) {
      std::memcpy(out, cells[i].data, cells[i].size);
      out += cells[i].size;
    } else {
      out = empty.Put(out);
    }
  }
  place = room.place;
  live_ = live_ - oldSize + size;
  if (room.atEnd) {
    endRow_ = row;
  } else if (endRow_ == row) {
    endRow_ = 0;  // its old record is the one before the free space now
  }
  if (held_ - live_ > live_ + kLargestChunk) Pack();
}

RowStore::Room RowStore::Reserve(std::size_t size) {
  if (filling_ != 0 && chunks_[filling_ - 1].size - used_ >= size) {
    const Room room{chunks_[filling_ - 1].bytes.get() + used_, static_cast<Place>(filling_) << 32 | used_, true};
    used_ += size;
    return room;
  }
  const std::size_t next = std::clamp(held_, kFirstChunk, kLargestChunk);
  const bool own = size > next / 4;
  const std::size_t chunkSize = own ? size : next;
  if (chunks_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  Block<unsigned char> bytes = own ? nullptr : TakeSpare(chunkSize);
  if (!bytes) {
    bytes = NewBlock<unsigned char>(chunkSize);
    HavePages(bytes.get(), chunkSize);
  }
  chunks_.push_back({std::move(bytes), chunkSize});
  held_ += chunkSize;
  const Room room{chunks_.back().bytes.get(), static_cast<Place>(chunks_.size()) << 32, !own};
  if (!own) {
    filling_ = chunks_.size();
    used_ = size;
    endRow_ = 0;
    PrepareSpare(std::clamp(held_, kFirstChunk, kLargestChunk));
  }
  return room;
}

std::span<RowStore::Place> RowStore::FreePlaces() {
  Block<Place> none;
  if (rows_.size() % PlaceIndex::kBlock != 0) return rows_.FreePlaces(none);
  WaitForSpare();
  return rows_.FreePlaces(spare_.places);
}

RowStore::Block<unsigned char> RowStore::TakeSpare(std::size_t size) {
  WaitForSpare();
  Block<unsigned char> bytes = std::move(spare_.bytes);
  return spare_.size == size ? std::move(bytes) : nullptr;
}

void RowStore::PrepareSpare(std::size_t size) {
  if (size < kSmallestSpare) return;
  try {
    spare_.bytes = NewBlock<unsigned char>(size);
    spare_.size = size;
    const bool newPlaces = !spare_.places;
    if (newPlaces) spare_.places = NewBlock<Place>(PlaceIndex::kBlock);
    // The system gives the pages now, to the helper, which also zeroes them, and not to the thread
    // that fills them.
    auto touched = std::make_shared<std::latch>(1);
    std::thread([bytes = spare_.bytes.get(), size, places = newPlaces ? spare_.places.get() : nullptr, touched] {
      HavePages(bytes, size);
      if (places != nullptr) HavePages(places, PlaceIndex::kBlock * sizeof(Place));
      touched->count_down();
    }).detach();
    spare_.touched = std::move(touched);
  } catch (const std::exception&) {
    // No memory or no thread for it: the chunk is had when it is needed, as without a spare.
    spare_.bytes.reset();
  }
}

void RowStore::WaitForSpare() {
  if (!spare_.touched) return;
  spare_.touched->wait();
  spare_.touched.reset();
}

void RowStore::DropSpare() {
  WaitForSpare();
  spare_.bytes.reset();
  spare_.places.reset();
}

void RowStore::Pack() {
  PlaceIndex places;
  try {
    places.assign(rows_.size());
  } catch (const std::bad_alloc&) {
    return;  // left as it is: still correct, only larger
  }
  std::vector<Chunk> old;
  old.swap(chunks_);
  const std::size_t oldFilling = filling_, oldUsed = used_, oldHeld = held_;
  const std::int32_t oldEndRow = endRow_;
  filling_ = used_ = held_ = 0;
  endRow_ = 0;
  try {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i] == 0) continue;
      const unsigned char* record = old[(rows_[i] >> 32) - 1].bytes.get() + static_cast<std::uint32_t>(rows_[i]);
      const std::size_t size = RecordSize(record);
      const Room room = Reserve(size);
      std::memcpy(room.bytes, record, size);
      places[i] = room.place;
      if (room.atEnd) endRow_ = static_cast<std::int32_t>(i + 1);
    }
  } catch (const std::bad_alloc&) {
    // Left as it was: still correct, only larger.
    chunks_.swap(old);
    filling_ = oldFilling;
    used_ = oldUsed;
    held_ = oldHeld;
    endRow_ = oldEndRow;
    return;
  }
  rows_.swap(places);
}

Text RowStore::Cell(std::int32_t row, std::int32_t column) const {
  if (row < 1 || column < 1) return {};
  std::lock_guard lock(lock_);
  if (static_cast<std::size_t>(row) > rows_.size() || rows_[row - 1] == 0) return {};
  const unsigned char* p = At(rows_[row - 1]);
  const std::uint64_t count = GetCount(p);
  if (static_cast<std::uint64_t>(column) > count) return {};
  for (std::int32_t i = 1; i < column; ++i) p = SkipCell(p);
  return ReadCell(p);
}

void RowStore::Clear() {
  std::lock_guard lock(lock_);
  FreeAll();
  rows_.clear();
  rowCount_.store(0, std::memory_order_release);
}

void RowStore::FreeAll() {
  DropSpare();
  chunks_.clear();
  chunks_.shrink_to_fit();
  filling_ = used_ = held_ = live_ = 0;
  endRow_ = 0;
}

}  // namespace platform

#include "platform/row_store.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// While it is not 0, arrays of this many bytes cannot be had: how the store meets memory that
// cannot be had is tested with it.
std::atomic<std::size_t> refusedArraySize{0};

}  // namespace

void* operator new[](std::size_t size) {
  const std::size_t refused = refusedArraySize.load(std::memory_order_relaxed);
  if (refused != 0 && size == refused) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// Large blocks are had aligned.
void* operator new[](std::size_t size, std::align_val_t alignment) {
  const std::size_t refused = refusedArraySize.load(std::memory_order_relaxed);
  if (refused != 0 && size == refused) throw std::bad_alloc();
  const auto align = static_cast<std::size_t>(alignment);
  if (void* block = std::aligned_alloc(align, (size + align - 1) / align * align)) return block;
  throw std::bad_alloc();
}
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace platform {
namespace {

TEST(RowStore, RowsAreNumberedFromOneAndStartEmpty) {
  RowStore store;
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(store.AppendRow(), 1);
  EXPECT_EQ(store.AppendRow(), 2);
  EXPECT_EQ(store.RowCount(), 2);
  EXPECT_EQ(store.Cell(1, 1), "");
  EXPECT_EQ(store.Cell(2, 4), "");
}

TEST(RowStore, CellsKeepTheirBytesWhateverTheOrderOfWriting) {
  RowStore store;
  store.AppendRow();
  const std::string longText(300, 'x');  // a byte count that needs two count bytes
  const std::string gbk = "\xc1\xaa\xcd\xa8";
  ASSERT_TRUE(store.SetCell(1, 3, gbk));
  ASSERT_TRUE(store.SetCell(1, 1, "1"));
  ASSERT_TRUE(store.SetCell(1, 4, longText));
  ASSERT_TRUE(store.SetCell(1, 2, std::string("a\0b", 3)));
  EXPECT_EQ(store.Cell(1, 1), "1");
  EXPECT_EQ(store.Cell(1, 2), std::string("a\0b", 3));
  EXPECT_EQ(store.Cell(1, 3), gbk);
  EXPECT_EQ(store.Cell(1, 4), longText);
  ASSERT_TRUE(store.SetCell(1, 4, ""));
  EXPECT_EQ(store.Cell(1, 4), "");
  EXPECT_EQ(store.Cell(1, 3), gbk);
  ASSERT_TRUE(store.SetCell(1, 1, "overwritten"));
  EXPECT_EQ(store.Cell(1, 1), "overwritten");
  EXPECT_EQ(store.Cell(1, 5), "");
}

// Digit texts that their number gives back are kept as numbers; every other text as its bytes.
// Either way a cell reads back byte for byte, and rewriting it in place or moving its row keeps it.
TEST(RowStore, DigitTextsReadBackAsWritten) {
  const std::string texts[] = {"0",  "7",   "00",  "007", "10", "123456", "13800001234", "999999999999999999",
                               "1000000000000000000", "18446744073709551616", "-5", "+5", "1e3", "12a", " 1",
                               "1 ", "", std::string("1\0", 2), "\xd2\xc6\xb6\xaf",
                               // Digits read eight at a time: every length around a group of eight,
                               // a non-digit at each end of a group, and bytes next to the digits.
                               "12", "123", "1234", "12345", "1234567", "12345678", "123456789",
                               "1234567890123456", "12345678901234567", "1234567x", "x2345678",
                               "12345678x", "123456789012345x", "1234567890123456x", "12345678901234567x",
                               "1:3", "1/3", "12\xb3" "45", "\xb1\xb2", "0123456789012345678",
                               "12345678901234567890"};
  RowStore store;
  for (const std::string& text : texts) {
    const int row = store.AppendRow();
    ASSERT_TRUE(store.SetCell(row, 1, text));
    ASSERT_TRUE(store.SetCell(row, 2, text));
    EXPECT_EQ(store.Cell(row, 1), text);
    EXPECT_EQ(store.Cell(row, 2), text);
    ASSERT_TRUE(store.SetCell(row, 1, "1"));  // written over, or moved
    EXPECT_EQ(store.Cell(row, 1), "1");
    EXPECT_EQ(store.Cell(row, 2), text);
  }
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(store.Cell(static_cast<int>(i + 1), 2), texts[i]) << i;
  }
  // The same texts in rows appended with their cells: one row of them all, and a row each.
  const std::vector<std::string_view> cells(std::begin(texts), std::end(texts));
  const int first = store.RowCount() + 1;
  ASSERT_EQ(store.AppendRows(cells, cells.size()), 1);
  ASSERT_EQ(store.AppendRows(cells, 1), static_cast<int>(cells.size()));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(store.Cell(first, static_cast<int>(i + 1)), texts[i]) << i;
    EXPECT_EQ(store.Cell(first + 1 + static_cast<int>(i), 1), texts[i]) << i;
  }
}

// Every length a number may have and more, with a byte that is no digit in every place: the texts
// read back as written, whether appended with their rows or written cell by cell.
TEST(RowStore, AByteThatIsNoDigitAnywhereKeepsATextAsItsBytes) {
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 20; ++length) {
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) digits += static_cast<char>('1' + (i * 7) % 9);
    texts.push_back(digits);
    for (std::size_t at = 0; at < length; ++at) {
      for (const char other : {'/', ':', '\0', ' ', 'a', '\xb5', '\xff'}) {
        std::string text = digits;
        text[at] = other;
        texts.push_back(text);
      }
    }
  }
  RowStore store;
  const std::vector<std::string_view> cells(texts.begin(), texts.end());
  ASSERT_EQ(store.AppendRows(cells, 1), static_cast<int>(texts.size()));
  for (const std::string& text : texts) ASSERT_TRUE(store.SetCell(store.AppendRow(), 1, text));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(store.Cell(static_cast<int>(i + 1), 1), texts[i]) << i;
    ASSERT_EQ(store.Cell(static_cast<int>(texts.size() + i + 1), 1), texts[i]) << i;
  }
}

// Rows appended with their cells under one lock read as rows appended and written cell by cell,
// go on taking cells the usual way, and stop at the store's limit.
TEST(RowStore, RowsAppendedWithTheirCells) {
  RowStore store(5);
  ASSERT_EQ(store.AppendRow(), 1);
  ASSERT_TRUE(store.SetCell(1, 1, "first"));
  const std::vector<std::string_view> cells = {"1", "\xc1\xaa\xcd\xa8", "", "13000000001",
                                               "2", "\xc1\xaa\xcd\xa8", "x", "13000000002"};
  EXPECT_EQ(store.AppendRows(cells, 4), 2);
  EXPECT_EQ(store.RowCount(), 3);
  EXPECT_EQ(store.RowRoom(), 2);
  for (int row = 2; row <= 3; ++row) {
    for (int column = 1; column <= 4; ++column) {
      EXPECT_EQ(store.Cell(row, column), cells[static_cast<std::size_t>((row - 2) * 4 + column - 1)]);
    }
    EXPECT_EQ(store.Cell(row, 5), "");
  }
  ASSERT_TRUE(store.SetCell(3, 5, "behind"));
  ASSERT_TRUE(store.SetCell(2, 3, "moved"));
  EXPECT_EQ(store.Cell(3, 5), "behind");
  EXPECT_EQ(store.Cell(2, 3), "moved");
  EXPECT_EQ(store.Cell(2, 4), "13000000001");
  // Three rows asked for, two taken: the limit.
  const std::vector<std::string_view> more = {"a", "b", "c"};
  EXPECT_EQ(store.AppendRows(more, 1), 2);
  EXPECT_EQ(store.RowCount(), 5);
  EXPECT_EQ(store.RowRoom(), 0);
  EXPECT_EQ(store.Cell(5, 1), "b");
  EXPECT_EQ(store.AppendRows(more, 1), 0);
  EXPECT_EQ(store.AppendRows(more, 0), 0);
  EXPECT_EQ(store.Cell(1, 1), "first");
}

// Blocks of rows of every size, some records larger than a quarter of a chunk, fill chunk after
// chunk and more than one block of row places; after a block the row appended last takes its next
// cell the usual way, and the row limit stops a block in its middle.
TEST(RowStore, BlocksOfRowsFillChunkAfterChunk) {
  constexpr int kRows = 270000, kLimit = 266000;  // a block of row places holds 262,144
  RowStore store(kLimit);
  std::vector<std::vector<std::string>> expected;
  std::mt19937 random(1214);
  bool cut = false;
  std::vector<std::string> texts;
  std::vector<std::string_view> cells;
  for (int first = 1; first <= kRows;) {
    const int block = 1 + static_cast<int>(random() % 1500);
    texts.clear();
    for (int row = first; row < first + block; ++row) {
      const std::size_t length = random() % 64 == 0 ? 1000 + random() % 5000 : random() % 24;
      texts.push_back(std::to_string(row));
      texts.emplace_back(length, static_cast<char>('a' + row % 26));
      texts.push_back(random() % 4 == 0 ? "0" + std::to_string(random()) : std::to_string(random() * 1000003ULL));
    }
    cells.assign(texts.begin(), texts.end());
    const int room = std::max(0, kLimit - (first - 1));
    ASSERT_EQ(store.AppendRows(cells, 3), std::min(block, room));
    cut = cut || (room > 0 && room < block);
    for (int i = 0; i < std::min(block, room); ++i) expected.push_back({texts[3 * i], texts[3 * i + 1], texts[3 * i + 2], ""});
    if (room > 0 && random() % 2 == 0) {
      ASSERT_TRUE(store.SetCell(store.RowCount(), 4, "tail"));
      expected.back()[3] = "tail";
    }
    first += block;
  }
  ASSERT_TRUE(cut);
  ASSERT_EQ(store.RowCount(), kLimit);
  for (int row = 1; row <= kLimit; ++row) {
    for (int column = 1; column <= 5; ++column) {
      ASSERT_EQ(store.Cell(row, column), column <= 4 ? expected[row - 1][column - 1] : "") << row << "," << column;
    }
  }
}

// Memory that cannot be had in the middle of a block: the rows appended before stay and are
// counted, the row appended last still takes its next cell behind it, and once memory can be had
// the store goes on.
TEST(RowStore, AppendingRowsWithoutMemoryKeepsTheRowsBefore) {
  struct Refusal {
    explicit Refusal(std::size_t size) { refusedArraySize = size; }
    ~Refusal() { refusedArraySize = 0; }
  };
  {
    // A record too large for the chunk being filled gets a chunk of its own: 1 + 2 + 6000 bytes.
    RowStore store;
    const std::string large(6000, 'L');
    const std::vector<std::string_view> cells = {"a", "b", large, "c"};
    {
      const Refusal refusal(1 + 2 + large.size());
      EXPECT_THROW(store.AppendRows(cells, 1), std::bad_alloc);
    }
    EXPECT_EQ(store.RowCount(), 2);
    ASSERT_TRUE(store.SetCell(2, 2, "x"));
    EXPECT_EQ(store.Cell(2, 1), "b");
    EXPECT_EQ(store.Cell(2, 2), "x");
    EXPECT_EQ(store.AppendRows(cells, 1), 4);
    EXPECT_EQ(store.Cell(5, 1), large);
    EXPECT_EQ(store.Cell(6, 1), "c");
  }
  {
    // The index of row places needs a new block for the row after the first 262,144. Records of
    // two bytes keep the store below the size from which it makes a block of places ready ahead.
    constexpr int kBlock = 262144;
    RowStore store;
    const std::vector<std::string_view> rows(kBlock, "7");
    ASSERT_EQ(store.AppendRows(rows, 1), kBlock);
    const std::vector<std::string_view> more = {"y", "z"};
    {
      const Refusal refusal(kBlock * sizeof(std::uint64_t));
      EXPECT_THROW(store.AppendRows(more, 1), std::bad_alloc);
      EXPECT_EQ(store.AppendRow(), 0);
    }
    EXPECT_EQ(store.RowCount(), kBlock);
    ASSERT_TRUE(store.SetCell(kBlock, 2, "x"));
    EXPECT_EQ(store.Cell(kBlock, 1), "7");
    EXPECT_EQ(store.Cell(kBlock, 2), "x");
    EXPECT_EQ(store.AppendRows(more, 1), 2);
    EXPECT_EQ(store.Cell(kBlock + 1, 1), "y");
    EXPECT_EQ(store.Cell(kBlock + 2, 1), "z");
  }
}

TEST(RowStore, RefusesCellsOutsideTheRows) {
  RowStore store;
  store.AppendRow();
  struct Case {
    int row, column;
  };
  for (Case c : {Case{0, 1}, Case{2, 1}, Case{-1, 1}, Case{1, 0}, Case{1, -5}}) {
    EXPECT_FALSE(store.SetCell(c.row, c.column, "x")) << c.row << "," << c.column;
    EXPECT_EQ(store.Cell(c.row, c.column), "") << c.row << "," << c.column;
  }
  EXPECT_EQ(store.RowCount(), 1);
}

TEST(RowStore, ClearRemovesEveryRow) {
  RowStore store;
  for (int i = 0; i < 10; ++i) store.SetCell(store.AppendRow(), 1, "x");
  store.Clear();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(store.AppendRow(), 1);
  EXPECT_EQ(store.Cell(1, 1), "");
}

TEST(RowStore, AWriterThreadAndAReaderThreadShareTheStore) {
  RowStore store;
  constexpr int kRows = 20000;
  std::thread writer([&] {
    for (int i = 1; i <= kRows; ++i) {
      const int row = store.AppendRow();
      store.SetCell(row, 1, std::to_string(i));
      store.SetCell(row, 4, "13000000000");
    }
  });
  // Whatever the reader sees is either not yet written or complete.
  int seen = 0;
  while (seen < kRows) {
    seen = store.RowCount();
    if (seen > 0) {
      const std::string first = store.Cell(seen, 1);
      EXPECT_TRUE(first.empty() || first == std::to_string(seen));
    }
  }
  writer.join();
  for (int row : {1, kRows / 2, kRows}) {
    EXPECT_EQ(store.Cell(row, 1), std::to_string(row));
    EXPECT_EQ(store.Cell(row, 4), "13000000000");
  }
}

// Rows appended in blocks, enough of them that the store makes its large chunks ready on a helper
// thread, while another thread reads them: every row read is whole.
TEST(RowStore, AWriterThreadAppendingBlocksAndAReaderThreadShareTheStore) {
  RowStore store;
  constexpr int kRows = 300000, kBlock = 1000;
  std::thread writer([&] {
    std::vector<std::string> numbers(kBlock);
    std::vector<std::string_view> cells;
    for (int first = 1; first <= kRows; first += kBlock) {
      cells.clear();
      for (int i = 0; i < kBlock; ++i) {
        numbers[i] = std::to_string(first + i);
        cells.insert(cells.end(), {numbers[i], "\xc1\xaa\xcd\xa8", "region", "13800001234"});
      }
      ASSERT_EQ(store.AppendRows(cells, 4), kBlock);
    }
  });
  int seen = 0;
  while (seen < kRows) {
    seen = store.RowCount();
    if (seen > 0) {
      ASSERT_EQ(store.Cell(seen, 1), std::to_string(seen));
      ASSERT_EQ(store.Cell(seen, 4), "13800001234");
    }
  }
  writer.join();
  EXPECT_EQ(store.Cell(kRows, 3), "region");
}

TEST(RowStore, CellsWrittenToRowsInTurnStayWithTheirRows) {
  RowStore store;
  constexpr int kRows = 50;
  for (int i = 0; i < kRows; ++i) store.AppendRow();
  // Column by column across the rows: every write but the first of a row moves the row's cells.
  for (int column = 1; column <= 4; ++column) {
    for (int row = 1; row <= kRows; ++row) {
      ASSERT_TRUE(store.SetCell(row, column, std::to_string(row) + ":" + std::to_string(column)));
    }
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= 4; ++column) {
      EXPECT_EQ(store.Cell(row, column), std::to_string(row) + ":" + std::to_string(column));
    }
    EXPECT_EQ(store.Cell(row, 5), "");
  }
}

TEST(RowStore, ARowOfManyColumnsAndCellsLargerThanAChunk) {
  RowStore store;
  store.AppendRow();
  store.AppendRow();
  for (int column = 1; column <= 300; ++column) ASSERT_TRUE(store.SetCell(1, column, std::to_string(column)));
  const std::string large(9 << 20, 'L');  // more than any chunk the store fills
  ASSERT_TRUE(store.SetCell(2, 2, large));
  ASSERT_TRUE(store.SetCell(2, 1, "a"));
  ASSERT_TRUE(store.SetCell(2, 3, "c"));
  for (int column = 1; column <= 300; ++column) EXPECT_EQ(store.Cell(1, column), std::to_string(column));
  EXPECT_EQ(store.Cell(1, 301), "");
  EXPECT_EQ(store.Cell(2, 1), "a");
  EXPECT_EQ(store.Cell(2, 2), large);
  EXPECT_EQ(store.Cell(2, 3), "c");
  // A large first cell, then small ones behind it.
  ASSERT_EQ(store.AppendRow(), 3);
  ASSERT_TRUE(store.SetCell(3, 1, large));
  ASSERT_TRUE(store.SetCell(3, 2, "b"));
  ASSERT_TRUE(store.SetCell(3, 3, "c"));
  EXPECT_EQ(store.Cell(3, 1), large);
  EXPECT_EQ(store.Cell(3, 2), "b");
  EXPECT_EQ(store.Cell(3, 3), "c");
  ASSERT_TRUE(store.SetCell(1, 128, "a longer text than before"));
  EXPECT_EQ(store.Cell(1, 128), "a longer text than before");
  EXPECT_EQ(store.Cell(1, 127), "127");
  EXPECT_EQ(store.Cell(1, 300), "300");
}

TEST(RowStore, RandomWritesMatchAPlainMap) {
  RowStore store;
  std::map<std::pair<int, int>, std::string> expected;
  std::mt19937 random(20261214);
  int rows = 0;
  for (int step = 0; step < 200000; ++step) {
    if (rows == 0 || random() % 8 == 0) {
      ASSERT_EQ(store.AppendRow(), ++rows);
      continue;
    }
    // Mostly the newest rows and cells left to right, as a list is filled; sometimes anywhere.
    const int row = random() % 4 == 0 ? 1 + static_cast<int>(random() % rows) : rows;
    const int column = 1 + static_cast<int>(random() % 6);
    const std::size_t length = random() % 16 == 0 ? random() % 3000 : random() % 20;
    // Letters, or digits, which are kept as numbers when they read back as themselves.
    std::string text(length, static_cast<char>('a' + step % 26));
    if (step % 3 == 0) text = (step % 2 == 0 ? "" : "0") + std::to_string(random() % (1u << (step % 32)));
    ASSERT_TRUE(store.SetCell(row, column, text));
    expected[{row, column}] = text;
    if (step % 997 == 0) {
      const int probe = 1 + static_cast<int>(random() % rows);
      for (int c = 1; c <= 7; ++c) {
        auto it = expected.find({probe, c});
        ASSERT_EQ(store.Cell(probe, c), it == expected.end() ? "" : it->second) << probe << "," << c;
      }
    }
  }
  EXPECT_EQ(store.RowCount(), rows);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 7; ++column) {
      auto it = expected.find({row, column});
      ASSERT_EQ(store.Cell(row, column), it == expected.end() ? "" : it->second) << row << "," << column;
    }
  }
}

TEST(RowStore, RewritingCellsOverAndOverKeepsTheMemoryBounded) {
  const auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  RowStore store;
  for (int i = 0; i < 1000; ++i) store.SetCell(store.AppendRow(), 1, "row");
  const std::size_t before = inUse();
  // Some sixty million bytes of cells written, never more than a hundred thousand alive.
  constexpr int kWrites = 1200000;
  for (int i = 0; i < kWrites; ++i) {
    const int row = 1 + i % 1000;
    ASSERT_TRUE(store.SetCell(row, 2, std::string((i / 1000) % 2 == 0 ? 10 : 40, 'x')));  // longer, shorter
    ASSERT_TRUE(store.SetCell(row, 1, std::to_string(i)));
  }
  EXPECT_LT(inUse(), before + 24 * 1024 * 1024);
  for (int row = 1; row <= 1000; ++row) {
    const int last = kWrites - 1000 + row - 1;
    ASSERT_EQ(store.Cell(row, 1), std::to_string(last));
    ASSERT_EQ(store.Cell(row, 2), std::string((last / 1000) % 2 == 0 ? 10 : 40, 'x'));
    ASSERT_EQ(store.Cell(row, 3), "");
  }
}

TEST(RowStore, AMillionRowsOfFourCellsTakeAtMost150BytesEach) {
  const auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = inUse();
  constexpr int kRows = 1000000;
  {
    RowStore store;
    const std::string carrier = "\xc1\xaa\xcd\xa8";                                 // 联通
    const std::string region = "\xb9\xe3\xb6\xab\xca\xa1\xb9\xe3\xd6\xdd\xca\xd0";  // 广东省广州市
    for (int i = 1; i <= kRows; ++i) {
      const int row = store.AppendRow();
      store.SetCell(row, 1, std::to_string(i));
      store.SetCell(row, 2, carrier);
      store.SetCell(row, 3, region);
      store.SetCell(row, 4, "1301234" + std::to_string(1000 + i % 9000));
    }
    const std::size_t perRow = (inUse() - before) / kRows;
    EXPECT_LE(perRow, 150u);
    EXPECT_EQ(store.Cell(kRows, 1), std::to_string(kRows));
    EXPECT_EQ(store.Cell(kRows, 3), region);
  }
  EXPECT_LT(inUse(), before + 1024 * 1024);  // all of it given back
}

}  // namespace
}  // namespace platform

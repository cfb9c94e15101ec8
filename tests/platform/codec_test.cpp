#include "platform/codec.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Codec, RoundTripsCodePage936AndBeyond) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"联通", "\xc1\xaa\xcd\xa8"},
      {"广东省广州市", "\xb9\xe3\xb6\xab\xca\xa1\xb9\xe3\xd6\xdd\xca\xd0"},
      {"€", "\xa2\xe3"},
      {"😀", "\x94\x39\xfc\x36"},  // outside code page 936: four bytes, still round-trips
      {"Ελλάδα", "\xa6\xa5\xa6\xcb\xa6\xcb\x81\x30\xcb\x34\xa6\xc4\xa6\xc1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(ToUtf8(c.gbk), c.utf8) << c.utf8;
    EXPECT_EQ(FromUtf16(ToUtf16(c.gbk)), c.gbk) << c.utf8;
  }
  EXPECT_EQ(ToUtf16("\xc1\xaa\xcd\xa8"), u"联通");
}

TEST(Codec, ReplacesWhatDoesNotConvertAndKeepsTheRest) {
  EXPECT_EQ(ToUtf8("a\xff"
                   "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(ToUtf8("ab\xc1"), "ab\xEF\xBF\xBD") << "a lead byte at the end";
  EXPECT_EQ(FromUtf8("a\xc3"
                     "b"),
            "a?b");
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(FromUtf16(std::u16string_view(lone, 3)), "x?y");
}

// Texts of ASCII alone are taken over as they stand; a text with one byte beyond ASCII, wherever it
// stands, is converted whole. The ASCII bytes convert to themselves, so both ways agree.
TEST(Codec, ConvertsATextWithOneNonAsciiCharacterAnywhere) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(ToUtf8(ascii + "\xc1\xaa"), ascii + "联");
  EXPECT_EQ(FromUtf8(ascii + "联"), ascii + "\xc1\xaa");

  const std::string filler = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Text reused = "an earlier, longer text that the next ones overwrite";
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after = 0; after <= 9; ++after) {
      const std::string head = filler.substr(0, before), tail = filler.substr(0, after);
      const std::string utf8 = head + "联" + tail, gbk = head + "\xc1\xaa" + tail;
      EXPECT_EQ(FromUtf8(utf8), gbk) << before << " " << after;
      EXPECT_EQ(ToUtf8(gbk), utf8) << before << " " << after;
      AssignFromUtf8(reused, utf8);
      EXPECT_EQ(reused, gbk) << before << " " << after;
      AssignFromUtf8(reused, head + tail);
      EXPECT_EQ(reused, head + tail) << before << " " << after;
    }
  }
  // One byte beyond ASCII that is neither UTF-8 nor code page 936, at each place of a text.
  for (std::size_t size = 1; size <= 17; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\xff';
      const std::string head(at, 'a'), tail(size - at - 1, 'a');
      EXPECT_EQ(FromUtf8(text), head + "?" + tail) << size << " " << at;
      EXPECT_EQ(ToUtf8(text), head + "\xEF\xBF\xBD" + tail) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace platform

#include "platform/codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

// The conversions this codec makes; each thread keeps one iconv descriptor for each.
enum Direction { kGbToUtf8, kGbToUtf16, kUtf8ToGb, kUtf16ToGb, kDirections };
constexpr const char* kFrom[kDirections] = {"GB18030", "GB18030", "UTF-8", "UTF-16LE"};
constexpr const char* kTo[kDirections] = {"UTF-8", "UTF-16LE", "GB18030", "GB18030"};

class Descriptors {
 public:
  ~Descriptors() {
    for (iconv_t cd : open_) {
      if (cd != kNone) iconv_close(cd);
    }
  }
  // The thread's descriptor for the direction, in its initial shift state.
  iconv_t Get(Direction direction) {
    iconv_t& cd = open_[direction];
    if (cd == kNone) {
      cd = iconv_open(kTo[direction], kFrom[direction]);
      if (cd == kNone) {
        throw std::runtime_error(std::string("iconv_open ") + kFrom[direction] + " -> " + kTo[direction]);
      }
    } else {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return cd;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t open_[kDirections] = {kNone, kNone, kNone, kNone};
};

// Converts with iconv, replacing what cannot be converted: an undecodable input unit is skipped
// and the replacement written in its place. Each thread uses descriptors of its own.
std::string Convert(Direction direction, std::string_view input, std::size_t unit, std::string_view replacement) {
  thread_local Descriptors descriptors;
  iconv_t cd = descriptors.Get(direction);
  std::string out;
  out.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  std::size_t done = 0;
  while (inLeft > 0) {
    char* o = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    done = out.size() - outLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: an input unit that does not convert
      const std::size_t skip = std::min(unit, inLeft);
      in += skip;
      inLeft -= skip;
      if (out.size() - done < replacement.size()) out.resize(out.size() * 2 + replacement.size());
      std::memcpy(out.data() + done, replacement.data(), replacement.size());
      done += replacement.size();
    }
  }
  out.resize(done);
  return out;
}

// ASCII is the same bytes in code page 936, GB18030 and UTF-8: most texts need no conversion.
// Eight bytes are looked at a time: a walk over a database checks every field it reads.
bool IsAscii(std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  std::uint64_t any = 0;
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    any |= word;
  }
  for (; left > 0; ++p, --left) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080u) == 0;
}

constexpr char16_t kReplacementUtf16[] = {0xFFFD};

}  // namespace

std::u16string ToUtf16(std::string_view text) {
  const std::string_view replacement(reinterpret_cast<const char*>(kReplacementUtf16), 2);
  if (IsAscii(text)) return std::u16string(text.begin(), text.end());
  const std::string bytes = Convert(kGbToUtf16, text, 1, replacement);
  std::u16string result(bytes.size() / 2, u'\0');
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

std::optional<std::u16string> ToUtf16Exactly(std::string_view text) {
  std::u16string converted = ToUtf16(text);
  if (FromUtf16(converted) != text) return std::nullopt;
  return converted;
}

std::string ToUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return Convert(kGbToUtf8, text, 1, "\xEF\xBF\xBD");
}

Text FromUtf16(std::u16string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return Text(text.begin(), text.end());
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return Convert(kUtf16ToGb, bytes, 2, "?");
}

Text FromUtf8(std::string_view text) {
  Text out;
  AssignFromUtf8(out, text);
  return out;
}

void AssignFromUtf8(Text& out, std::string_view text) {
  if (IsAscii(text)) {
    out.assign(text);
  } else {
    out = Convert(kUtf8ToGb, text, 1, "?");
  }
}

}  // namespace platform

// The one boundary between the program's texts (code page 936 byte strings) and Unicode: widgets,
// file paths and workbook cells. GB18030 is used, the superset of code page 936, so that every
// Unicode character (a folder name in another script, say) round-trips.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A Text of the system: code page 936 bytes.
using Text = std::string;

// Unicode from a Text. A byte sequence that is not valid GB18030 becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::string_view text);
// Unicode from a Text that is valid code page 936 (GB18030); nullopt for one that is not, whose
// conversion would lose characters.
std::optional<std::u16string> ToUtf16Exactly(std::string_view text);

// A Text from Unicode. Every Unicode character has a GB18030 form, so nothing is lost; an
// unpaired surrogate or invalid UTF-8 becomes "?".
Text FromUtf16(std::u16string_view text);
Text FromUtf8(std::string_view text);
// out = FromUtf8(text), keeping out's memory where the text fits: for walks over many fields.
void AssignFromUtf8(Text& out, std::string_view text);

}  // namespace platform

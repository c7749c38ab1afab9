// The Windows layer's wide texts and the portable code's UTF-16 texts hold the same code units
// (wchar_t is 16 bits on Windows): these copy one into the other where the two layers meet.
#pragma once
#include <string>
#include <string_view>

namespace halberd {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide texts are UTF-16");

inline std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string ToU16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace halberd

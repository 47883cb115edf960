// Small questions asked of UTF-16 units by the editor view's parts.
#pragma once

namespace brakolin::editor {

// Surrogate halves: a pair's first and second unit.
inline bool IsHigh(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
inline bool IsLow(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

}  // namespace brakolin::editor

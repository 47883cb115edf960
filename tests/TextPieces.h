// A text handed to the reader in pieces, as the command reads its input, for tests.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "facade/JSONDoc.h"

namespace brakolin {

// The text in pieces of Size units; with FailAfter set, the piece after that many runs out of
// memory.
class TPieces : public TJSONTextSource {
 public:
  TPieces(const std::u16string& Text, size_t Size, int FailAfter = -1)
      : FText(Text), FSize(Size), FFailAfter(FailAfter) {}
  std::u16string_view NextPiece() override {
    if (FFailAfter >= 0 && FCount++ >= FFailAfter) throw std::bad_alloc();
    if (FAt >= FText.size()) return {};
    FPiece = FText.substr(FAt, FSize);  // a string of its own, so that a NUL follows it
    FAt += FPiece.size();
    return FPiece;
  }
  bool Rewind() override {
    FAt = 0;
    return true;
  }

 private:
  const std::u16string& FText;
  size_t FSize, FAt = 0;
  int FFailAfter, FCount = 0;
  std::u16string FPiece;
};

}  // namespace brakolin

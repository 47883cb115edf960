// Writing the formatted text to standard output as UTF-8.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brakolin::cli {

// Encodes UTF-16 pieces as UTF-8 into large buffered writes; a surrogate pair or a CR LF cut
// between two pieces is joined again.
class TUtf8Output {
 public:
  // Writes to Stream; with LfOnly every CR LF is written as LF.
  TUtf8Output(std::FILE* Stream, bool LfOnly);
  // Adds one piece of text.
  void Write(std::u16string_view Text);
  // Writes everything still buffered; false when the stream reported an error.
  bool Finish();

 private:
  // Encoded text in blocks that are filled in turn and never move.
  // Gives a block's memory back to the allocator it came from, which goes by its size.
  struct TFree {
    size_t Capacity = 0;
    void operator()(char* P) const noexcept;
  };
  struct TBlock {
    std::unique_ptr<char, TFree> Data;
    size_t Size = 0;
    size_t Capacity() const noexcept { return Data.get_deleter().Capacity; }
  };

  void Encode(std::u16string_view Text);
  // Writes the filled blocks (all of them when All is set).
  void Drain(bool All);

  std::FILE* FStream;
  bool FLfOnly;
  std::u16string FCarry;  // a trailing high surrogate or CR waiting for its partner
  std::u16string FWork;   // the carry joined with the next piece
  std::vector<TBlock> FBlocks;  // the last one is being filled
};

}  // namespace brakolin::cli

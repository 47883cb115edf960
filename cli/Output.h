// Writing the formatted text to standard output as UTF-8.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace brakolin::cli {

// Encodes UTF-16 pieces as UTF-8 into large buffered writes; a surrogate pair or a CR LF cut
// between two pieces is joined again.
class TUtf8Output {
 public:
  // Writes to Stream; with LfOnly every CR LF is written as LF.
  TUtf8Output(std::FILE* Stream, bool LfOnly);
  // Adds one piece of text.
  void Write(std::u16string_view Text);
  // Writes everything still held; false when the stream reported an error.
  bool Finish();

 private:
  void Encode(std::u16string_view Text);
  void Drain(bool All);

  std::FILE* FStream;
  bool FLfOnly;
  std::u16string FCarry;  // a trailing high surrogate or CR waiting for its partner
  std::u16string FWork;   // the carry joined with the next piece
  std::string FBuffer;    // UTF-8 waiting to be written
};

}  // namespace brakolin::cli

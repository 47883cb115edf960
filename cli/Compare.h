// Holding the formatted text against the input's own bytes: to check a file, or to rewrite it only
// where it needs to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cli/Output.h"

namespace brakolin::cli {

class TInputSource;
class TReplacement;

// Raised at the first difference when only checking.
struct EDiffers {};

// Compares the output, as it comes, with the bytes of the input it was made from. While the two
// agree nothing is written. At the first difference, with a Replacement the new content is begun
// (the bytes that agreed copied from the input) and takes the rest of the output; without one the
// comparison ends there: EDiffers is raised.
class TCompareSink : public TByteSink {
 public:
  // Name is the input as messages name it.
  TCompareSink(TInputSource& Input, std::string Name, TReplacement* Replacement);
  void Put(const char* Data, size_t Size) override;
  // After the whole output: true when it differs from the input, longer or shorter included.
  bool Finish();

 private:
  // Up to Size input bytes at Offset; none past the end. Raises EFileFailed when they cannot be read.
  std::string_view Input(uint64_t Offset, size_t Size);
  // The first difference: raises EDiffers, or starts the replacement with the bytes that agreed.
  void Diverge();

  TInputSource& FInput;
  std::string FName;
  TReplacement* FReplacement;
  bool FDiffers = false;
  uint64_t FOffset = 0;  // output bytes that agreed with the input so far
  std::unique_ptr<char[]> FBuffer;
};

}  // namespace brakolin::cli

// Holding the formatted text against the input's own bytes: to check a file, or to rewrite it only
// where it needs to be.
#include "cli/Compare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Replace.h"
#include "cli/Source.h"
#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

constexpr size_t kBuffer = 1 << 20;

}  // namespace

TCompareSink::TCompareSink(TInputSource& Input, std::string Name, TReplacement* Replacement)
    : FInput(Input), FName(std::move(Name)), FReplacement(Replacement) {}

size_t TCompareSink::ReadInput(uint64_t Offset, size_t Size) {
  if (!FBuffer) FBuffer.reset(new char[kBuffer]);
  errno = 0;
  const long long Got = FInput.ReadAt(Offset, FBuffer.get(), std::min(Size, kBuffer));
  if (Got < 0) throw EFileFailed("cannot read " + FName + " again: " + std::strerror(errno ? errno : EIO));
  return static_cast<size_t>(Got);
}

void TCompareSink::Diverge() {
  FDiffers = true;
  if (!FReplacement) throw EDiffers{};
  for (uint64_t At = 0; At < FOffset;) {
    const size_t Got = ReadInput(At, static_cast<size_t>(std::min<uint64_t>(FOffset - At, kBuffer)));
    if (Got == 0) throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");
    FReplacement->Write(FBuffer.get(), Got);
    At += Got;
  }
}

void TCompareSink::Put(const char* Data, size_t Size) {
  while (Size > 0 && !FDiffers) {
    const size_t Want = std::min(Size, kBuffer);
    const size_t Got = ReadInput(FOffset, Want);
    if (Got == Want && std::memcmp(FBuffer.get(), Data, Want) == 0) {
      FOffset += Want;
      Data += Want;
      Size -= Want;
      continue;
    }
    Diverge();
  }
  if (Size > 0) FReplacement->Write(Data, Size);
}

bool TCompareSink::Finish() {
  if (!FDiffers && ReadInput(FOffset, 1) != 0) {
    // The input goes on past the output.
    FDiffers = true;
    if (FReplacement) Diverge();
  }
  return FDiffers;
}

}  // namespace brakolin::cli

// Holding the formatted text against the input's own bytes: to check a file, or to rewrite it only
// where it needs to be.
#include "cli/Compare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "cli/Replace.h"
#include "cli/Source.h"
#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

constexpr size_t kBuffer = 1 << 20;

}  // namespace

TCompareSink::TCompareSink(TInputSource& Input, std::string Name, TReplacement* Replacement)
    : FInput(Input), FName(std::move(Name)), FReplacement(Replacement) {}

std::string_view TCompareSink::Input(uint64_t Offset, size_t Size) {
  // The 1 MiB buffer is made on first use and kept, so a sink that is never asked for input bytes
  // allocates nothing.
  if (!FBuffer) FBuffer.reset(new char[kBuffer]);
  try {
    // Peek may hand back fewer bytes than asked, and none past the end; a read error becomes
    // EFileFailed, which RunCommand reports for this input alone.
    return FInput.Peek(Offset, std::min(Size, kBuffer), FBuffer.get());
  } catch (const std::runtime_error& E) {
    throw EFileFailed(E.what());
  }
}

void TCompareSink::Diverge() {
  FDiffers = true;
  if (!FReplacement) throw EDiffers{};
  // Copies the FOffset bytes that agreed from the input, at most kBuffer at a time: with 2.5 MiB
  // agreed that is three writes of 1, 1 and 0.5 MiB.
  for (uint64_t At = 0; At < FOffset;) {
    const std::string_view Bytes = Input(At, static_cast<size_t>(std::min<uint64_t>(FOffset - At, kBuffer)));
    if (Bytes.empty()) throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");
    FReplacement->Write(Bytes.data(), Bytes.size());
    At += Bytes.size();
  }
}

void TCompareSink::Put(const char* Data, size_t Size) {
  while (Size > 0 && !FDiffers) {
    // A shorter input view that matches is taken and the loop goes on; an empty view means the
    // input ended, which counts as a difference.
    const std::string_view Bytes = Input(FOffset, Size);
    if (!Bytes.empty() && std::memcmp(Bytes.data(), Data, Bytes.size()) == 0) {
      FOffset += Bytes.size();
      Data += Bytes.size();
      Size -= Bytes.size();
      continue;
    }
    Diverge();
  }
  // Only reached with a replacement, since Diverge throws without one: the rest of the output goes
  // straight to it.
  if (Size > 0) FReplacement->Write(Data, Size);
}

bool TCompareSink::Finish() {
  // One byte still readable at FOffset means the input is longer than the output.
  if (!FDiffers && !Input(FOffset, 1).empty()) {
    // The input goes on past the output.
    FDiffers = true;
    if (FReplacement) Diverge();
  }
  return FDiffers;
}

}  // namespace brakolin::cli

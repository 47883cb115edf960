// Reading the command's input piece by piece as UTF-16 text with CR LF line breaks.
#include "cli/Source.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "text/TextFile.h"

#include <sys/stat.h>

namespace brakolin::cli {

namespace {

// Small enough that a block and its text stay in the cache while the reader goes over them, and
// that a small input touches little memory.
constexpr size_t kBlock = 64 << 10;

// A 64-bit sum of N bytes that any change of them is all but sure to alter: four lanes, each
// folding a word in by steps that lose nothing of its state (xor, multiply by an odd number,
// rotate), so one changed word always changes its lane, and every lane counts in the end.
uint64_t BlockSum(const char* P, size_t N) noexcept {
  constexpr uint64_t Odd = 0x9E3779B97F4A7C15u;
  const auto Word = [](const char* At) {
    uint64_t W;
    std::memcpy(&W, At, sizeof W);
    return W;
  };
  const auto Fold = [](uint64_t Lane, uint64_t W) { return std::rotl((Lane ^ W) * Odd, 31); };
  uint64_t A = N, B = 0x243F6A8885A308D3u, C = 0x13198A2E03707344u, D = 0xA4093822299F31D0u;
  for (; N >= 32; P += 32, N -= 32) {
    A = Fold(A, Word(P));
    B = Fold(B, Word(P + 8));
    C = Fold(C, Word(P + 16));
    D = Fold(D, Word(P + 24));
  }
  for (; N >= 8; P += 8, N -= 8) A = Fold(A, Word(P));
  if (N > 0) {
    uint64_t Last = 0;
    std::memcpy(&Last, P, N);
    B = Fold(B, Last);
  }
  return Fold(Fold(Fold(A, B), C), D);
}

}  // namespace

TInputSource::TInputSource(const std::string& Path) {
  const bool FromStdin = IsStandardInput(Path);
  FPath = Path;
  errno = 0;
  FFile = FromStdin ? stdin : std::fopen(Path.c_str(), "rb");
  FOwnsFile = FFile && !FromStdin;
  if (!FFile) {
    FMessage = CannotOpenMessage(Path, errno);
    return;
  }
  struct stat St;
  if (fstat(fileno(FFile), &St) == 0 && S_ISREG(St.st_mode)) FStart = ftello(FFile);
}

TInputSource::~TInputSource() {
  if (FOwnsFile) std::fclose(FFile);
}

bool TInputSource::ReadBlock() {
  if (FEnded || FReadFailed || !FFile) return false;
  if (FReplay != SIZE_MAX) {
    if (FReplay == FKept.size()) {
      FEnded = true;
      return false;
    }
    FBytes = FKept[FReplay].first.get();
    FBlockSize = FKept[FReplay++].second;
    return true;
  }
  char* Into;
  if (FStart < 0) {
    // Kept for a second reading, in blocks of their own: the input is never copied whole.
    FKept.emplace_back(new char[kBlock], 0);
    Into = FKept.back().first.get();
  } else {
    if (!FBlock) FBlock.reset(new char[kBlock]);
    Into = FBlock.get();
  }
  errno = 0;
  const size_t Got = std::fread(Into, 1, kBlock, FFile);
  FBytes = Into;
  FBlockSize = Got;
  if (!FReadAgain) FSize += Got;
  if (FStart < 0) FKept.back().second = Got;
  if (Got < kBlock) {
    FEnded = true;
    if (std::ferror(FFile)) {
      const int Err = errno;
      FReadFailed = true;
      FMessage = CannotReadMessage(FPath, Err);
      // A later reading that cannot go on cannot stand for the input either.
      if (FReadAgain) {
        FChanged = true;
        return false;
      }
    }
  }
  if (FStart >= 0 && !FReadFailed) {
    // Held before a byte of the block is decoded: the text handed on is always what was checked.
    const uint64_t Sum = BlockSum(Into, Got);
    if (!FReadAgain) {
      FSums.push_back(Sum);
    } else if (FNextSum >= FSums.size() || FSums[FNextSum++] != Sum) {
      FChanged = true;
      FEnded = true;
      FMessage = InputName(FPath) + " changed while it was being formatted";
      return false;
    }
  }
  return Got > 0;
}

bool TInputSource::DecodeBlock() {
  std::string_view Bytes(FBytes, FBlockSize);
  if (FFirst) {
    FFirst = false;
    FSkipped = DropByteOrderMark(Bytes);
  }
  if (!FText) FText.reset(new char16_t[FDecoder.Room(kBlock) + 1]);
  char16_t* const End = FDecoder.Decode(Bytes, FText.get());
  *End = 0;
  FTextSize = static_cast<size_t>(End - FText.get());
  if (!FDecoder.Failed() && (!FEnded || FDecoder.Finish())) return true;
  FBadUtf8 = true;
  return false;
}

std::u16string_view TInputSource::NextPiece() {
  while (!FBadUtf8 && ReadBlock()) {
    // The text before an invalid sequence is not handed on: no reading of it can succeed.
    if (DecodeBlock() && FTextSize > 0) return std::u16string_view(FText.get(), FTextSize);
  }
  return {};
}

bool TInputSource::Rewind() {
  if (!FFile || FReadFailed) return false;
  if (FStart >= 0) {
    if (fseeko(FFile, FStart, SEEK_SET) != 0) return false;
    std::clearerr(FFile);
    FReadAgain = true;
    FNextSum = 0;
  } else {
    FReplay = 0;
  }
  FEnded = false;
  FBadUtf8 = false;
  FFirst = true;
  FSkipped = 0;
  FDecoder = TUtf8Decoder{true};
  return true;
}

bool TInputSource::QuickCheck(TReplacedMembers& Replaced) {
  TQuickCheck Check;
  bool Sure = true;
  // Every block is read even once the check is unsure, as Drain would read it: a pipe's bytes are
  // kept for the readings to come, and a file's sums hold it to this reading.
  while (ReadBlock()) {
    std::string_view Bytes(FBytes, FBlockSize);
    if (FFirst) {
      FFirst = false;
      FSkipped = DropByteOrderMark(Bytes);
    }
    if (Sure) Sure = Check.Feed(Bytes);
  }
  return Sure && !FReadFailed && Check.Finish(Replaced);
}

bool TInputSource::Drain() {
  if (!FFile) return false;
  while (ReadBlock())
    if (!FBadUtf8) DecodeBlock();
  if (!FBadUtf8 && !FReadFailed && !FDecoder.Finish()) FBadUtf8 = true;
  if (FReadFailed) return false;  // the message says so already
  if (FBadUtf8) {
    FMessage = InvalidUtf8Message(FPath, FDecoder.ErrorOffset() + FSkipped);
    return false;
  }
  return true;
}

}  // namespace brakolin::cli

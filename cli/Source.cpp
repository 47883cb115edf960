// Reading the command's input piece by piece as UTF-16 text with CR LF line breaks.
#include "cli/Source.h"

#include <cerrno>

#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

// Small enough that a block and its text stay in the cache while the reader goes over them, and
// that a small input touches little memory.
constexpr size_t kBlock = 64 << 10;

}  // namespace

TInputSource::TInputSource(const std::string& Path) {
  const bool FromStdin = IsStandardInput(Path);
  FPath = Path;
  errno = 0;
  FFile = FromStdin ? stdin : std::fopen(Path.c_str(), "rb");
  FOwnsFile = FFile && !FromStdin;
  if (!FFile) FMessage = CannotOpenMessage(Path, errno);
}

TInputSource::~TInputSource() {
  if (FOwnsFile) std::fclose(FFile);
}

bool TInputSource::ReadBlock() {
  if (FEnded || FReadFailed || !FFile) return false;
  if (!FBlock) FBlock.reset(new char[kBlock]);
  errno = 0;
  const size_t Got = std::fread(FBlock.get(), 1, kBlock, FFile);
  FBlockSize = Got;
  if (Got < kBlock) {
    FEnded = true;
    if (std::ferror(FFile)) {
      const int Err = errno;
      FReadFailed = true;
      FMessage = CannotReadMessage(FPath, Err);
    }
  }
  return Got > 0;
}

bool TInputSource::DecodeBlock() {
  std::string_view Bytes(FBlock.get(), FBlockSize);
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

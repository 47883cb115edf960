// Reading a text file whole, as the formatter reads its input.
#include "text/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "platform/Platform.h"
#include "text/Text.h"

namespace brakolin {

namespace {

// Reads all of F; false with errno set on a read error.
bool ReadAll(std::FILE* F, std::string& Bytes) {
  constexpr size_t kBlock = 1 << 20;
  // A regular file's size is known: one allocation instead of repeated growth.
  struct stat St;
  if (fstat(fileno(F), &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0)
    Bytes.reserve(static_cast<size_t>(St.st_size) + kBlock);
  size_t Used = 0;
  for (;;) {
    Bytes.resize(Used + kBlock);
    const size_t Got = std::fread(Bytes.data() + Used, 1, kBlock, F);
    Used += Got;
    if (Got < kBlock) break;
  }
  Bytes.resize(Used);
  return !std::ferror(F);
}

}  // namespace

bool IsStandardInput(const std::string& Path) { return Path.empty() || Path == "-"; }

std::string InputName(const std::string& Path) {
  return IsStandardInput(Path) ? std::string("standard input") : "'" + Path + "'";
}

std::string CannotOpenMessage(const std::string& Path, int Error) {
  return "cannot open " + InputName(Path) + ": " + std::strerror(Error);
}

std::string CannotReadMessage(const std::string& Path, int Error) {
  return "cannot read " + InputName(Path) + ": " + std::strerror(Error ? Error : EIO);
}

std::string InvalidUtf8Message(const std::string& Path, size_t Offset) {
  return "invalid UTF-8 in " + InputName(Path) + " at byte offset " + std::to_string(Offset);
}

size_t DropByteOrderMark(std::string_view& Bytes) {
  if (!Bytes.starts_with("\xEF\xBB\xBF")) return 0;
  Bytes.remove_prefix(3);
  return 3;
}

TTextFile ReadTextFile(const std::string& Path) {
  TTextFile Result;
  const bool FromStdin = IsStandardInput(Path);
  std::string Bytes;
  {
    errno = 0;
    std::FILE* F = FromStdin ? stdin : platform::OpenFile(Path, "rb");
    if (!F) {
      Result.Message = CannotOpenMessage(Path, errno);
      return Result;
    }
    errno = 0;
    const bool Ok = ReadAll(F, Bytes);
    const int Err = errno;
    if (!FromStdin) std::fclose(F);
    if (!Ok) {
      Result.Message = CannotReadMessage(Path, Err);
      return Result;
    }
  }

  std::string_view View(Bytes);
  const size_t Skipped = DropByteOrderMark(View);
  TUtf8Decoder Decoder(/*CrLf=*/true);
  Result.Text.reserve(View.size() + View.size() / 16);
  if (!Decoder.Feed(View, Result.Text) || !Decoder.Finish()) {
    Result.Text.clear();
    Result.Message = InvalidUtf8Message(Path, Decoder.ErrorOffset() + Skipped);
    return Result;
  }
  Result.Ok = true;
  return Result;
}

}  // namespace brakolin

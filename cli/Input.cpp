// Reading the command's input as UTF-16 text.
#include "cli/Input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

#include "text/Text.h"

namespace brakolin::cli {

namespace {

// Reads all of F; false with errno set on a read error.
bool ReadAll(std::FILE* F, std::string& Bytes) {
  constexpr size_t kBlock = 1 << 20;
  // A regular file's size is known: one allocation instead of repeated growth.
  struct stat St;
  // Reserving one block beyond the file's size lets the last resize to Used plus kBlock fit: a 3.5
  // MiB file reserves 4.5 MiB, and after reads of 1, 1, 1 and 0.5 MiB the largest resize is 4 MiB.
  if (fstat(fileno(F), &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0)
    Bytes.reserve(static_cast<size_t>(St.st_size) + kBlock);
  size_t Used = 0;
  for (;;) {
    Bytes.resize(Used + kBlock);
    const size_t Got = std::fread(Bytes.data() + Used, 1, kBlock, F);
    Used += Got;
    // A short read ends the loop at end of file and on an error alike; ferror tells them apart.
    if (Got < kBlock) break;
  }
  Bytes.resize(Used);
  return !std::ferror(F);
}

}  // namespace

TInput ReadInput(const std::string& Path) {
  TInput Result;
  const bool FromStdin = Path.empty() || Path == "-";
  const std::string Name = FromStdin ? std::string("standard input") : "'" + Path + "'";
  std::string Bytes;
  {
    // errno is cleared so the message names only this open's failure.
    errno = 0;
    std::FILE* F = FromStdin ? stdin : std::fopen(Path.c_str(), "rb");
    if (!F) {
      Result.Message = "cannot open " + Name + ": " + std::strerror(errno);
      return Result;
    }
    errno = 0;
    const bool Ok = ReadAll(F, Bytes);
    const int Err = errno;
    // Standard input is left open.
    if (!FromStdin) std::fclose(F);
    if (!Ok) {
      // EIO stands in when the read failed without setting errno.
      Result.Message = "cannot read " + Name + ": " + std::strerror(Err ? Err : EIO);
      return Result;
    }
  }

  std::string_view View(Bytes);
  size_t Skipped = 0;
  // The offset after a skipped byte order mark is counted from the file's start: an error 10 bytes
  // into the text is reported at byte 13.
  if (View.starts_with("\xEF\xBB\xBF")) {
    View.remove_prefix(3);
    Skipped = 3;
  }
  TUtf8Error Error;
  Result.Text = Utf8ToUtf16(View, &Error);
  if (Error.Failed) {
    Result.Text.clear();
    Result.Message = "invalid UTF-8 in " + Name + " at byte offset " +
                     std::to_string(Error.Offset + Skipped);
    return Result;
  }
  Result.Ok = true;
  return Result;
}

}  // namespace brakolin::cli

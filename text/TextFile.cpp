// Reading a text file whole, as the formatter reads its input.
#include "text/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What a file that is not a regular one is, for its message.
const char* KindOf(mode_t Mode) {
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a regular file";
}

// Bytes of memory the program may have at most: the machine's memory, or less under a limit.
unsigned long long MemoryLimit() {
  unsigned long long Limit = ~0ULL;
  const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  if (Pages > 0 && PageSize > 0) Limit = static_cast<unsigned long long>(Pages) * static_cast<unsigned long long>(PageSize);
  for (const int Kind : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit R;
    if (getrlimit(Kind, &R) == 0 && R.rlim_cur != RLIM_INFINITY && R.rlim_cur < Limit) Limit = R.rlim_cur;
  }
  return Limit;
}

// The message refusing Path before it is read, or "" when it may be read. Opened without waiting
// (a FIFO with no writer would block the open) and looked at, never read: a device such as
// /dev/zero never ends, a FIFO may never answer, and a file larger than the memory can hold on
// its way into an editor would end the program part way.
std::string Refusal(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return CannotOpenMessage(Path, errno);
  struct stat St;
  const bool Known = fstat(Fd, &St) == 0;
  const int Err = errno;
  ::close(Fd);
  if (!Known) return CannotReadMessage(Path, Err);
  if (S_ISDIR(St.st_mode)) return CannotReadMessage(Path, EISDIR);
  if (!S_ISREG(St.st_mode)) return "cannot read " + InputName(Path) + ": " + KindOf(St.st_mode) + ", not a regular file";
  if (static_cast<unsigned long long>(St.st_size) > MemoryLimit() / TextFileMemoryPerByte)
    return "cannot read " + InputName(Path) + ": " + std::to_string(St.st_size) +
           " bytes, more than the memory can hold";
  return {};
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
  if (!FromStdin) {
    Result.Message = Refusal(Path);
    if (!Result.Message.empty()) return Result;
  }
  {
    errno = 0;
    std::FILE* F = FromStdin ? stdin : platform::OpenFile(Path, "rb");
    if (!F) {
      Result.Message = CannotOpenMessage(Path, errno);
      return Result;
    }
    // Swapped for something else since it was looked at: refused all the same.
    struct stat St;
    if (!FromStdin && (fstat(fileno(F), &St) != 0 || !S_ISREG(St.st_mode))) {
      std::fclose(F);
      Result.Message = Refusal(Path);
      if (Result.Message.empty()) Result.Message = CannotReadMessage(Path, EIO);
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

// Reading a text file whole, as the formatter reads its input.
#include "text/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "text/Text.h"

namespace brakolin {

namespace {

// Reads all of F; false with errno set on a read error.
bool ReadAll(std::FILE* F, std::string& Bytes) {
  constexpr size_t kBlock = 1 << 20;
  // A regular file's size is known: one allocation instead of repeated growth.
  platform::TFileState Info;
  if (platform::StateOf(F, Info) && Info.Kind == platform::fkRegular && Info.Size > 0)
    Bytes.reserve(static_cast<size_t>(Info.Size) + kBlock);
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
const char* KindOf(platform::TFileKind Kind) {
  switch (Kind) {
    case platform::fkFifo: return "a FIFO";
    case platform::fkTerminal:
    case platform::fkDevice: return "a device";
    case platform::fkSocket: return "a socket";
    default: return "a special file";
  }
}

// The message refusing Path before it is read, or "" when it may be read. Looked at, never read
// and without waiting: a device such as /dev/zero never ends, a FIFO may never answer, and a file
// larger than the memory can hold on its way into an editor would end the program part way.
std::string Refusal(const std::string& Path) {
  platform::TFileState Info;
  bool Opened = false;
  if (const int Err = platform::LookAtPath(Path, Info, Opened))
    return Opened ? CannotReadMessage(Path, Err) : CannotOpenMessage(Path, Err);
  if (Info.Kind == platform::fkFolder) return CannotReadMessage(Path, EISDIR);
  if (Info.Kind != platform::fkRegular) return "cannot read " + InputName(Path) + ": " + KindOf(Info.Kind) + ", not a regular file";
  if (Info.Size > platform::MemoryLimit() / TextFileMemoryPerByte)
    return "cannot read " + InputName(Path) + ": " + std::to_string(Info.Size) + " bytes, more than the memory can hold";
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
    platform::TFileState Info;
    if (!FromStdin && (!platform::StateOf(F, Info) || Info.Kind != platform::fkRegular)) {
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

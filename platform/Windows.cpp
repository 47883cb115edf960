// The system calls of Windows.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <malloc.h>
#include <windows.h>
#include <shellapi.h>

namespace brakolin::platform {

void* MapAligned(size_t Size) noexcept {
  // Windows hands out regions aligned to 64 KiB only. Twice the size is reserved to find an
  // aligned place within, given back, and the aligned part alone taken; another thread may take
  // the place in between, hence the few tries.
  for (int Try = 0; Try < 16; ++Try) {
    void* Probe = VirtualAlloc(nullptr, 2 * Size, MEM_RESERVE, PAGE_NOACCESS);
    if (!Probe) return nullptr;
    const uintptr_t Aligned = (reinterpret_cast<uintptr_t>(Probe) + Size - 1) & ~(uintptr_t{Size} - 1);
    VirtualFree(Probe, 0, MEM_RELEASE);
    if (void* P = VirtualAlloc(reinterpret_cast<void*>(Aligned), Size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
      return P;
  }
  return nullptr;
}

void UnmapAligned(void* P, size_t) noexcept { VirtualFree(P, 0, MEM_RELEASE); }

void* MapRegion(size_t Size) noexcept { return VirtualAlloc(nullptr, Size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// Windows moves no pages between regions: the contents are copied.
void* GrowRegion(void* P, size_t OldSize, size_t NewSize) noexcept {
  void* Larger = MapRegion(NewSize);
  if (!Larger) return nullptr;
  std::memcpy(Larger, P, OldSize);
  VirtualFree(P, 0, MEM_RELEASE);
  return Larger;
}

void UnmapRegion(void* P, size_t) noexcept { VirtualFree(P, 0, MEM_RELEASE); }

void* AllocateAligned(size_t Alignment, size_t Size) noexcept { return _aligned_malloc(Size, Alignment); }

void FreeAligned(void* P) noexcept { _aligned_free(P); }

// Large pages need a privilege that an ordinary user does not hold.
void AdviseHugePages(void*, size_t) noexcept {}

// A thread's stack is reserved by the program's header, and not counted against a limit.
void SetThreadStackSize(size_t) noexcept {}

void TrimHeap() noexcept { _heapmin(); }

namespace {

struct TThreadEnd {
  void (*End)(void*, bool) noexcept;
  void* Value;
};

// Fiber-local storage calls back when its thread ends, after the thread's function and, for a
// thread of the C++ library, after the emulated thread-local variables were released: those are
// not to be touched then, but the value given here is.
void CALLBACK RunThreadEnd(void* Data) {
  auto* Record = static_cast<TThreadEnd*>(Data);
  if (!Record) return;
  Record->End(Record->Value, false);
  std::free(Record);
}

DWORD ThreadEndSlot() noexcept {
  static const DWORD Slot = FlsAlloc(RunThreadEnd);
  return Slot;
}

// The process's first thread: the one that runs the static initialisers (0 until then).
const DWORD GFirstThread = GetCurrentThreadId();

}  // namespace

void AtThreadEnd(void (*End)(void*, bool) noexcept, void* Value) noexcept {
  // The first thread ends with the process, when other threads may have been stopped anywhere.
  if (GFirstThread == 0 || GetCurrentThreadId() == GFirstThread) return;
  const DWORD Slot = ThreadEndSlot();
  if (Slot == FLS_OUT_OF_INDEXES) return;
  auto* Record = static_cast<TThreadEnd*>(FlsGetValue(Slot));
  if (!Record) {
    Record = static_cast<TThreadEnd*>(std::malloc(sizeof(TThreadEnd)));
    if (!Record || !FlsSetValue(Slot, Record)) {
      std::free(Record);
      return;
    }
  }
  Record->End = End;
  Record->Value = Value;
}

namespace {

constexpr int64_t SecsFrom1601To1970 = 11644473600;
constexpr int64_t TicksPerSec = 10000000;  // FILETIME counts 100 ns

// The C runtime's reading of TZ, as the C library does it on other systems.
TZoneAt ZoneFromRuntime(int64_t Seconds) noexcept {
  const __time64_t T = Seconds;
  struct tm Tm {};
  if (_localtime64_s(&Tm, &T) == 0) {
    const __time64_t AsUtc = _mkgmtime64(&Tm);
    if (AsUtc != -1) return {AsUtc - T, Tm.tm_isdst > 0};
  }
  _tzset();
  return {-static_cast<int64_t>(_timezone), false};
}

// The system's zone as it stood when first asked: its rules for each year included.
const DYNAMIC_TIME_ZONE_INFORMATION* SystemZone() noexcept {
  static const auto* const Zone = [] {
    static DYNAMIC_TIME_ZONE_INFORMATION Info{};
    return GetDynamicTimeZoneInformation(&Info) == TIME_ZONE_ID_INVALID ? nullptr : &Info;
  }();
  return Zone;
}

TZoneAt ZoneFromSystem(int64_t Seconds) noexcept {
  const DYNAMIC_TIME_ZONE_INFORMATION* Zone = SystemZone();
  if (!Zone) return {};
  const int64_t Standard = -static_cast<int64_t>(Zone->Bias + Zone->StandardBias) * 60;
  // FILETIME starts in 1601; an instant before it gets the standard offset.
  if (Seconds < -SecsFrom1601To1970 || Seconds > INT64_MAX / TicksPerSec - SecsFrom1601To1970) return {Standard, false};
  const uint64_t Ticks = static_cast<uint64_t>(Seconds + SecsFrom1601To1970) * TicksPerSec;
  FILETIME Utc{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
  SYSTEMTIME UtcParts, LocalParts;
  FILETIME Local;
  if (!FileTimeToSystemTime(&Utc, &UtcParts)) return {Standard, false};
  // The zone's rules for that year, once per year and thread: a zone's rules change over the
  // years, and reading them goes to the registry. (SystemTimeToTzSpecificLocalTimeEx does the
  // same in one call, but wine does not have it.)
  thread_local WORD RulesYear = 0;
  thread_local TIME_ZONE_INFORMATION Rules;
  if (RulesYear != UtcParts.wYear) {
    if (!GetTimeZoneInformationForYear(UtcParts.wYear, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(Zone), &Rules))
      return {Standard, false};
    RulesYear = UtcParts.wYear;
  }
  if (!SystemTimeToTzSpecificLocalTime(&Rules, &UtcParts, &LocalParts) || !SystemTimeToFileTime(&LocalParts, &Local))
    return {Standard, false};
  const uint64_t LocalTicks = (uint64_t{Local.dwHighDateTime} << 32) | Local.dwLowDateTime;
  // Both are whole seconds: the milliseconds went through unchanged.
  const int64_t Offset = (static_cast<int64_t>(LocalTicks) - static_cast<int64_t>(Ticks)) / TicksPerSec;
  return {Offset, Offset != -static_cast<int64_t>(Rules.Bias + Rules.StandardBias) * 60};
}

// UTF-16 of a UTF-8 text; false when Text is not UTF-8.
bool ToWide(const std::string& Text, std::wstring& Out) {
  Out.clear();
  if (Text.empty()) return true;
  const int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (N <= 0) return false;
  Out.resize(static_cast<size_t>(N));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()), Out.data(), N) == N;
}

// The errno of a Windows error.
int ErrnoOf(DWORD Error) noexcept {
  switch (Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

// False with errno set from the last Windows error.
bool Failed() noexcept {
  errno = ErrnoOf(GetLastError());
  return false;
}

std::string ToUtf8(const wchar_t* Text) {
  const int N = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  if (N <= 1) return {};
  std::string Out(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, Out.data(), N, nullptr, nullptr);
  Out.pop_back();  // the NUL
  return Out;
}

}  // namespace

namespace {

// True when the C runtime reads Tz as a zone: a name of three letters, then an offset. Anything
// else it would take for UTC; a zone name such as "Europe/Berlin", which shells from elsewhere
// set, then leaves the system's zone in force.
bool RuntimeReadsZone(const char* Tz) noexcept {
  const auto Letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (!Letter(Tz[0]) || !Letter(Tz[1]) || !Letter(Tz[2])) return false;
  const char* P = Tz + 3;
  if (*P == '+' || *P == '-') ++P;
  return *P >= '0' && *P <= '9';
}

}  // namespace

TZoneAt LocalZoneAt(int64_t Seconds) noexcept {
  const char* Tz = std::getenv("TZ");
  return Tz && RuntimeReadsZone(Tz) ? ZoneFromRuntime(Seconds) : ZoneFromSystem(Seconds);
}

std::FILE* OpenFile(const std::string& Path, const char* Mode) noexcept {
  try {
    std::wstring WidePath, WideMode;
    if (!ToWide(Path, WidePath) || !ToWide(Mode, WideMode)) {
      errno = ENOENT;
      return nullptr;
    }
    if (Mode[0] == 'r' && !std::strchr(Mode, '+')) {
      // Shared for deletion too, so that a file being read can still be replaced by a rename.
      const HANDLE H = CreateFileW(WidePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (H == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
      }
      const int Fd = _open_osfhandle(reinterpret_cast<intptr_t>(H), _O_RDONLY | _O_BINARY);
      if (Fd < 0) {
        CloseHandle(H);
        return nullptr;
      }
      std::FILE* F = _fdopen(Fd, Mode);
      if (!F) _close(Fd);
      return F;
    }
    return _wfopen(WidePath.c_str(), WideMode.c_str());
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}

std::FILE* OpenAnonymousTempFile() noexcept {
  wchar_t Dir[MAX_PATH + 1];
  const DWORD DirLength = GetTempPathW(MAX_PATH + 1, Dir);
  if (DirLength == 0 || DirLength > MAX_PATH) {
    errno = ENOENT;
    return nullptr;
  }
  // A fresh name each try: CREATE_NEW never opens a file that someone else made.
  static volatile LONG Counter = 0;
  for (int Try = 0; Try < 100; ++Try) {
    wchar_t Name[MAX_PATH + 64];
    const unsigned long long Stamp = GetTickCount64();
    std::swprintf(Name, sizeof Name / sizeof Name[0], L"%lsbrakolin-%lx-%lx-%llx.tmp", Dir, GetCurrentProcessId(),
                  static_cast<unsigned long>(InterlockedIncrement(&Counter)), Stamp);
    // Not shared with anyone; the system removes it when the last handle closes, the process's
    // end included. The temporary folder is the user's own, so is the file.
    const HANDLE H = CreateFileW(Name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (H == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      errno = EACCES;
      return nullptr;
    }
    const int Fd = _open_osfhandle(reinterpret_cast<intptr_t>(H), _O_RDWR | _O_BINARY);
    if (Fd < 0) {
      CloseHandle(H);
      return nullptr;
    }
    std::FILE* F = _fdopen(Fd, "w+b");
    if (!F) _close(Fd);
    return F;
  }
  errno = EEXIST;
  return nullptr;
}

namespace {

// The kind of a file from the C runtime's mode bits.
TFileKind KindOf(unsigned short Mode) noexcept {
  switch (Mode & _S_IFMT) {
    case _S_IFREG: return fkRegular;
    case _S_IFDIR: return fkFolder;
    case _S_IFIFO: return fkFifo;
    case _S_IFCHR: return fkDevice;  // NUL, CON and the like
    default: return fkOther;
  }
}

int64_t Nanoseconds(const FILETIME& T) noexcept {
  return static_cast<int64_t>((uint64_t{T.dwHighDateTime} << 32) | T.dwLowDateTime) * 100;
}

HANDLE HandleOf(std::FILE* F) noexcept { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(F))); }

// The state of a file on disk open as H.
bool DiskState(HANDLE H, TFileState& State) noexcept {
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(H, &Info)) return Failed();
  State = {};
  State.Kind = Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? fkFolder : fkRegular;
  State.Volume = Info.dwVolumeSerialNumber;
  State.Index = (uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow;
  State.Size = (uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow;
  State.Modified = Nanoseconds(Info.ftLastWriteTime);
  State.Links = Info.nNumberOfLinks;
  FILE_BASIC_INFO Basic;
  if (GetFileInformationByHandleEx(H, FileBasicInfo, &Basic, sizeof Basic)) State.Changed = Basic.ChangeTime.QuadPart;
  return true;
}

// A wide path of a folder and a name in it.
bool WideIn(const std::string& Folder, const std::string& Name, std::wstring& Out) noexcept {
  try {
    if (ToWide(Folder + "\\" + Name, Out)) return true;
    errno = ENOENT;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  return false;
}

}  // namespace

int LookAtPath(const std::string& Path, TFileState& State, bool& Opened) noexcept {
  Opened = false;
  struct _stat64 St;
  try {
    std::wstring Wide;
    if (!ToWide(Path, Wide)) return ENOENT;
    if (_wstat64(Wide.c_str(), &St) != 0) return errno;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  Opened = true;
  State = {};
  State.Kind = KindOf(St.st_mode);
  if (State.Kind == fkRegular) State.Size = static_cast<uint64_t>(St.st_size);
  State.Modified = static_cast<int64_t>(St.st_mtime) * 1000000000;
  State.Links = St.st_nlink;
  return 0;
}

unsigned long long MemoryLimit() noexcept {
  MEMORYSTATUSEX Status;
  Status.dwLength = sizeof Status;
  if (!GlobalMemoryStatusEx(&Status)) return ~0ULL;
  return Status.ullTotalPhys < Status.ullTotalVirtual ? Status.ullTotalPhys : Status.ullTotalVirtual;
}

bool StateOf(std::FILE* F, TFileState& State) noexcept {
  const HANDLE H = HandleOf(F);
  if (H == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  switch (GetFileType(H)) {
    case FILE_TYPE_DISK: {
      if (DiskState(H, State)) return true;
      // Some handles refuse to tell (wine's standard input from a file): the C runtime's view,
      // coarser but enough to read the file as such.
      struct _stat64 St;
      if (_fstat64(_fileno(F), &St) != 0) return false;
      State = {};
      State.Kind = St.st_mode & _S_IFDIR ? fkFolder : fkRegular;
      State.Size = static_cast<uint64_t>(St.st_size);
      State.Modified = static_cast<int64_t>(St.st_mtime) * 1000000000;
      State.Links = St.st_nlink;
      return true;
    }
    case FILE_TYPE_CHAR:
      // A console is typed into and ends; another device (NUL, a port) may not.
      State = {};
      State.Kind = _isatty(_fileno(F)) ? fkTerminal : fkDevice;
      return true;
    case FILE_TYPE_PIPE:
      State = {};
      State.Kind = fkFifo;
      return true;
    default:
      State = {};
      State.Kind = fkOther;
      return true;
  }
}

int64_t ReadAt(std::FILE* F, char* Into, size_t Size, uint64_t Offset) noexcept {
  const HANDLE H = HandleOf(F);
  // A read at an offset moves a handle's position: it is put back, since the stream reads on
  // from there.
  LARGE_INTEGER Zero{}, Here;
  if (!SetFilePointerEx(H, Zero, &Here, FILE_CURRENT)) return Failed() ? 0 : -1;
  OVERLAPPED At{};
  At.Offset = static_cast<DWORD>(Offset);
  At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
  DWORD Got = 0;
  const bool Read = ReadFile(H, Into, static_cast<DWORD>(std::min<size_t>(Size, 1u << 30)), &Got, &At);
  const DWORD Error = GetLastError();
  SetFilePointerEx(H, Here, nullptr, FILE_BEGIN);
  if (Read || Error == ERROR_HANDLE_EOF) return Read ? Got : 0;
  errno = ErrnoOf(Error);
  return -1;
}

TFileReplacer::~TFileReplacer() {
  if (FNew != -1) CloseHandle(reinterpret_cast<HANDLE>(FNew));
  std::wstring New;
  if (!FNewName.empty() && WideIn(FFolderPath, FNewName, New)) DeleteFileW(New.c_str());
  if (FFolder != -1) CloseHandle(reinterpret_cast<HANDLE>(FFolder));
}

bool TFileReplacer::Find(const std::string& Path) noexcept {
  std::wstring Wide;
  try {
    if (!ToWide(Path, Wide)) {
      errno = ENOENT;
      return false;
    }
    const HANDLE H = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (H == INVALID_HANDLE_VALUE) return Failed();
    std::vector<wchar_t> Full(MAX_PATH + 1);
    DWORD N = GetFinalPathNameByHandleW(H, Full.data(), static_cast<DWORD>(Full.size()), FILE_NAME_NORMALIZED);
    if (N >= Full.size()) {
      Full.resize(N + 1);
      N = GetFinalPathNameByHandleW(H, Full.data(), static_cast<DWORD>(Full.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD Error = GetLastError();
    CloseHandle(H);
    if (N == 0 || N >= Full.size()) {
      errno = ErrnoOf(Error);
      return false;
    }
    const std::string Utf8 = ToUtf8(Full.data());
    const size_t Slash = Utf8.rfind('\\');
    if (Slash == std::string::npos) {
      errno = ENOENT;
      return false;
    }
    FFolderPath = Utf8.substr(0, Slash);
    FTarget = Utf8.substr(Slash + 1);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

bool TFileReplacer::OpenFolder() noexcept {
  std::wstring Wide;
  try {
    if (!ToWide(FFolderPath, Wide)) {
      errno = ENOENT;
      return false;
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  // Held open so that the folder stays while the file is replaced.
  const HANDLE H = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (H == INVALID_HANDLE_VALUE) return Failed();
  FFolder = reinterpret_cast<intptr_t>(H);
  return true;
}

bool TFileReplacer::NamedState(TFileState& State) noexcept {
  std::wstring Wide;
  if (!WideIn(FFolderPath, FTarget, Wide)) return false;
  const HANDLE H = CreateFileW(Wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (H == INVALID_HANDLE_VALUE) return Failed();
  const bool Done = DiskState(H, State);
  CloseHandle(H);
  return Done;
}

namespace {

// Marks the open file H for deletion at its last close, or takes the mark back.
bool MarkForDeletion(HANDLE H, bool Delete) noexcept {
  FILE_DISPOSITION_INFO Info{};
  Info.DeleteFile = Delete;
  return SetFileInformationByHandle(H, FileDispositionInfo, &Info, sizeof Info);
}

}  // namespace

bool TFileReplacer::Create() noexcept {
  // Windows has no unnamed files: a named one, marked for deletion while it is written, so that
  // it goes with its handle if the process dies; removed by its name on failure where the file
  // system refuses the mark.
  static volatile LONG Counter = 0;
  for (int Try = 0; Try < 100; ++Try) {
    std::wstring Wide;
    try {
      FNewName = ".brakolin-format-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(InterlockedIncrement(&Counter)) + ".tmp";
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      FNewName.clear();
      return false;
    }
    if (!WideIn(FFolderPath, FNewName, Wide)) break;
    // Shared for deletion only: nobody else opens it meanwhile, and the rename by handle needs no
    // other handle to let it.
    const HANDLE H = CreateFileW(Wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H != INVALID_HANDLE_VALUE) {
      FNew = reinterpret_cast<intptr_t>(H);
      FUnnamed = MarkForDeletion(H, true);
      return true;
    }
    const DWORD Error = GetLastError();
    if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS) {
      errno = ErrnoOf(Error);
      break;
    }
    errno = EEXIST;
  }
  FNewName.clear();
  return false;
}

bool TFileReplacer::Write(const char* Data, size_t Size) noexcept {
  while (Size > 0) {
    DWORD Done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(FNew), Data, static_cast<DWORD>(std::min<size_t>(Size, 1u << 30)), &Done,
                   nullptr))
      return Failed();
    if (Done == 0) {
      errno = ENOSPC;
      return false;
    }
    Data += Done;
    Size -= Done;
  }
  return true;
}

bool TFileReplacer::Flush() noexcept { return FlushFileBuffers(reinterpret_cast<HANDLE>(FNew)) || Failed(); }

// The new file takes the folder's inherited permissions; Windows has no mode, owner or group to
// carry over as POSIX does.
bool TFileReplacer::KeepOwner(const TFileState&) noexcept { return true; }

bool TFileReplacer::KeepMode(const TFileState&) noexcept { return true; }

bool TFileReplacer::Name() noexcept { return true; }

bool TFileReplacer::Rename() noexcept {
  std::wstring Target;
  if (!WideIn(FFolderPath, FTarget, Target)) return false;
  const HANDLE H = reinterpret_cast<HANDLE>(FNew);
  // Renamed through its handle, the mark taken back just before: a process killed between the
  // two leaves the new file; killed at any other moment, nothing.
  const size_t Bytes = Target.size() * sizeof(wchar_t);
  std::vector<char> Buffer;
  try {
    Buffer.resize(offsetof(FILE_RENAME_INFO, FileName) + Bytes + sizeof(wchar_t));
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
  Info->ReplaceIfExists = TRUE;
  Info->RootDirectory = nullptr;
  Info->FileNameLength = static_cast<DWORD>(Bytes);
  std::memcpy(Info->FileName, Target.c_str(), Bytes + sizeof(wchar_t));
  if (FUnnamed && !MarkForDeletion(H, false)) return Failed();
  if (!SetFileInformationByHandle(H, FileRenameInfo, Info, static_cast<DWORD>(Buffer.size()))) {
    const DWORD Error = GetLastError();
    // Not renamed: marked again, it goes when the replacer is dropped.
    if (FUnnamed) MarkForDeletion(H, true);
    errno = ErrnoOf(Error);
    return false;
  }
  FNewName.clear();
  FUnnamed = false;
  CloseHandle(H);
  FNew = -1;
  return true;
}

// The new file's content was flushed before the rename, which the file system journals.
bool TFileReplacer::FlushFolder() noexcept { return true; }

bool GuardStandardStreams() noexcept {
  bool StdinClosed = false;
  for (int Fd = 0; Fd <= 2; ++Fd) {
    const intptr_t H = _get_osfhandle(Fd);
    if (H != -1 && H != -2 && H != 0) continue;
    if (Fd == 0) StdinClosed = true;
    const int Stand = _open("NUL", (Fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (Stand >= 0 && Stand != Fd) {
      _dup2(Stand, Fd);
      _close(Stand);
    }
  }
  return StdinClosed;
}

void WriteError(std::string_view Text) noexcept {
  std::fflush(stderr);
  const HANDLE H = GetStdHandle(STD_ERROR_HANDLE);
  DWORD Mode = 0;
  // A console shows bytes in its own code page, seldom UTF-8: it is given characters instead.
  if (H != INVALID_HANDLE_VALUE && H != nullptr && GetConsoleMode(H, &Mode) && Text.size() < INT_MAX) {
    try {
      // Bytes that are no UTF-8 become U+FFFD rather than failing the whole message.
      const int N = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
      std::wstring Wide(static_cast<size_t>(N), L'\0');
      if (N > 0 && MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), N) == N) {
        const wchar_t* At = Wide.data();
        DWORD Left = static_cast<DWORD>(N);
        DWORD Done = 0;
        while (Left > 0 && WriteConsoleW(H, At, std::min<DWORD>(Left, 8192), &Done, nullptr) && Done > 0) {
          At += Done;
          Left -= Done;
        }
        return;
      }
    } catch (const std::bad_alloc&) {
      // Without memory for the characters, the bytes still say something.
    }
  }
  std::fwrite(Text.data(), 1, Text.size(), stderr);
  std::fflush(stderr);
}

// A write to a pipe whose reader has gone fails; there is no signal to ignore.
void IgnoreBrokenPipes() noexcept {}

// CR LF, as the window writes and as Windows programs expect.
bool LfLineEndsByDefault() noexcept { return false; }

void UseBinaryStandardStreams() noexcept {
  // In text mode every LF written becomes CR LF, so a CR LF would come out as CR CR LF, and a
  // CR LF read would lose its CR.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

void UseUtf8Arguments(int& Argc, char**& Argv) {
  int Count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> Wide(CommandLineToArgvW(GetCommandLineW(), &Count), &LocalFree);
  if (!Wide) return;  // the arguments in the code page are what is left
  static std::vector<std::string> Texts;
  static std::vector<char*> Pointers;
  Texts.clear();
  for (int I = 0; I < Count; ++I) Texts.push_back(ToUtf8(Wide.get()[I]));
  Pointers.clear();
  for (std::string& T : Texts) Pointers.push_back(T.data());
  Pointers.push_back(nullptr);
  Argc = Count;
  Argv = Pointers.data();
}

}  // namespace brakolin::platform

// The system calls of Linux and other POSIX systems.
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brakolin::platform {

void* MapAligned(size_t Size) noexcept {
  // Twice the size is mapped so that an aligned region lies within; the rest is given back.
  void* Mapped = mmap(nullptr, 2 * Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) return nullptr;
  char* Start = static_cast<char*>(Mapped);
  const size_t Lead = (Size - reinterpret_cast<uintptr_t>(Start) % Size) % Size;
  if (Lead) munmap(Start, Lead);
  munmap(Start + Lead + Size, Size - Lead);
  return Start + Lead;
}

void UnmapAligned(void* P, size_t Size) noexcept { munmap(P, Size); }

void* MapRegion(size_t Size) noexcept {
  void* Mapped = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return Mapped == MAP_FAILED ? nullptr : Mapped;
}

void* GrowRegion(void* P, size_t OldSize, size_t NewSize) noexcept {
#if defined(__linux__)
  void* Moved = mremap(P, OldSize, NewSize, MREMAP_MAYMOVE);
  return Moved == MAP_FAILED ? nullptr : Moved;
#else
  void* Larger = MapRegion(NewSize);
  if (!Larger) return nullptr;
  std::memcpy(Larger, P, OldSize);
  munmap(P, OldSize);
  return Larger;
#endif
}

void UnmapRegion(void* P, size_t Size) noexcept { munmap(P, Size); }

void* AllocateAligned(size_t Alignment, size_t Size) noexcept { return std::aligned_alloc(Alignment, Size); }

void FreeAligned(void* P) noexcept { std::free(P); }

void AdviseHugePages(void* P, size_t Size) noexcept {
#if defined(MADV_HUGEPAGE)
  madvise(P, Size, MADV_HUGEPAGE);
#else
  (void)P;
  (void)Size;
#endif
}

void SetThreadStackSize(size_t Size) noexcept {
#if defined(__GLIBC__)
  pthread_attr_t Attr;
  if (pthread_attr_init(&Attr) != 0) return;
  if (pthread_attr_setstacksize(&Attr, Size) == 0) pthread_setattr_default_np(&Attr);
  pthread_attr_destroy(&Attr);
#else
  (void)Size;
#endif
}

void TrimHeap() noexcept {
#if defined(__GLIBC__)
  // The heap gives back only what lies at its top, and not even that after a large block was
  // freed, so the free pages within it are handed back explicitly.
  malloc_trim(0);
#endif
}

namespace {

// What a thread runs at its end: its thread-local objects are still there meanwhile.
struct TThreadEnd {
  void (*End)(void*, bool) noexcept = nullptr;
  void* Value = nullptr;
  ~TThreadEnd() {
    if (End) End(Value, true);
  }
};
thread_local TThreadEnd GThreadEnd;

}  // namespace

void AtThreadEnd(void (*End)(void*, bool) noexcept, void* Value) noexcept {
  GThreadEnd.End = End;
  GThreadEnd.Value = Value;
}

TZoneAt LocalZoneAt(int64_t Seconds) noexcept {
  const time_t T = static_cast<time_t>(Seconds);
  struct tm Tm {};
  if (localtime_r(&T, &Tm) != nullptr) return {Tm.tm_gmtoff, Tm.tm_isdst > 0};
  // The C library refuses the instant: the standard offset.
  tzset();
  return {-static_cast<int64_t>(timezone), false};
}

std::FILE* OpenFile(const std::string& Path, const char* Mode) noexcept { return std::fopen(Path.c_str(), Mode); }

namespace {

// A file without a name in Dir, or with one removed at once; -1 with errno set.
int AnonymousFileIn(const char* Dir) noexcept {
#if defined(O_TMPFILE)
  // Never linked into the folder: nothing is left behind even if the process is killed.
  const int Fd = open(Dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (Fd >= 0) return Fd;
  // File systems without unnamed files answer EOPNOTSUPP or EISDIR; anything else is final.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  char Template[4096];
  if (std::snprintf(Template, sizeof Template, "%s/brakolin-XXXXXX", Dir) >= static_cast<int>(sizeof Template)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // mkstemp makes the file with mode 0600 and refuses a name that exists.
  const int Fd2 = mkstemp(Template);
  if (Fd2 < 0) return -1;
  unlink(Template);
  fcntl(Fd2, F_SETFD, FD_CLOEXEC);
  return Fd2;
}

}  // namespace

std::FILE* OpenAnonymousTempFile() noexcept {
  int Fd = -1;
  const char* TmpDir = std::getenv("TMPDIR");
  if (TmpDir && *TmpDir) Fd = AnonymousFileIn(TmpDir);
  if (Fd < 0) Fd = AnonymousFileIn("/var/tmp");
  if (Fd < 0) return nullptr;
  std::FILE* F = fdopen(Fd, "w+b");
  if (!F) {
    const int Err = errno;
    close(Fd);
    errno = Err;
  }
  return F;
}

namespace {

int64_t Nanoseconds(const struct timespec& T) noexcept { return int64_t{T.tv_sec} * 1000000000 + T.tv_nsec; }

TFileState FromStat(const struct stat& St, bool Terminal) noexcept {
  TFileState State;
  if (S_ISREG(St.st_mode)) State.Kind = fkRegular;
  else if (S_ISDIR(St.st_mode)) State.Kind = fkFolder;
  else if (S_ISFIFO(St.st_mode)) State.Kind = fkFifo;
  else if (S_ISSOCK(St.st_mode)) State.Kind = fkSocket;
  else if (S_ISCHR(St.st_mode) && Terminal) State.Kind = fkTerminal;
  else if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode)) State.Kind = fkDevice;
  State.Volume = St.st_dev;
  State.Index = St.st_ino;
  State.Size = static_cast<uint64_t>(St.st_size);
  State.Modified = Nanoseconds(St.st_mtim);
  State.Changed = Nanoseconds(St.st_ctim);
  State.Links = St.st_nlink;
  State.Mode = St.st_mode;
  State.Owner = St.st_uid;
  State.Group = St.st_gid;
  return State;
}

// A name for a new file in a folder, unlikely to be taken.
std::string NewFileName() {
  static unsigned Count = 0;
  return ".brakolin-format-" + std::to_string(getpid()) + "-" + std::to_string(Count++) + ".tmp";
}

}  // namespace

int LookAtPath(const std::string& Path, TFileState& State, bool& Opened) noexcept {
  // Opened without waiting: a FIFO with no writer would block a plain open.
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Opened = Fd >= 0;
  if (Fd < 0) return errno;
  struct stat St;
  const int Err = fstat(Fd, &St) == 0 ? 0 : errno;
  if (Err == 0) State = FromStat(St, S_ISCHR(St.st_mode) && isatty(Fd));
  close(Fd);
  return Err;
}

unsigned long long MemoryLimit() noexcept {
  unsigned long long Limit = ~0ULL;
  const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  if (Pages > 0 && PageSize > 0) Limit = static_cast<unsigned long long>(Pages) * static_cast<unsigned long long>(PageSize);
  for (const int Kind : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit R;
    if (getrlimit(Kind, &R) == 0 && R.rlim_cur != RLIM_INFINITY && R.rlim_cur < Limit) Limit = R.rlim_cur;
  }
  return Limit;
}

bool StateOf(std::FILE* F, TFileState& State) noexcept {
  struct stat St;
  if (fstat(fileno(F), &St) != 0) return false;
  State = FromStat(St, S_ISCHR(St.st_mode) && isatty(fileno(F)));
  return true;
}

int64_t ReadAt(std::FILE* F, char* Into, size_t Size, uint64_t Offset) noexcept {
  for (;;) {
    const ssize_t N = pread(fileno(F), Into, Size, static_cast<off_t>(Offset));
    if (N >= 0 || errno != EINTR) return N;
  }
}

TFileReplacer::~TFileReplacer() {
  if (FNew >= 0) close(static_cast<int>(FNew));
  if (!FNewName.empty()) unlinkat(static_cast<int>(FFolder), FNewName.c_str(), 0);
  if (FFolder >= 0) close(static_cast<int>(FFolder));
}

bool TFileReplacer::Find(const std::string& Path) noexcept {
  const std::unique_ptr<char, decltype(&std::free)> Real(realpath(Path.c_str(), nullptr), &std::free);
  if (!Real) return false;
  try {
    const std::string Full = Real.get();
    const size_t Slash = Full.rfind('/');
    FFolderPath = Slash == 0 ? "/" : Full.substr(0, Slash);
    FTarget = Full.substr(Slash + 1);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

bool TFileReplacer::OpenFolder() noexcept {
  FFolder = open(FFolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return FFolder >= 0;
}

bool TFileReplacer::NamedState(TFileState& State) noexcept {
  struct stat St;
  if (fstatat(static_cast<int>(FFolder), FTarget.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) return false;
  State = FromStat(St, false);
  return true;
}

bool TFileReplacer::Create() noexcept {
  const int Folder = static_cast<int>(FFolder);
  // An unnamed file is named later through /proc, so it is only made where /proc is there.
  static const bool CanName = access("/proc/self/fd", X_OK) == 0;
  int New = -1;
  errno = EOPNOTSUPP;
#if defined(O_TMPFILE)
  if (CanName) New = openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
  FUnnamed = New >= 0;
  if (New < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, found and removed by its name on failure.
    try {
      for (int Try = 0; New < 0 && Try < 100; ++Try) {
        FNewName = NewFileName();
        New = openat(Folder, FNewName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (New < 0 && errno != EEXIST) break;
      }
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
    }
    if (New < 0) FNewName.clear();
  }
  FNew = New;
  return New >= 0;
}

bool TFileReplacer::Write(const char* Data, size_t Size) noexcept {
  while (Size > 0) {
    const ssize_t N = write(static_cast<int>(FNew), Data, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      if (N == 0) errno = ENOSPC;
      return false;
    }
    Data += N;
    Size -= static_cast<size_t>(N);
  }
  return true;
}

bool TFileReplacer::Flush() noexcept { return fsync(static_cast<int>(FNew)) == 0; }

bool TFileReplacer::KeepOwner(const TFileState& Like) noexcept {
  // Changed only when it differs: changing it needs a privilege an ordinary user lacks.
  struct stat New;
  if (fstat(static_cast<int>(FNew), &New) != 0) return false;
  return (New.st_uid == Like.Owner && New.st_gid == Like.Group) ||
         fchown(static_cast<int>(FNew), Like.Owner, Like.Group) == 0;
}

bool TFileReplacer::KeepMode(const TFileState& Like) noexcept {
  return fchmod(static_cast<int>(FNew), Like.Mode & 07777) == 0;
}

bool TFileReplacer::Name() noexcept {
  if (!FUnnamed) return true;
  // Named only now, for the rename: the moment it stands named is short.
  try {
    const std::string Proc = "/proc/self/fd/" + std::to_string(FNew);
    for (int Try = 0; FNewName.empty() && Try < 100; ++Try) {
      std::string Name = NewFileName();
      if (linkat(AT_FDCWD, Proc.c_str(), static_cast<int>(FFolder), Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        FNewName = std::move(Name);
      else if (errno != EEXIST)
        return false;
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  if (FNewName.empty()) {
    errno = EEXIST;
    return false;
  }
  FUnnamed = false;
  return true;
}

bool TFileReplacer::Rename() noexcept {
  const int Folder = static_cast<int>(FFolder);
  if (renameat(Folder, FNewName.c_str(), Folder, FTarget.c_str()) != 0) return false;
  FNewName.clear();
  close(static_cast<int>(FNew));
  FNew = -1;
  return true;
}

bool TFileReplacer::FlushFolder() noexcept { return fsync(static_cast<int>(FFolder)) == 0; }

bool GuardStandardStreams() noexcept {
  bool StdinClosed = false;
  for (int Fd = 0; Fd <= 2; ++Fd) {
    if (fcntl(Fd, F_GETFD) >= 0) continue;
    if (Fd == 0) StdinClosed = true;
    const int Stand = open("/dev/null", Fd == 0 ? O_WRONLY : O_RDONLY);
    if (Stand >= 0 && Stand != Fd) {
      dup2(Stand, Fd);
      close(Stand);
    }
  }
  return StdinClosed;
}

void WriteError(std::string_view Text) noexcept {
  std::fwrite(Text.data(), 1, Text.size(), stderr);
  std::fflush(stderr);
}

void IgnoreBrokenPipes() noexcept { std::signal(SIGPIPE, SIG_IGN); }

bool LfLineEndsByDefault() noexcept { return true; }

void UseBinaryStandardStreams() noexcept {}

void UseUtf8Arguments(int&, char**&) {}

}  // namespace brakolin::platform

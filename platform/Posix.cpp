// The system calls of Linux and other POSIX systems.
#include "platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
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

void TrimHeap() noexcept {
#if defined(__GLIBC__)
  // The heap gives back only what lies at its top, and not even that after a large block was
  // freed, so the free pages within it are handed back explicitly.
  malloc_trim(0);
#endif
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

void Describe(const struct stat& St, TFileInfo& Info) noexcept {
  Info.Size = 0;
  if (S_ISREG(St.st_mode)) {
    Info.Kind = fkRegular;
    Info.Size = static_cast<unsigned long long>(St.st_size);
  } else if (S_ISDIR(St.st_mode)) {
    Info.Kind = fkDirectory;
  } else if (S_ISFIFO(St.st_mode)) {
    Info.Kind = fkFifo;
  } else if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode)) {
    Info.Kind = fkDevice;
  } else if (S_ISSOCK(St.st_mode)) {
    Info.Kind = fkSocket;
  } else {
    Info.Kind = fkOther;
  }
}

}  // namespace

int LookAtPath(const std::string& Path, TFileInfo& Info, bool& Opened) noexcept {
  // Opened without waiting: a FIFO with no writer would block a plain open.
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Opened = Fd >= 0;
  if (Fd < 0) return errno;
  struct stat St;
  const int Err = fstat(Fd, &St) == 0 ? 0 : errno;
  close(Fd);
  if (Err == 0) Describe(St, Info);
  return Err;
}

int LookAtFile(std::FILE* File, TFileInfo& Info) noexcept {
  struct stat St;
  if (fstat(fileno(File), &St) != 0) return errno;
  Describe(St, Info);
  return 0;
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

void UseBinaryStandardStreams() noexcept {}

void UseUtf8Arguments(int&, char**&) {}

}  // namespace brakolin::platform

// Replacing a file by a new content whole, or leaving it as it was.
#include "cli/Replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

// The same file, unchanged in size and times.
bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino && A.st_size == B.st_size &&
         A.st_mtim.tv_sec == B.st_mtim.tv_sec && A.st_mtim.tv_nsec == B.st_mtim.tv_nsec &&
         A.st_ctim.tv_sec == B.st_ctim.tv_sec && A.st_ctim.tv_nsec == B.st_ctim.tv_nsec;
}

}  // namespace

TReplacement::TReplacement(const std::string& Path, int Original) : FName(InputName(Path)), FOriginal(Original) {
  if (fstat(Original, &FStat) != 0) throw EFileFailed(CannotReadMessage(Path, errno));
  if (!S_ISREG(FStat.st_mode))
    throw EFileFailed(FName + " is not a regular file; only a regular file is rewritten in place");
  if (FStat.st_nlink > 1)
    throw EFileFailed(FName + " has " + std::to_string(FStat.st_nlink) +
                      " hard links; it is left as it was, since replacing it would part them");
  // The file the descriptor reads, whatever links led to it.
  const std::unique_ptr<char, decltype(&std::free)> Real(realpath(Path.c_str(), nullptr), &std::free);
  if (!Real) Fail("cannot find the folder of " + FName, errno);
  const std::string Full = Real.get();
  const size_t Slash = Full.rfind('/');
  const std::string Folder = Slash == 0 ? "/" : Full.substr(0, Slash);
  FTarget = Full.substr(Slash + 1);
  FFolder = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFolder < 0) Fail("cannot open the folder of " + FName, errno);
  struct stat Named;
  if (fstatat(FFolder, FTarget.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(Named, FStat)) {
    close(FFolder);  // no destructor runs for a constructor that raises
    throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");
  }
}

TReplacement::~TReplacement() {
  if (FNew >= 0) close(FNew);
  if (!FNewName.empty()) unlinkat(FFolder, FNewName.c_str(), 0);
  if (FFolder >= 0) close(FFolder);
}

void TReplacement::Fail(const std::string& What, int Error) const {
  throw EFileFailed(What + (Error ? std::string(": ") + std::strerror(Error) : std::string()) +
                    "; it is left as it was");
}

void TReplacement::Begin() {
  // An unnamed file is named later through /proc, so it is only made where /proc is there.
  static const bool CanName = access("/proc/self/fd", X_OK) == 0;
  errno = EOPNOTSUPP;
  FNew = CanName ? openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  FUnnamed = FNew >= 0;
  if (FNew < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, found and removed by its name on failure.
    static unsigned Count = 0;
    for (int Try = 0; FNew < 0 && Try < 100; ++Try) {
      FNewName = ".brakolin-format-" + std::to_string(getpid()) + "-" + std::to_string(Count++) + ".tmp";
      FNew = openat(FFolder, FNewName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (FNew < 0 && errno != EEXIST) break;
    }
    if (FNew < 0) FNewName.clear();
  }
  if (FNew < 0) Fail("cannot write a new file beside " + FName, errno);
}

void TReplacement::Write(const char* Data, size_t Size) {
  if (FNew < 0) Begin();
  while (Size > 0) {
    const ssize_t N = write(FNew, Data, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) Fail("cannot write the new content of " + FName, N < 0 ? errno : ENOSPC);
    Data += N;
    Size -= static_cast<size_t>(N);
  }
}

void TReplacement::Commit(bool Changed) {
  if (FNew < 0) Begin();
  if (fsync(FNew) != 0) Fail("cannot write the new content of " + FName, errno);
  // Owner and group first: a change of owner clears the set-user-ID and set-group-ID bits.
  struct stat New;
  if (fstat(FNew, &New) != 0) Fail("cannot write the new content of " + FName, errno);
  if ((New.st_uid != FStat.st_uid || New.st_gid != FStat.st_gid) && fchown(FNew, FStat.st_uid, FStat.st_gid) != 0)
    Fail("cannot give the new content of " + FName + " its owner and group", errno);
  if (fchmod(FNew, FStat.st_mode & 07777) != 0) Fail("cannot give the new content of " + FName + " its mode", errno);

  struct stat Now, Named;
  if (Changed || fstat(FOriginal, &Now) != 0 || !SameFile(Now, FStat) ||
      fstatat(FFolder, FTarget.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(Named, FStat))
    throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");

  if (FUnnamed) {
    // An unnamed file takes a name only now, for the rename: the moment it stands named is short.
    const std::string Proc = "/proc/self/fd/" + std::to_string(FNew);
    static unsigned Count = 0;
    for (int Try = 0; FNewName.empty() && Try < 100; ++Try) {
      std::string Name = ".brakolin-format-" + std::to_string(getpid()) + "-" + std::to_string(Count++) + ".tmp";
      if (linkat(AT_FDCWD, Proc.c_str(), FFolder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        FNewName = std::move(Name);
      else if (errno != EEXIST)
        Fail("cannot write a new file beside " + FName, errno);
    }
    if (FNewName.empty()) Fail("cannot write a new file beside " + FName, EEXIST);
  }
  if (renameat(FFolder, FNewName.c_str(), FFolder, FTarget.c_str()) != 0)
    Fail("cannot put the new content in place of " + FName, errno);
  FNewName.clear();
  close(FNew);
  FNew = -1;
  // The rename itself is on disk only once the folder is.
  if (fsync(FFolder) != 0)
    throw EFileFailed(FName + " was replaced, but its folder could not be flushed to disk: " +
                      std::strerror(errno));
}

}  // namespace brakolin::cli

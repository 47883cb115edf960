// Replacing a file by a new content whole, or leaving it as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Platform.h"

namespace brakolin::cli {

// A file that could not be read, written or replaced; what() names it and says why.
class EFileFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The new content of a file, written beside it in its folder and put in its place by a rename, so
// that the file is at every moment either its old content or the whole new one. Until Commit
// nothing at the file's name changes; dropped uncommitted, the new content goes with it.
class TReplacement {
 public:
  // For the file that Original (open for reading) reads, named Path: a symbolic link is followed
  // and the file it leads to is replaced. Raises EFileFailed for what cannot be replaced safely: not
  // a regular file, or a file with more than one hard link (a rename would part them).
  TReplacement(const std::string& Path, std::FILE* Original);
  ~TReplacement();
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  // Appends Size bytes to the new content; the new file is made at the first call.
  void Write(const char* Data, size_t Size);
  // Flushes the new content to disk, gives it the file's mode, owner and group, and renames it over
  // the file, then flushes the folder. Refused, the file left as it was, when the file is no longer
  // what was read (Changed, or another size, time of change or identity than when it was opened).
  // Release closes the original once it is known unchanged: a file still open cannot be renamed
  // over on every system.
  void Commit(bool Changed, const std::function<void()>& Release);

 private:
  // Makes the new file.
  void Begin();
  // Raises EFileFailed with What, the reason for Error (none when 0), and that the file is left as
  // it was.
  [[noreturn]] void Fail(const std::string& What, int Error) const;

  std::string FName;    // the file as the user named it, for messages
  std::FILE* FOriginal;
  platform::TFileReplacer FReplacer;
  platform::TFileState FState;  // the file as it was opened
};

}  // namespace brakolin::cli

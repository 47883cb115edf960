// Replacing a file by a new content whole, or leaving it as it was.
#include "cli/Replace.h"

#include <cerrno>
#include <cstring>

#include "text/TextFile.h"

namespace brakolin::cli {

// Checks run in order, each raising EFileFailed: the open file's state is read, it must be a
// regular file with one link, its folder is found from Path and opened, and the entry named in
// that folder must still be the same file as the open one.
TReplacement::TReplacement(const std::string& Path, std::FILE* Original)
    : FName(InputName(Path)), FOriginal(Original) {
  if (!platform::StateOf(Original, FState)) throw EFileFailed(CannotReadMessage(Path, errno));
  if (FState.Kind != platform::fkRegular)
    throw EFileFailed(FName + " is not a regular file; only a regular file is rewritten in place");
  if (FState.Links > 1)
    throw EFileFailed(FName + " has " + std::to_string(FState.Links) +
                      " hard links; it is left as it was, since replacing it would part them");
  // The file the input reads, whatever links led to it.
  if (!FReplacer.Find(Path)) Fail("cannot find the folder of " + FName, errno);
  if (!FReplacer.OpenFolder()) Fail("cannot open the folder of " + FName, errno);
  platform::TFileState Named;
  if (!FReplacer.NamedState(Named) || !Named.SameAs(FState))
    throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");
}

TReplacement::~TReplacement() = default;

// The reason is added only when Error is nonzero: Fail("x", 0) raises "x; it is left as it was".
void TReplacement::Fail(const std::string& What, int Error) const {
  throw EFileFailed(What + (Error ? std::string(": ") + std::strerror(Error) : std::string()) +
                    "; it is left as it was");
}

void TReplacement::Begin() {
  if (!FReplacer.Create()) Fail("cannot write a new file beside " + FName, errno);
}

void TReplacement::Write(const char* Data, size_t Size) {
  // The new file is made lazily at the first write, so nothing is created beside the file unless
  // output comes.
  if (!FReplacer.Created()) Begin();
  if (!FReplacer.Write(Data, Size)) Fail("cannot write the new content of " + FName, errno);
}

void TReplacement::Commit(bool Changed, const std::function<void()>& Release) {
  // With no Write before it, the new file is made here, so an empty output still replaces the file
  // with empty content.
  if (!FReplacer.Created()) Begin();
  if (!FReplacer.Flush()) Fail("cannot write the new content of " + FName, errno);
  // Owner and group first: a change of owner clears the set-user-ID and set-group-ID bits.
  if (!FReplacer.KeepOwner(FState))
    Fail("cannot give the new content of " + FName + " its owner and group", errno);
  if (!FReplacer.KeepMode(FState)) Fail("cannot give the new content of " + FName + " its mode", errno);

  platform::TFileState Now, Named;
  // Both the open stream and the name are checked again before Release, since after it the open
  // file can no longer be consulted.
  if (Changed || !platform::StateOf(FOriginal, Now) || !Now.SameAs(FState) || !FReplacer.NamedState(Named) ||
      !Named.SameAs(FState))
    throw EFileFailed(FName + " changed while it was being formatted; it was not replaced");
  Release();
  // The caller's Release has closed the original, so it is not touched again.
  FOriginal = nullptr;

  if (!FReplacer.Name()) Fail("cannot write a new file beside " + FName, errno);
  if (!FReplacer.Rename()) Fail("cannot put the new content in place of " + FName, errno);
  // The rename has already happened, so this failure does not go through Fail, whose message would
  // say the file was left as it was.
  if (!FReplacer.FlushFolder())
    throw EFileFailed(FName + " was replaced, but its folder could not be flushed to disk: " +
                      std::strerror(errno));
}

}  // namespace brakolin::cli

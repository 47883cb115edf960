// Undo and redo of the editor view.
#include "editor/detail/UndoStack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/Platform.h"

namespace brakolin::editor {

// ---- The spill file -------------------------------------------------------------------------

namespace {

// Reads Count bytes from the file's start, all of them; false when fewer come.
bool ReadAll(std::FILE* File, char* Data, std::size_t Count) {
  if (std::fseek(File, 0, SEEK_SET) != 0) return false;
  return std::fread(Data, 1, Count, File) == Count;
}

}  // namespace

struct TKeptText::TSpill {
  std::mutex Lock;
  std::condition_variable Finished;
  bool Done = false;                // the writing thread is through, one way or the other
  std::atomic<bool> Dropped{false};  // nobody waits for the text any more
  TUnits Text;                      // the text until the file holds it whole
  std::FILE* File = nullptr;        // the file, once it holds the text whole

  ~TSpill() {
    if (File) std::fclose(File);
  }
  // On the writing thread: the text goes to a nameless file of mode 0600 where TMPDIR says (else
  // /var/tmp, on disk where /tmp often is not), in pieces, every write checked (a full disk or a
  // file-size limit shows as a short write or a failed flush), and leaves memory only once it is
  // there.
  void write() {
    std::FILE* Into = platform::OpenAnonymousTempFile();
    const char* Data = reinterpret_cast<const char*>(Text.view().data());
    std::size_t Count = Text.size() * sizeof(char16_t);
    while (Into && Count > 0 && !Dropped.load(std::memory_order_relaxed)) {
      const std::size_t Piece = std::min<std::size_t>(Count, 1 << 22);
      const std::size_t Wrote = std::fwrite(Data, 1, Piece, Into);
      Data += Wrote;
      Count -= Wrote;
      if (Wrote < Piece) break;
    }
    if (Into && (Count > 0 || std::fflush(Into) != 0 || std::ferror(Into))) {
      std::fclose(Into);
      Into = nullptr;
    }
    // Freed on this thread, once the lock is let go: giving back a hundred megabytes takes time.
    TUnits Gone;
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      if (Into) {
        File = Into;
        Gone = std::move(Text);
      }
      Done = true;
    }
    Finished.notify_all();
  }
};

// ---- TKeptText ------------------------------------------------------------------------------

TKeptText::TKeptText(TUnits Text) : FLength(Text.size()) {
  if (Text.size() > InMemoryLimit) {
    std::shared_ptr<TSpill> Spill;
    try {
      Spill = std::make_shared<TSpill>();
      Spill->Text = std::move(Text);
      // The thread holds the spill too: dropped before the write ends, it goes when the thread does.
      std::thread([Spill] { Spill->write(); }).detach();
      FSpill = std::move(Spill);
      return;
    } catch (const std::exception&) {
      // No thread to be had: the text stays in memory.
      if (Spill) Text = std::move(Spill->Text);
    }
  }
  FText = std::move(Text);
}

TKeptText::~TKeptText() {
  if (FSpill) FSpill->Dropped.store(true, std::memory_order_relaxed);
}

bool TKeptText::spilled() const {
  if (!FSpill) return false;
  const std::lock_guard<std::mutex> Guard(FSpill->Lock);
  return FSpill->File != nullptr;
}

TUnits TKeptText::take() {
  TUnits Out;
  if (FSpill) {
    std::unique_lock<std::mutex> Guard(FSpill->Lock);
    FSpill->Finished.wait(Guard, [this] { return FSpill->Done; });
    if (!FSpill->File) {
      Out = std::move(FSpill->Text);  // the write failed: the text never left memory
    } else {
      std::u16string Back(FLength, u'\0');
      if (!ReadAll(FSpill->File, reinterpret_cast<char*>(Back.data()), FLength * sizeof(char16_t)))
        throw std::runtime_error("The text kept for redo could not be read back from its file.");
      Out = TUnits(std::move(Back));
    }
    Guard.unlock();
    FSpill.reset();
  } else {
    Out = std::move(FText);
  }
  FLength = 0;
  return Out;
}

// ---- TUndoStack -----------------------------------------------------------------------------

void TUndoStack::prepare() {
  if (FSteps.size() < FSteps.capacity()) return;
  FSteps.reserve(std::max<std::size_t>(16, FSteps.size() * 2));
}

void TUndoStack::push(TUndoStep Step) {
  FSteps.erase(FSteps.begin() + std::ptrdiff_t(FDone), FSteps.end());
  if (FJoinable && !FSteps.empty() && Step.Merge != TUndoStep::umNone) {
    TUndoStep& Last = FSteps.back();
    if (Last.Merge == Step.Merge) {
      if (Step.Merge == TUndoStep::umTyping && Step.Removed.empty() &&
          Step.At == Last.At + Last.InsertedLength) {
        Last.InsertedLength += Step.InsertedLength;
        Last.CaretAfter = Step.CaretAfter;
        return;
      }
      // Joining the removed texts takes memory; without it the step stands on its own.
      try {
        if (Step.Merge == TUndoStep::umBackspace && Step.At + TPos(Step.Removed.size()) == Last.At) {
          Last.Removed.insert(0, Step.Removed);
          Last.At = Step.At;
          Last.CaretAfter = Step.CaretAfter;
          return;
        }
        if (Step.Merge == TUndoStep::umDelete && Step.At == Last.At) {
          Last.Removed += Step.Removed;
          Last.CaretAfter = Step.CaretAfter;
          return;
        }
      } catch (const std::bad_alloc&) {
      }
    }
  }
  FSteps.push_back(std::move(Step));
  FDone = FSteps.size();
  FJoinable = true;
}

TUndoStep& TUndoStack::undo() {
  FJoinable = false;
  return FSteps[--FDone];
}

TUndoStep& TUndoStack::redo() {
  FJoinable = false;
  return FSteps[FDone++];
}

void TUndoStack::clear() {
  std::vector<TUndoStep>().swap(FSteps);
  FDone = 0;
  FJoinable = false;
}

}  // namespace brakolin::editor

// Undo and redo of the editor view.
#include "editor/detail/UndoStack.h"

#include <algorithm>

namespace brakolin::editor {

// ---- TKeptText ------------------------------------------------------------------------------

TKeptText::TKeptText(std::u16string Text) : FLength(Text.size()) {
  if (Text.size() > InMemoryLimit) {
    FFile.reset(std::tmpfile());
    if (FFile && std::fwrite(Text.data(), sizeof(char16_t), Text.size(), FFile.get()) == Text.size()) {
      std::fflush(FFile.get());
      return;
    }
    FFile.reset();  // no room on disk: it stays in memory
  }
  FText = std::move(Text);
}

std::u16string TKeptText::take() {
  std::u16string Out;
  if (FFile) {
    Out.resize(FLength);
    std::rewind(FFile.get());
    const std::size_t Read = std::fread(Out.data(), sizeof(char16_t), FLength, FFile.get());
    Out.resize(Read);
    FFile.reset();
  } else {
    Out = std::move(FText);
  }
  FLength = 0;
  return Out;
}

// ---- TUndoStack -----------------------------------------------------------------------------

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

// Undo and redo of the editor view.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// Text kept aside for a redo: in memory when small; when large, written to a spill file by a
// thread of its own, so that a large paste taken back gives its memory back without keeping the
// window waiting. Until the file is written whole it stays in memory, and it stays there when
// the write fails.
class TKeptText {
 public:
  static constexpr std::size_t InMemoryLimit = 1 << 20;  // units

  TKeptText() = default;
  explicit TKeptText(TUnits Text);
  explicit TKeptText(std::u16string Text) : TKeptText(TUnits(std::move(Text))) {}
  TKeptText(TKeptText&&) noexcept = default;
  TKeptText& operator=(TKeptText&&) noexcept = default;
  ~TKeptText();
  // The text, whole; it is no longer kept afterwards. Raises std::runtime_error when the spill
  // file cannot be read back whole (and keeps it for another try), never handing back less.
  TUnits take();
  bool empty() const { return FLength == 0; }
  // True once the text lies in its spill file alone (for tests).
  bool spilled() const;

  struct TSpill;  // the text and its file, shared with the writing thread

 private:
  TUnits FText;
  std::shared_ptr<TSpill> FSpill;
  std::size_t FLength = 0;
};

// One change: Removed (at At) was replaced by InsertedLength units; the carets around it.
struct TUndoStep {
  // What typing can add to the step.
  enum TMerge { umNone, umTyping, umBackspace, umDelete };

  TPos At = 0;
  std::u16string Removed;
  TPos InsertedLength = 0;
  TKeptText Inserted;  // the inserted text, kept while the step is undone
  TPos CaretBefore = 0, AnchorBefore = 0;
  TPos CaretAfter = 0;
  TMerge Merge = umNone;
};

// The history of changes: undone steps wait for a redo until a new change comes.
class TUndoStack {
 public:
  // Makes room for one more step, so that the push after a change cannot fail.
  void prepare();
  // Adds a change that was just made, joining it to the last one when both are typing of the
  // same kind at the same place. After prepare() it does not fail.
  void push(TUndoStep Step);
  // Ends joining: the next change starts a step of its own.
  void cut() { FJoinable = false; }
  bool canUndo() const { return FDone > 0; }
  bool canRedo() const { return FDone < FSteps.size(); }
  // The step to take back; it counts as undone afterwards.
  TUndoStep& undo();
  // The step to make again.
  TUndoStep& redo();
  void clear();

 private:
  std::vector<TUndoStep> FSteps;
  std::size_t FDone = 0;
  bool FJoinable = false;
};

}  // namespace brakolin::editor

// A reading of the store's text, from another thread, that the store's edits do not disturb.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// Reads the text a store held when the reading began, while the store goes on changing on its
// own thread: the reading maps its positions through the edits, and an edit copies aside only
// the units it removes that the reading has still to read. Made and destroyed on the store's
// thread; read() and forget() may be called from other threads, one at a time (they take the lock).
class TTextReading {
 public:
  explicit TTextReading(TTextStore& Store);
  ~TTextReading();
  TTextReading(const TTextReading&) = delete;
  TTextReading& operator=(const TTextReading&) = delete;

  // Units of the text as it was.
  TPos length() const { return FLength; }
  // Copies units [From, From + Count) of the text as it was to Out; none of them may be
  // forgotten. Raises std::bad_alloc when an edit found no memory to keep what it removed.
  void read(TPos From, TPos Count, char16_t* Out);
  // Units before Pos will not be read again: what was kept of them goes.
  void forget(TPos Pos);
  // Stretches the text as it was is made of now (for tests).
  std::size_t pieceCount();

 private:
  friend class TTextStore;
  // A stretch of the text as it was, at From: still in the store at StoreAt, or Kept aside.
  struct TPiece {
    TPos From = 0;
    TPos Count = 0;
    TPos StoreAt = -1;  // -1 when the units are in Kept
    std::u16string Kept;
  };

  // Called by the store, on its thread, with the lock held: Count units at At are about to be
  // erased, were inserted at At, or the store's text goes whole (replaced, or the store gone).
  // None fails: when there is no memory to keep what goes, the reading is lost instead, and
  // read() says so.
  void erasing(TPos At, TPos Count) noexcept;
  void inserted(TPos At, TPos Count) noexcept;
  void detach() noexcept;
  // Joins neighbours that lie side by side in the store again (after an insert between them is
  // taken back).
  void merge();

  std::mutex FLock;  // held by read() and forget(), and by the store while it changes
  TTextStore* FStore;
  const TPos FLength;
  TPos FForgotten = 0;
  std::vector<TPiece> FPieces;  // in order; those wholly before FForgotten dropped
  bool FLost = false;
};

}  // namespace brakolin::editor

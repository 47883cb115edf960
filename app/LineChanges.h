// Which lines of an editor's text differ from the text it was last given, kept edit by edit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace brakolin {

// Tracks for each line of a text whether it is still a line of the text as last set (the base).
// Lines keep their link to the base line they came from; an edit cuts the links of the lines it
// touches, and a line that comes to hold its base line's content again (by undo, say) is linked
// back.
class TLineChanges {
 public:
  // The hash of the current content of a line, by 0-based line number.
  using THashOf = std::function<uint64_t(int Line)>;

  // The current text, of LineCount lines, becomes the base: no line is modified.
  void reset(int LineCount);
  // Before an edit changes lines First to Last: keeps the hashes of those still unmodified, so
  // that their content can be recognised when it comes back.
  void beforeEdit(int First, int Last, const THashOf& Hash);
  // After an edit at Line that added LinesAdded lines (removed, when negative). Fills Restored
  // with the lines that are unmodified again; the edit's own lines are Line to Line + LinesAdded.
  void afterEdit(int Line, int LinesAdded, const THashOf& Hash, std::vector<int>& Restored);
  // True when Line differs from the base.
  bool isModified(int Line) const;

 private:
  // The base line of a current line, or -1 when it is modified.
  int32_t origin(int Line) const;
  // Widens the held stretch of links to cover current lines First to Last.
  void cover(int First, int Last);

  int FLines = 0;      // lines of the current text
  int FBaseLines = 0;  // lines of the base
  // The links of current lines FLow onwards, as many as held: each its base line, or -1 when
  // modified. Lines before the stretch are their own base lines, lines after it are shifted by
  // the lines the edits added; so an edit costs the stretch it widens, not a link per line of a
  // text of millions.
  int FLow = 0;
  std::vector<int32_t> FOrigin;
  // The hash (the low bit set) of each base line an edit reached, by base line; 0 where none
  // is kept. Made on the first edit as zeroed memory that the system hands out untouched, so
  // that a small edit of a text of millions of lines touches a page of it, and an edit of all
  // its lines (a replace all) fills it in one pass, with no allocation per line.
  struct TFree {
    void operator()(uint64_t* P) const { std::free(P); }
  };
  std::unique_ptr<uint64_t[], TFree> FHashes;
};

}  // namespace brakolin

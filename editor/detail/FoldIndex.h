// Objects and arrays of the editor's text that span lines: where they open and end, how many
// members or items they hold, and how deep they sit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// An object or array spanning lines. Lines are kept in 32 bits, so that a million folds stay
// small; texts of more lines than that have no blocks.
struct TBlock {
  std::uint32_t OpenLine = 0;
  std::uint32_t EndLine = 0;
  std::uint32_t Members = 0;  // members of an object, items of an array
  std::uint16_t Level = 0;    // 1 for the outermost
  bool Array = false;
};

// Most lines a text may have for its blocks to be found.
constexpr TPos FoldLinesLimit = TPos(UINT32_MAX) - 1;

// Lines longer than this are not read for a fold mark (a document on one line has no block
// spanning lines worth a mark).
constexpr TPos FoldLineLimit = 1 << 16;

// The block that Line opens: the last bracket of the line left open at its end, read to its
// closing bracket; none when the line opens nothing, or the block never closes.
std::optional<TBlock> BlockAt(const TTextStore& Store, TPos Line);
// Whether Line opens a block, judged from the line alone.
bool OpensBlock(const TTextStore& Store, TPos Line);
// Every block spanning lines, by opening line; where a line opens several, the innermost.
std::vector<TBlock> AllBlocks(const TTextStore& Store);

}  // namespace brakolin::editor

// Random edits of a text for the editor tests: a plain string as the model, and the same edit
// handed to the part under test.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor::test {

// Makes Steps edits of Model at places where the editor may edit (never between a CR and its LF
// or inside a surrogate pair): insertions of one of Pieces, and erasures of up to MaxErase units.
// Insert(At, Text) and Erase(At, Gone) see each edit after the model has it; Check() runs after
// each.
template <class FInsert, class FErase, class FCheck>
void RandomEdits(std::u16string& Model, const std::vector<std::u16string>& Pieces, int Steps,
                 TPos MaxErase, unsigned Seed, FInsert&& Insert, FErase&& Erase, FCheck&& Check) {
  std::mt19937 Random(Seed);
  const auto Boundary = [&Model](TPos P) {
    while (P > 0 && P < TPos(Model.size()) &&
           (Model[std::size_t(P)] == u'\n' || (Model[std::size_t(P)] >= 0xDC00 && Model[std::size_t(P)] < 0xE000)))
      --P;
    return P;
  };
  for (int Step = 0; Step < Steps; ++Step) {
    const TPos At = Boundary(TPos(Random() % (Model.size() + 1)));
    if (Random() % 3 != 0 || Model.empty()) {
      const std::u16string& Piece = Pieces[Random() % Pieces.size()];
      Model.insert(std::size_t(At), Piece);
      Insert(At, Piece);
    } else {
      const TPos End = Boundary(std::min<TPos>(At + TPos(Random() % std::size_t(MaxErase + 1)), TPos(Model.size())));
      if (End <= At) continue;
      const std::u16string Gone = Model.substr(std::size_t(At), std::size_t(End - At));
      Model.erase(std::size_t(At), std::size_t(End - At));
      Erase(At, Gone);
    }
    Check();
  }
}

}  // namespace brakolin::editor::test

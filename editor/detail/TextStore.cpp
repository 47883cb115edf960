// The text of the editor view.
#include "editor/detail/TextStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "editor/detail/TextReading.h"
#include "platform/Platform.h"

namespace brakolin::editor {

namespace {

// Goes over Text once, checking that its line breaks are CR LF pairs (a CR as its last unit is
// not one) and counting what the store keeps of it: its line feeds (Feeds) and the units above
// code 32 (added to Content). With Out, copies it there; with Starts, writes the start of each
// line after a line feed there (Base plus the unit's offset), at most Most of them. False as soon
// as a lone break, or more than Most feeds with Starts, show.
bool CopyIndexed(std::u16string_view Text, char16_t* Out, TPos Base, TPos* Starts, std::size_t Most,
                 std::size_t& Feeds, TPos& Content) {
  const char16_t* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t K = 0, I = 0;
  TPos Blanks = 0;
  bool CrBefore = false;  // the unit before I is a CR
#ifdef __SSE2__
  // Eight units at a time; movemask gives two bits a unit.
  const __m128i Lf = _mm_set1_epi16(u'\n'), Cr = _mm_set1_epi16(u'\r'), Space = _mm_set1_epi16(32);
  const __m128i Zero = _mm_setzero_si128();
  // Units at or below code 32 counted in each of the eight lanes, added up before a lane could
  // pass what a signed 16-bit sum holds: a count of bits for every block would be a library call
  // in a build for the baseline processor.
  __m128i BlankLanes = Zero;
  unsigned Blocks = 0;
  const auto AddUpBlanks = [&] {
    alignas(16) std::int32_t Sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(Sums), _mm_madd_epi16(BlankLanes, _mm_set1_epi16(1)));
    Blanks += TPos(Sums[0]) + Sums[1] + Sums[2] + Sums[3];
    BlankLanes = Zero;
    Blocks = 0;
  };
  for (; I + 8 <= N; I += 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    if (Out) _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), V);
    unsigned Feed = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Lf)));
    const unsigned Crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Cr)));
    BlankLanes = _mm_sub_epi16(BlankLanes, _mm_cmpeq_epi16(_mm_subs_epu16(V, Space), Zero));
    if (++Blocks == 0x7FFF) AddUpBlanks();
    // Each line feed has a CR right before it, and each CR a line feed right after it.
    if ((((Crs << 2) | (CrBefore ? 3u : 0u)) & 0xFFFF) != Feed) return false;
    CrBefore = (Crs >> 14) != 0;
    if (!Feed) continue;
    Feed &= 0x5555;
    if (!Starts) {
      // Bits of the mask counted in a few steps, for the reason above.
      Feed = (Feed & 0x3333u) + ((Feed >> 2) & 0x3333u);
      Feed = (Feed + (Feed >> 4)) & 0x0F0Fu;
      K += (Feed + (Feed >> 8)) & 0x1Fu;
      continue;
    }
    if (K + 8 > Most) return false;
    for (; Feed; Feed &= Feed - 1) Starts[K++] = Base + TPos(I + std::size_t(__builtin_ctz(Feed)) / 2 + 1);
  }
  AddUpBlanks();
  Content += TPos(I) - Blanks;
#endif
  for (; I < N; ++I) {
    const char16_t C = P[I];
    if (Out) Out[I] = C;
    Content += C > 32;
    if ((C == u'\n') != CrBefore) return false;
    CrBefore = C == u'\r';
    if (C == u'\n') {
      if (Starts) {
        if (K == Most) return false;
        Starts[K] = Base + TPos(I) + 1;
      }
      ++K;
    }
  }
  Feeds = K;
  return !CrBefore;
}

}  // namespace

bool HasLoneBreak(std::u16string_view Text) {
  std::size_t Feeds;
  TPos Content = 0;
  return !CopyIndexed(Text, nullptr, 0, nullptr, 0, Feeds, Content);
}

std::u16string WithCrLf(std::u16string_view Text) {
  if (!HasLoneBreak(Text)) return std::u16string(Text);
  std::u16string Out;
  Out.reserve(Text.size() + Text.size() / 16 + 16);
  const std::size_t N = Text.size();
  for (std::size_t I = 0; I < N; ++I) {
    const char16_t C = Text[I];
    if (C == u'\r' || C == u'\n') {
      Out += u"\r\n";
      if (C == u'\r' && I + 1 < N && Text[I + 1] == u'\n') ++I;
    } else {
      Out += C;
    }
  }
  return Out;
}

TPos ContentUnits(std::u16string_view Text) {
  TPos N = 0;
  for (const char16_t C : Text) N += C > 32;
  return N;
}

void AdviseHugePages(void* Data, std::size_t Bytes) {
  // Only whole huge pages inside the buffer; small buffers are not worth a system call.
  constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
  if (Bytes < 4 * Huge) return;
  const auto Begin = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t From = (Begin + Huge - 1) & ~(Huge - 1);
  const std::uintptr_t To = (Begin + Bytes) & ~(Huge - 1);
  if (To > From) platform::AdviseHugePages(reinterpret_cast<void*>(From), To - From);
}

// ---- TLineStarts ----------------------------------------------------------------------------

TPos TLineStarts::start(TPos Line) const { return Line == 0 ? 0 : entry(std::size_t(Line - 1)); }

TPos TLineStarts::widest(TPos From, TPos To, TPos End) const {
  // Over the entries themselves, on either side of the gap, rather than line by line: the whole
  // of a large text is measured at once each time it is replaced.
  // Entry I is where line I + 1 starts, and so where line I ends.
  const std::size_t Last = std::min<std::size_t>(std::size_t(To) + 1, entries());
  TPos Prev = start(From), Widest = 0;
  std::size_t I = std::size_t(From);
  for (const std::size_t Stop = std::min(Last, FGapStart); I < Stop; ++I) {
    Widest = std::max(Widest, FEntries[I] - 2 - Prev);
    Prev = FEntries[I];
  }
  for (const TPos* After = FEntries.data() + gapSize(); I < Last; ++I) {
    const TPos Start = FTextLength - After[I];
    Widest = std::max(Widest, Start - 2 - Prev);
    Prev = Start;
  }
  if (std::size_t(To) >= entries()) Widest = std::max(Widest, End - Prev);
  return Widest;
}

TPos TLineStarts::lineOf(TPos Pos) const {
  std::size_t Low = 0, High = entries();
  while (Low < High) {
    const std::size_t Mid = Low + (High - Low) / 2;
    if (entry(Mid) <= Pos) {
      Low = Mid + 1;
    } else {
      High = Mid;
    }
  }
  return TPos(Low);
}

void TLineStarts::moveGap(std::size_t To) {
  const std::size_t Gap = gapSize();
  if (To < FGapStart) {
    // Entries [To, FGapStart) go behind the gap, as distances from the end; from the back, since
    // source and target may overlap.
    for (std::size_t I = FGapStart; I-- > To;) FEntries[I + Gap] = FTextLength - FEntries[I];
  } else {
    for (std::size_t I = FGapStart; I < To; ++I) FEntries[I] = FTextLength - FEntries[I + Gap];
  }
  FGapStart = To;
  FGapEnd = To + Gap;
}

void TLineStarts::reserveGap(std::size_t Needed) {
  if (gapSize() >= Needed) return;
  // Lines added at the end come by the thousand (a text appended piece by piece): room for half
  // as many again. Elsewhere they come from an edit, and an eighth more is plenty.
  const std::size_t Spare = FGapEnd == FEntries.size() ? entries() / 2 : entries() / 8;
  regrow(entries() + Needed + Spare + 64);
}

void TLineStarts::reserve(TPos Lines) {
  const std::size_t Needed = std::size_t(std::max<TPos>(Lines - count(), 0));
  if (gapSize() >= Needed) return;
  moveGap(entries());
  regrow(entries() + Needed);
}

void TLineStarts::regrow(std::size_t NewSize) {
  const std::size_t After = FEntries.size() - FGapEnd;
  TRoom<TPos> Grown(NewSize);
  std::copy(FEntries.data(), FEntries.data() + FGapStart, Grown.data());
  std::copy(FEntries.data() + FEntries.size() - After, FEntries.data() + FEntries.size(),
            Grown.data() + NewSize - After);
  FEntries = std::move(Grown);
  FGapEnd = FEntries.size() - After;
}

void TLineStarts::assign(std::u16string_view Text) {
  assign(Text, std::size_t(std::count(Text.begin(), Text.end(), u'\n')));
}

void TLineStarts::assign(std::u16string_view Text, std::size_t Feeds) {
  TRoom<TPos> Entries(Feeds);
  std::size_t K = 0;
  for (std::size_t I = 0; Feeds > 0 && I < Text.size(); ++I) {
    if (Text[I] == u'\n') Entries[K++] = TPos(I + 1);
  }
  FEntries = std::move(Entries);
  FGapStart = FGapEnd = Feeds;
  FTextLength = TPos(Text.size());
}

void TLineStarts::inserted(TPos At, std::u16string_view Text) {
  const std::size_t Feeds = std::size_t(std::count(Text.begin(), Text.end(), u'\n'));
  moveGap(std::size_t(lineOf(At)));
  FTextLength += TPos(Text.size());
  if (Feeds == 0) return;
  // One spare entry: the loop writes each unit's start unconditionally, to the slot after the
  // last line feed's, and moves on only past a line feed (no branch to mispredict per line).
  reserveGap(Feeds + 1);
  TPos* const Out = FEntries.data() + FGapStart;
  std::size_t K = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    Out[K] = At + TPos(I) + 1;
    K += Text[I] == u'\n';
  }
  FGapStart += Feeds;
}

void TLineStarts::erased(TPos At, TPos Count, TPos Room) {
  // Lines starting inside the erased stretch, or right after it, lost their line feed. When
  // the gap lies among them it just widens over them; else it is moved to the nearer end of
  // them, which moves the fewest entries.
  const std::size_t Low = std::size_t(lineOf(At));
  const std::size_t High = std::size_t(lineOf(At + Count));
  if (FGapStart >= Low && FGapStart <= High) {
    FGapEnd += High - FGapStart;
    FGapStart = Low;
  } else if (FGapStart > High) {
    moveGap(High);
    FGapStart = Low;
  } else {
    moveGap(Low);
    FGapEnd += High - Low;
  }
  FTextLength -= Count;
  if (FEntries.size() > (1 << 16) && (entries() + std::size_t(Room)) * 4 < FEntries.size()) {
    // Mostly erased: the spare room goes back, unless there is no memory for the smaller copy.
    moveGap(entries());
    try {
      regrow(entries() + std::size_t(Room));
    } catch (const std::bad_alloc&) {
    }
  }
}

void TLineStarts::clear() {
  FEntries = TRoom<TPos>();
  FGapStart = FGapEnd = 0;
  FTextLength = 0;
}

void TLineStarts::clearKeepingRoom() {
  FGapStart = 0;
  FGapEnd = FEntries.size();
  FTextLength = 0;
}

void TLineStarts::discardSpareRoom() {
  platform::DiscardPages(FEntries.data() + FGapStart, gapSize() * sizeof(TPos));
}

// ---- TTextStore -----------------------------------------------------------------------------

namespace {

// Room for Count units, unset.
std::unique_ptr<char16_t[]> NewUnits(TPos Count) {
  std::unique_ptr<char16_t[]> Units(new char16_t[std::size_t(Count)]);
  AdviseHugePages(Units.get(), std::size_t(Count) * sizeof(char16_t));
  return Units;
}

// Copies Count units; an empty copy may come from an empty store, whose buffer is null.
void CopyUnits(char16_t* To, const char16_t* From, TPos Count) {
  if (Count > 0) std::memcpy(To, From, std::size_t(Count) * sizeof(char16_t));
}

}  // namespace

TTextStore::TTextStore(TTextStore&& Other) noexcept { *this = std::move(Other); }

TTextStore& TTextStore::operator=(TTextStore&& Other) noexcept {
  if (this == &Other) return *this;
  detachReadings();
  // The other store's readings come along with its text, locked while it moves.
  Other.lockReadings(true);
  FBuffer = std::move(Other.FBuffer);
  FCapacity = std::exchange(Other.FCapacity, 0);
  FGapStart = std::exchange(Other.FGapStart, 0);
  FGapEnd = std::exchange(Other.FGapEnd, 0);
  FLines = std::move(Other.FLines);
  Other.FLines.clear();
  FContent = std::exchange(Other.FContent, 0);
  FRoomUnits = std::exchange(Other.FRoomUnits, 0);
  FRoomFeeds = std::exchange(Other.FRoomFeeds, 0);
  FReadings = std::move(Other.FReadings);
  Other.FReadings.clear();
  for (TTextReading* Reading : FReadings) Reading->FStore = this;
  lockReadings(false);
  return *this;
}

TTextStore::~TTextStore() { detachReadings(); }

void TTextStore::lockReadings(bool Lock) {
  for (TTextReading* Reading : FReadings) {
    if (Lock) Reading->FLock.lock();
    else Reading->FLock.unlock();
  }
}

void TTextStore::readingsInserted(TPos At, TPos Count) {
  for (TTextReading* Reading : FReadings) Reading->inserted(At, Count);
}

void TTextStore::readingsErasing(TPos At, TPos Count) {
  for (TTextReading* Reading : FReadings) Reading->erasing(At, Count);
}

void TTextStore::detachReadings() noexcept {
  for (TTextReading* Reading : FReadings) {
    const std::lock_guard Lock(Reading->FLock);
    Reading->detach();
  }
  FReadings.clear();
}

std::u16string TTextStore::text(TPos From, TPos Count) const {
  // Appended span by span: a string made at its full length first would be zeroed in vain. A
  // large one (the undo step of a large change) is backed by huge pages, like the buffer.
  std::u16string Out;
  Out.reserve(std::size_t(Count));
  AdviseHugePages(Out.data(), Out.capacity() * sizeof(char16_t));
  forEachSpan(From, From + Count, [&Out](const char16_t* P, TPos N, TPos) { Out.append(P, std::size_t(N)); });
  return Out;
}

void TTextStore::read(TPos From, TPos Count, char16_t* Out) const {
  forEachSpan(From, From + Count, [&Out](const char16_t* P, TPos N, TPos) {
    CopyUnits(Out, P, N);
    Out += N;
  });
}

void TTextStore::moveGap(TPos To) {
  const TPos Gap = FGapEnd - FGapStart;
  char16_t* B = FBuffer.get();
  if (To < FGapStart) {
    std::memmove(B + To + Gap, B + To, std::size_t(FGapStart - To) * sizeof(char16_t));
  } else if (To > FGapStart) {
    std::memmove(B + FGapStart, B + FGapEnd, std::size_t(To - FGapStart) * sizeof(char16_t));
  }
  FGapStart = To;
  FGapEnd = To + Gap;
}

void TTextStore::reserveGap(TPos Needed) {
  if (FGapEnd - FGapStart >= Needed) return;
  const TPos Length = length();
  const TPos After = FCapacity - FGapEnd;
  // Room to type on without copying again soon, but no doubling: documents are large.
  const TPos NewCapacity = Length + Needed + std::max<TPos>(Length / 32, 4096);
  std::unique_ptr<char16_t[]> Grown = NewUnits(NewCapacity);
  CopyUnits(Grown.get(), FBuffer.get(), FGapStart);
  CopyUnits(Grown.get() + NewCapacity - After, FBuffer.get() + FGapEnd, After);
  FBuffer = std::move(Grown);
  FCapacity = NewCapacity;
  FGapEnd = NewCapacity - After;
}

void TTextStore::prepare(TPos Count, TPos Units, TPos Feeds) {
  const TChanging Changing(*this);
  reserveGap(Units - Count);
  FLines.prepare(Feeds);
  FRoomUnits = Units;
  FRoomFeeds = Feeds;
}

void TTextStore::insert(TPos At, std::u16string_view Text) {
  insertFilled(At, TPos(Text.size()), [Text](char16_t* Out) { CopyUnits(Out, Text.data(), TPos(Text.size())); });
}

TPos TTextStore::contentOf(TPos From, TPos To) const {
  TPos N = 0;
  forEachSpan(From, To, [&N](const char16_t* P, TPos Count, TPos) {
    N += ContentUnits(std::u16string_view(P, std::size_t(Count)));
  });
  return N;
}

TPos TTextStore::contentAfterErase(TPos At, TPos Count) const {
  // Whichever is shorter is read: what goes, or what stays.
  if (Count <= length() - Count) return FContent - contentOf(At, At + Count);
  return contentOf(0, At) + contentOf(At + Count, length());
}

void TTextStore::erase(TPos At, TPos Count) {
  if (Count <= 0) return;
  const TChanging Changing(*this);
  if (!FReadings.empty()) readingsErasing(At, Count);
  FContent = contentAfterErase(At, Count);
  // The gap grows over the stretch from whichever end moves less text: after a search made
  // the text contiguous, the gap lies at the end, and a stretch erased near the start would
  // otherwise move all that follows it.
  if (std::abs(FGapStart - (At + Count)) < std::abs(FGapStart - At)) {
    moveGap(At + Count);
    FGapStart = At;
  } else {
    if (FGapStart != At) moveGap(At);
    FGapEnd += Count;
  }
  FLines.erased(At, Count, FRoomFeeds + 1);
  // A large text mostly erased gives its memory back, when there is memory for the smaller copy:
  // an erase itself never fails.
  if (FCapacity > (1 << 20) && (length() + FRoomUnits) * 4 < FCapacity) {
    const TPos Length = length();
    const TPos After = FCapacity - FGapEnd;
    const TPos NewCapacity = Length + FRoomUnits + std::max<TPos>(Length / 32, 4096);
    std::unique_ptr<char16_t[]> Smaller(new (std::nothrow) char16_t[std::size_t(NewCapacity)]);
    if (!Smaller) return;
    CopyUnits(Smaller.get(), FBuffer.get(), FGapStart);
    CopyUnits(Smaller.get() + NewCapacity - After, FBuffer.get() + FGapEnd, After);
    FBuffer = std::move(Smaller);
    FCapacity = NewCapacity;
    FGapEnd = NewCapacity - After;
  }
}

void TTextStore::erase(TPos At, TPos Count, TUnits& Taken) {
  if (Count <= 0) {
    Taken = TUnits();
    return;
  }
  const TPos Rest = length() - Count;
  if (Count < 4096 || Rest + FRoomUnits >= Count) {
    Taken = TUnits(text(At, Count));
    erase(At, Count);
    return;
  }
  // The rest goes to a buffer of its own, with the gap at At; the old buffer, with the units
  // taken out lying in one stretch, goes to Taken. The new buffer keeps room for the units taken
  // to go back (when what follows the erase fails, or for a redo) without asking for memory:
  // untouched, that room costs address space only.
  const TPos NewCapacity = Rest + std::max(FRoomUnits, Count) + std::max<TPos>(Rest / 32, 4096);
  std::unique_ptr<char16_t[]> Smaller = NewUnits(NewCapacity);
  const TChanging Changing(*this);
  if (!FReadings.empty()) readingsErasing(At, Count);
  const TPos Content = contentAfterErase(At, Count);
  read(0, At, Smaller.get());
  read(At + Count, Rest - At, Smaller.get() + NewCapacity - (Rest - At));
  // The taken stretch is whole on one side of the gap once the gap is out of it; moving the gap
  // to its nearer end copies at most half of it.
  if (FGapStart > At && FGapStart < At + Count) moveGap(FGapStart - At <= At + Count - FGapStart ? At : At + Count);
  const TPos From = FGapStart <= At ? At + (FGapEnd - FGapStart) : At;
  FLines.erased(At, Count, std::max(FRoomFeeds, lineOf(At + Count) - lineOf(At)) + 1);
  Taken = TUnits(std::move(FBuffer), std::size_t(From), std::size_t(Count));
  FBuffer = std::move(Smaller);
  FCapacity = NewCapacity;
  FGapStart = At;
  FGapEnd = NewCapacity - (Rest - At);
  FContent = Content;
}

void TTextStore::assign(std::u16string_view Text) {
  if (Text.empty()) return clear();
  // Built aside and then taken: the old text stays when there is no memory for the new one.
  const TPos Length = TPos(Text.size());
  const TPos Capacity = roomFor(Length);
  std::unique_ptr<char16_t[]> Buffer = NewUnits(Capacity);
  TLineStarts Lines;
  Lines.assign(Text);
  CopyUnits(Buffer.get(), Text.data(), TPos(Text.size()));
  takeText(std::move(Buffer), Length, Capacity, std::move(Lines), ContentUnits(Text));
}

void TTextStore::adopt(std::unique_ptr<char16_t[]> Buffer, TPos Length, TPos Capacity, TPos Feeds, TPos Content) {
  if (Length <= 0) return clear();
  TLineStarts Lines;
  Lines.assign(std::u16string_view(Buffer.get(), std::size_t(Length)), std::size_t(Feeds));
  takeText(std::move(Buffer), Length, Capacity, std::move(Lines), Content);
}

void TTextStore::takeText(std::unique_ptr<char16_t[]> Buffer, TPos Length, TPos Capacity, TLineStarts&& Lines,
                          TPos Content) {
  const TChanging Changing(*this);
  if (!FReadings.empty()) readingsErasing(0, length());
  FBuffer = std::move(Buffer);
  FCapacity = Capacity;
  FGapStart = Length;
  FGapEnd = FCapacity;
  FLines = std::move(Lines);
  FContent = Content;
}

bool TTextStore::assignIfCrLf(std::u16string_view Text) {
  if (Text.empty()) {
    clear();
    return true;
  }
  const TPos Length = TPos(Text.size());
  const TPos Capacity = roomFor(Length);
  std::unique_ptr<char16_t[]> Buffer = NewUnits(Capacity);
  TPos Content = 0;
  // The copy, the breaks' check and the counts in one pass; a lone break near the start ends it.
  std::size_t Feeds = 0;
  if (!CopyIndexed(Text, Buffer.get(), 0, nullptr, 0, Feeds, Content)) return false;
  // The line starts in a pass of their own, now that their count is known: their index is made
  // at its size once (growing it as lines come would touch fresh memory again and again).
  TLineStarts Lines;
  Lines.assign(Text, Feeds);
  takeText(std::move(Buffer), Length, Capacity, std::move(Lines), Content);
  return true;
}

void TTextStore::append(std::u16string_view Text) {
  if (FGapEnd - FGapStart < TPos(Text.size())) reserve(length() + TPos(Text.size()) + length() / 2);
  insert(length(), Text);
}

bool TTextStore::appendIfCrLf(std::u16string_view Text) {
  FRoomUnits = FRoomFeeds = 0;
  if (Text.empty()) return true;
  const TChanging Changing(*this);
  const TPos At = length();
  const TPos Units = TPos(Text.size());
  if (FGapEnd - FGapStart < Units) reserve(At + Units + At / 2);
  if (FGapStart != At) moveGap(At);
  // A text of pairs has a line feed in every other unit at most.
  const std::size_t Most = Text.size() / 2 + 8;
  TPos* const Starts = FLines.roomAtEnd(Most);
  std::size_t Feeds = 0;
  TPos Content = 0;
  // Written into the gaps of both, where nothing counts until the check has passed.
  if (!CopyIndexed(Text, FBuffer.get() + FGapStart, At, Starts, Most, Feeds, Content)) return false;
  FGapStart += Units;
  FLines.appended(Feeds, Units);
  FContent += Content;
  if (!FReadings.empty()) readingsInserted(At, Units);
  return true;
}

void TTextStore::reserve(TPos Units) {
  const TChanging Changing(*this);
  if (FGapStart != length()) moveGap(length());
  reserveGap(Units - length());
  // And for the line starts, as many as a text of lines eight units long on average would
  // have: growing the index as lines come in would copy it, and touch fresh memory, again and
  // again. Room that stays unused is never touched.
  FLines.reserve(Units / 8);
}

void TTextStore::clear() {
  const TChanging Changing(*this);
  if (!FReadings.empty()) readingsErasing(0, length());
  FBuffer.reset();
  FCapacity = FGapStart = FGapEnd = 0;
  FLines.clear();
  FContent = 0;
}

void TTextStore::clearKeepingRoom() {
  const TChanging Changing(*this);
  if (!FReadings.empty()) readingsErasing(0, length());
  FGapStart = 0;
  FGapEnd = FCapacity;
  FLines.clearKeepingRoom();
  FContent = 0;
  FRoomUnits = FRoomFeeds = 0;
}

void TTextStore::discardSpareRoom() {
  platform::DiscardPages(FBuffer.get() + FGapStart, std::size_t(FGapEnd - FGapStart) * sizeof(char16_t));
  FLines.discardSpareRoom();
}

}  // namespace brakolin::editor

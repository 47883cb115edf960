// The text of the editor view: UTF-16 units in a gap buffer, with an index of line starts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brakolin::editor {

class TTextReading;

// A position or a length in UTF-16 units.
using TPos = long long;  // the same type as Qt's qint64

// Units of Text above code 32.
TPos ContentUnits(std::u16string_view Text);

// Text with every lone CR or LF made a CR LF pair; Text itself when it has none.
std::u16string WithCrLf(std::u16string_view Text);
// True when Text holds a CR or LF that is not part of a CR LF pair.
bool HasLoneBreak(std::u16string_view Text);

// Asks the system for huge pages behind a large buffer that is about to be filled: faulting it
// in 4 KiB at a time costs more than writing it.
void AdviseHugePages(void* Data, std::size_t Bytes);

// An array whose elements start unset, so that room made ahead is only touched as it is filled.
template <class T>
class TRoom {
 public:
  TRoom() = default;
  explicit TRoom(std::size_t Size) : FData(new T[Size]), FSize(Size) { AdviseHugePages(FData.get(), Size * sizeof(T)); }
  T& operator[](std::size_t I) { return FData[I]; }
  const T& operator[](std::size_t I) const { return FData[I]; }
  T* data() { return FData.get(); }
  const T* data() const { return FData.get(); }
  std::size_t size() const { return FSize; }
  // Gives up the array to the caller, leaving the room empty.
  std::unique_ptr<T[]> release() {
    FSize = 0;
    return std::move(FData);
  }

 private:
  std::unique_ptr<T[]> FData;
  std::size_t FSize = 0;
};

// Units taken out of the text: a string of their own, or a stretch of a buffer the store gave up
// with them, so that taking out most of a large text copies the little that stays instead.
class TUnits {
 public:
  TUnits() = default;
  explicit TUnits(std::u16string Text) : FText(std::move(Text)) {}
  TUnits(std::unique_ptr<char16_t[]> Buffer, std::size_t From, std::size_t Count)
      : FBuffer(std::move(Buffer)), FFrom(From), FCount(Count) {}
  std::u16string_view view() const {
    return FBuffer ? std::u16string_view(FBuffer.get() + FFrom, FCount) : std::u16string_view(FText);
  }
  std::size_t size() const { return FBuffer ? FCount : FText.size(); }
  bool empty() const { return size() == 0; }

 private:
  std::u16string FText;
  std::unique_ptr<char16_t[]> FBuffer;
  std::size_t FFrom = 0;
  std::size_t FCount = 0;
};

// Starts of lines 1..n-1 (line 0 starts at 0) in a gap vector. Entries after the gap are kept as
// distances from the end of the text, so an edit shifts every later line without touching it.
class TLineStarts {
 public:
  // Lines of the text: one more than its line feeds.
  TPos count() const { return TPos(FEntries.size() - gapSize()) + 1; }
  // Start of Line (0-based, below count()).
  TPos start(TPos Line) const;
  // The line holding Pos: the number of line starts at or before it.
  TPos lineOf(TPos Pos) const;
  // Units of the longest line text among lines [From, To], CR LF breaks left out; End is where
  // the last line ends.
  TPos widest(TPos From, TPos To, TPos End) const;
  // The line starts of Text replace the old ones.
  void assign(std::u16string_view Text);
  // The same for a Text known to hold Feeds line feeds.
  void assign(std::u16string_view Text, std::size_t Feeds);
  // Room for Most line starts after the last, for text about to be added at the end; what is
  // written there counts once appended() says so.
  TPos* roomAtEnd(std::size_t Most) {
    moveGap(entries());
    reserveGap(Most);
    return FEntries.data() + FGapStart;
  }
  // Units units were added at the end, Starts of their line starts written to roomAtEnd().
  void appended(std::size_t Starts, TPos Units) {
    FGapStart += Starts;
    FTextLength += Units;
  }
  // Makes room for Lines lines in all, for lines to come at the end.
  void reserve(TPos Lines);
  // Makes room for Feeds more line starts anywhere, so that an insert of them asks for no memory.
  void prepare(TPos Feeds) { reserveGap(std::size_t(Feeds) + 1); }
  // Text was inserted at At.
  void inserted(TPos At, std::u16string_view Text);
  // Count units were erased at At; a mostly emptied index shrinks, keeping room for Room more.
  void erased(TPos At, TPos Count, TPos Room = 0);
  // Forgets everything and gives the memory back.
  void clear();
  // Forgets everything but keeps the room, its pages still mapped, for an index to come.
  void clearKeepingRoom();
  // Hands back the pages of the room not in use.
  void discardSpareRoom();

 private:
  std::size_t gapSize() const { return FGapEnd - FGapStart; }
  std::size_t entries() const { return FEntries.size() - gapSize(); }
  TPos entry(std::size_t I) const {
    return I < FGapStart ? FEntries[I] : FTextLength - FEntries[I + gapSize()];
  }
  void moveGap(std::size_t To);
  void reserveGap(std::size_t Needed);
  void regrow(std::size_t NewSize);

  TRoom<TPos> FEntries;
  std::size_t FGapStart = 0;
  std::size_t FGapEnd = 0;
  TPos FTextLength = 0;
};

// The text: units, lines and the count of units above code 32 (what makes a text non-blank).
// Positions never fall between the CR and the LF of a line break; inserted text must already
// have its breaks as CR LF pairs (WithCrLf).
class TTextStore {
 public:
  TTextStore() = default;
  // Readings of a store follow its text when it moves, and keep what they still need of it when
  // it goes.
  TTextStore(TTextStore&& Other) noexcept;
  TTextStore& operator=(TTextStore&& Other) noexcept;
  ~TTextStore();

  TPos length() const { return FCapacity - (FGapEnd - FGapStart); }
  char16_t at(TPos Pos) const { return FBuffer[Pos < FGapStart ? Pos : Pos + (FGapEnd - FGapStart)]; }
  // Units [From, From + Count).
  std::u16string text(TPos From, TPos Count) const;
  std::u16string text() const { return text(0, length()); }
  // Copies units [From, From + Count) to Out.
  void read(TPos From, TPos Count, char16_t* Out) const;
  // Calls Fn(const char16_t*, TPos Count, TPos Pos) for the one or two stretches of memory that
  // hold units [From, To), in order.
  template <class F>
  void forEachSpan(TPos From, TPos To, F&& Fn) const {
    if (From < FGapStart) {
      const TPos End = To < FGapStart ? To : FGapStart;
      if (End > From) Fn(FBuffer.get() + From, End - From, From);
      From = End;
    }
    if (To > From) Fn(FBuffer.get() + From + (FGapEnd - FGapStart), To - From, From);
  }

  // The whole text in one stretch of memory, for searches that read it in place: the gap moves
  // to the end (which costs a copy of what lies after it, once).
  const char16_t* contiguous() {
    const TChanging Changing(*this);
    moveGap(length());
    return FBuffer.get();
  }

  // Makes room for Count units erased and Units units inserted in their place, at most Feeds of
  // them line feeds, so that the erase and the insert that follow ask for no memory and cannot
  // fail half way.
  void prepare(TPos Count, TPos Units, TPos Feeds);
  void insert(TPos At, std::u16string_view Text);
  // Inserts Units units at At that Fill(char16_t* Out) writes straight into the buffer, so that
  // a large text made for the change is not built aside and copied; gives back the units
  // inserted, which stay where they are until the next change.
  template <class F>
  std::u16string_view insertFilled(TPos At, TPos Units, F&& Fill) {
    FRoomUnits = FRoomFeeds = 0;
    if (Units <= 0) return {};
    const TChanging Changing(*this);
    if (FGapStart != At) moveGap(At);
    reserveGap(Units);
    Fill(FBuffer.get() + FGapStart);
    const std::u16string_view Text(FBuffer.get() + FGapStart, std::size_t(Units));
    FGapStart += Units;
    FLines.inserted(At, Text);
    FContent += ContentUnits(Text);
    if (!FReadings.empty()) readingsInserted(At, Units);
    return Text;
  }
  // Erases Count units at At; a mostly emptied buffer shrinks, but keeps the room prepared.
  void erase(TPos At, TPos Count);
  // Erases Count units at At and hands them to Taken: when they are most of a large text, the
  // buffer itself goes with them and only the rest is copied, into room where they can go back
  // without asking for memory. When memory runs out it raises std::bad_alloc with nothing changed.
  void erase(TPos At, TPos Count, TUnits& Taken);
  // Replaces everything with Text; when that fails, the old text stays.
  void assign(std::u16string_view Text);
  // The same in one pass over Text, when its line breaks are all CR LF pairs already; otherwise
  // false, with nothing changed.
  bool assignIfCrLf(std::u16string_view Text);
  // Room for a whole new text of Length units and some to type in at its end, so that the first
  // keystroke does not copy the whole text.
  static TPos roomFor(TPos Length) { return Length + std::max<TPos>(Length / 32, 4096); }
  // Replaces everything with the first Length units of Buffer (Capacity units in all, the rest
  // room), Feeds of them line feeds and Content above code 32: a text made elsewhere becomes the
  // store's without a copy. When that fails, the old text stays and Buffer is freed.
  void adopt(std::unique_ptr<char16_t[]> Buffer, TPos Length, TPos Capacity, TPos Feeds, TPos Content);
  // Adds Text at the end; room grows by half the text at a time, so that a text built up piece
  // by piece is copied a few times at most.
  void append(std::u16string_view Text);
  // Adds Text at the end when its line breaks are all CR LF pairs, in one pass that copies it,
  // checks its breaks, counts its content and indexes its lines; otherwise false, with nothing
  // changed.
  bool appendIfCrLf(std::u16string_view Text);
  // Makes room for a text of Units units in all without copying again.
  void reserve(TPos Units);
  // Empties the text and gives its memory back.
  void clear();
  // Empties the text but keeps its room, pages and all: a text of about the same size written
  // into it next touches no fresh memory, which the system must clear first.
  void clearKeepingRoom();
  // Hands back the pages of the room not holding text (the gap), as a text written into a room
  // kept from a longer one leaves them.
  void discardSpareRoom();

  TPos lineCount() const { return FLines.count(); }
  TPos lineStart(TPos Line) const { return FLines.start(Line); }
  // End of Line's text, before its line break.
  TPos lineEnd(TPos Line) const {
    return Line + 1 < lineCount() ? FLines.start(Line + 1) - 2 : length();
  }
  TPos lineOf(TPos Pos) const { return FLines.lineOf(Pos); }
  // Units of the longest line among lines [From, To], its line break left out.
  TPos widestLine(TPos From, TPos To) const { return FLines.widest(From, To, length()); }
  // Units of the text above code 32.
  TPos contentUnits() const { return FContent; }

 private:
  friend class TTextReading;
  // Holds the locks of the store's readings while its memory or its text changes (once, however
  // deep the changing calls nest), so that a reading on another thread never sees it half way.
  class TChanging {
   public:
    explicit TChanging(TTextStore& Store) : FStore(Store.FReadings.empty() ? nullptr : &Store) {
      if (FStore && FStore->FChangeDepth++ == 0) FStore->lockReadings(true);
    }
    ~TChanging() {
      if (FStore && --FStore->FChangeDepth == 0) FStore->lockReadings(false);
    }
    TChanging(const TChanging&) = delete;
    TChanging& operator=(const TChanging&) = delete;

   private:
    TTextStore* FStore;
  };
  void lockReadings(bool Lock);
  // Tells the readings of an insert, of an erase to come, or that the whole text goes.
  void readingsInserted(TPos At, TPos Count);
  void readingsErasing(TPos At, TPos Count);
  void detachReadings() noexcept;

  // Takes a whole new text built aside in Buffer (Capacity units, the text at its start).
  void takeText(std::unique_ptr<char16_t[]> Buffer, TPos Length, TPos Capacity, TLineStarts&& Lines, TPos Content);
  void moveGap(TPos To);
  void reserveGap(TPos Needed);
  // Units above code 32 in [From, To).
  TPos contentOf(TPos From, TPos To) const;
  // Units above code 32 once Count units at At are erased, from whichever side is shorter.
  TPos contentAfterErase(TPos At, TPos Count) const;

  std::unique_ptr<char16_t[]> FBuffer;
  TPos FCapacity = 0;
  TPos FGapStart = 0;
  TPos FGapEnd = 0;
  TLineStarts FLines;
  TPos FContent = 0;
  // Room made by prepare() for the insert to come, kept by an erase before it.
  TPos FRoomUnits = 0;
  TPos FRoomFeeds = 0;
  std::vector<TTextReading*> FReadings;  // readings of the text on other threads
  int FChangeDepth = 0;
};

}  // namespace brakolin::editor

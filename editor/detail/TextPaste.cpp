// The editor view's paste: the clipboard's text through the toolkit, or on X11 read by a
// connection of our own and decoded from UTF-8 as it arrives, with no QString in between.
#include "editor/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/ViewParts.h"
#ifdef BRAKOLIN_HAVE_XCB
#include "editor/detail/XSelection.h"
#endif

namespace brakolin::editor {

namespace {

bool IsContinuation(char B) { return (static_cast<unsigned char>(B) & 0xC0) == 0x80; }

// Bytes of the sequence a byte begins (1 for one that begins none).
std::size_t SequenceLength(char Byte) {
  const auto B = static_cast<unsigned char>(Byte);
  return B < 0xC0 ? 1 : B < 0xE0 ? 2 : B < 0xF0 ? 3 : B < 0xF8 ? 4 : 1;
}

// The last place at or before Limit where Bytes can be cut with no sequence cut in two.
std::size_t CutBefore(std::string_view Bytes, std::size_t Limit) {
  for (std::size_t K = 1; K <= 3 && K <= Limit; ++K) {
    if (IsContinuation(Bytes[Limit - K])) continue;
    return SequenceLength(Bytes[Limit - K]) > K ? Limit - K : Limit;
  }
  return Limit;
}

QByteArrayView Bytes(std::string_view S) { return QByteArrayView(S.data(), qsizetype(S.size())); }

// UTF-8 that arrives in pieces, handed out in spans that decode, each in one call, to what
// QString::fromUtf8 makes of the pieces joined. A decoder that holds a sequence from one call to
// the next and then finds it broken writes otherwise than one that sees it whole, so no span
// ends inside a sequence: one cut between pieces is put together in a few bytes of its own.
class TUtf8Spans {
 public:
  // Hands Emit(QStringDecoder&, std::string_view) the spans of Piece, the next piece.
  template <class F>
  void feed(std::string_view Piece, F&& Emit) {
    std::size_t I = 0;
    if (FHeldLen > 0) {
      const std::size_t Need = SequenceLength(FHeld[0]);
      while (FHeldLen < Need && I < Piece.size() && IsContinuation(Piece[I])) FHeld[FHeldLen++] = Piece[I++];
      if (FHeldLen < Need && I == Piece.size()) return;
      emitHeld(Emit);
    }
    const std::string_view Rest = Piece.substr(I);
    const std::size_t Cut = CutBefore(Rest, Rest.size());
    if (Cut > 0) Emit(FDecoder, Rest.substr(0, Cut));
    for (std::size_t J = Cut; J < Rest.size(); ++J) FHeld[FHeldLen++] = Rest[J];
  }
  // The pieces have ended: a sequence still cut becomes what the whole text's decoding makes of it.
  template <class F>
  void finish(F&& Emit) {
    if (FHeldLen > 0) emitHeld(Emit);
  }

 private:
  template <class F>
  void emitHeld(F&& Emit) {
    const std::string_view Held(FHeld, FHeldLen);
    FHeldLen = 0;
    // Whole, it is decoded in turn (a byte order mark at the very start is dropped); broken, on
    // its own, so that nothing is held.
    if (Held.size() == SequenceLength(Held[0])) return Emit(FDecoder, Held);
    QStringDecoder Alone(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Emit(Alone, Held);
  }

  // A byte order mark at the start goes, as QString::fromUtf8 drops it.
  QStringDecoder FDecoder{QStringDecoder::Utf8};
  char FHeld[4] = {};
  std::size_t FHeldLen = 0;
};

// Decodes Span (one of TUtf8Spans) a block at a time into scratch and hands each block's
// units to Take(const char16_t*, std::size_t).
template <class F>
void DecodeInBlocks(QStringDecoder& Decoder, std::string_view Span, F&& Take) {
  constexpr std::size_t Block = 1 << 14;
  char16_t Scratch[Block + 8];
  for (std::size_t At = 0; At < Span.size();) {
    const std::size_t To = Span.size() - At <= Block ? Span.size() : At + CutBefore(Span.substr(At), Block);
    const QChar* End = Decoder.appendToBuffer(reinterpret_cast<QChar*>(Scratch), Bytes(Span.substr(At, To - At)));
    Take(Scratch, std::size_t(reinterpret_cast<const char16_t*>(End) - Scratch));
    At = To;
  }
}

}  // namespace

// UTF-8 pieces decoded as they arrive, while the owner sends the next, into blocks of room that
// huge pages back, with every line break made a CR LF. Once whole, the text goes into the store at
// its exact size (the owner's word on the size is often nothing), or as it lies when it fits the
// one block made for the size the owner gave.
class TDecodedPaste {
 public:
  // Room for a text of about Bytes bytes, made at once.
  void size(std::size_t Bytes) {
    if (!FBlocks.empty() || Bytes == 0) return;
    FBlocks.emplace_back(Bytes + 8);
    FFilled.push_back(0);
  }
  void feed(std::string_view Piece) {
    FSpans.feed(Piece, [this](QStringDecoder& D, std::string_view B) { decode(D, B); });
  }
  // The pieces have ended.
  void finish() {
    FSpans.finish([this](QStringDecoder& D, std::string_view B) { decode(D, B); });
  }
  qint64 units() const { return FUnits; }
  qint64 feeds() const { return FFeeds; }
  // Makes the text Store's, all but its count taken from here: the one block made for the
  // owner's size as it lies when that is not much larger than the text, or else a copy of the
  // blocks. When memory runs out, Store and the text stay as they were.
  void giveWhole(TTextStore& Store) {
    if (FBlocks.size() == 1 && FBlocks[0].size() <= 2 * std::size_t(FUnits) + 4096) {
      const TPos Capacity = TPos(FBlocks[0].size());
      Store.adopt(FBlocks[0].release(), FUnits, Capacity, FFeeds, FContent);
      return;
    }
    const TPos Capacity = TTextStore::roomFor(FUnits);
    TRoom<char16_t> Room{std::size_t(Capacity)};
    moveTo(Room.data());
    Store.adopt(Room.release(), FUnits, Capacity, FFeeds, FContent);
  }
  // Copies the text to Out, giving back each block's memory once it is copied; a large text by two
  // threads, a half each: faulting in the fresh room is most of the cost, and it divides.
  void moveTo(char16_t* Out) {
    const std::size_t Units = std::size_t(FUnits), Half = Units / 2;
    // Units [From, To) of the text; a block that lies wholly there is given back once copied.
    const auto Copy = [&](std::size_t From, std::size_t To) {
      std::size_t At = 0;
      for (std::size_t I = 0; I < FBlocks.size() && At < To; At += FFilled[I], ++I) {
        const std::size_t B = std::max(From, At), E = std::min(To, At + FFilled[I]);
        if (B >= E) continue;
        std::copy(FBlocks[I].data() + (B - At), FBlocks[I].data() + (E - At), Out + B);
        if (B == At && E == At + FFilled[I]) FBlocks[I] = TRoom<char16_t>();
      }
    };
    std::thread Other;
    if (Units >= (std::size_t(1) << 22) && std::thread::hardware_concurrency() > 1) {
      try {
        Other = std::thread(Copy, Half, Units);
      } catch (const std::system_error&) {
      }
    }
    Copy(0, Other.joinable() ? Half : Units);
    if (Other.joinable()) Other.join();
    FBlocks.clear();
    FFilled.clear();
  }

 private:
  void decode(QStringDecoder& Decoder, std::string_view Span) {
    DecodeInBlocks(Decoder, Span, [this](const char16_t* P, std::size_t N) { mend(P, N); });
  }
  // Adds units as the store keeps them: a lone CR or LF becomes a pair, a pair stays one.
  void mend(const char16_t* P, std::size_t N) {
    bool Breaks = false;
    for (std::size_t I = 0; I < N; ++I) Breaks |= (P[I] == u'\r') | (P[I] == u'\n');
    std::size_t Run = 0;  // where the units not added yet begin
    for (std::size_t I = 0; Breaks && I < N; ++I) {
      const char16_t C = P[I];
      if (C != u'\r' && C != u'\n') continue;
      if (I > Run) {
        add(P + Run, I - Run);
        FAfterCr = false;
      }
      Run = I + 1;
      if (C == u'\n' && FAfterCr) {
        FAfterCr = false;
        continue;
      }
      FAfterCr = C == u'\r';
      add(u"\r\n", 2);
      ++FFeeds;
    }
    if (N > Run) {
      add(P + Run, N - Run);
      FAfterCr = false;
    }
  }
  void add(const char16_t* P, std::size_t N) {
    while (N > 0) {
      if (FBlocks.empty() || FFilled.back() == FBlocks.back().size()) {
        // Larger blocks as the text grows: few of them, and little room left over.
        FBlocks.emplace_back(std::max<std::size_t>(std::size_t(FUnits) / 2, std::size_t(1) << 22));
        FFilled.push_back(0);
      }
      const std::size_t Take = std::min(N, FBlocks.back().size() - FFilled.back());
      std::copy(P, P + Take, FBlocks.back().data() + FFilled.back());
      // Counted while the units are in the cache, so that the store need not read them again.
      FContent += ContentUnits(std::u16string_view(P, Take));
      FFilled.back() += Take;
      FUnits += qint64(Take);
      P += Take;
      N -= Take;
    }
  }

  TUtf8Spans FSpans;
  std::vector<TRoom<char16_t>> FBlocks;
  std::vector<std::size_t> FFilled;  // units written to each block
  qint64 FUnits = 0;
  qint64 FFeeds = 0;
  qint64 FContent = 0;  // units above code 32
  bool FAfterCr = false;  // the last unit decoded was a CR
};

void TTextView::pasteClipboard(bool Fresh) {
  // Busy from the start: fetching a large text from another program takes longer than inserting it.
  const TBusyCursor Busy;
  if (pasteOwnRoad(QClipboard::Clipboard, Fresh)) return;
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  const bool HasText = Data && Data->hasText();
  if (Fresh) return setTextAsPasted(HasText ? Data->text() : QString());
  if (HasText) {
    insertText(Data->text());
    FUndo->cut();
  }
}

void TTextView::pasteSelection() {
  if (pasteOwnRoad(QClipboard::Selection, false)) return;
  const QString Text = QApplication::clipboard()->text(QClipboard::Selection);
  if (!Text.isEmpty()) insertText(Text);
}

void TTextView::setTextAsPasted(QStringView Text) {
  if (Text.isEmpty()) return clearAll();
  setWholeAsPasted([&] { setWholeText(Text); });
}

void TTextView::setWholeAsPasted(const std::function<void()>& Set) {
  // The history's memory is had before the text changes; nothing after that asks for any.
  TUndoStack History;
  History.prepare();
  Set();
  TUndoStep Step;
  Step.InsertedLength = length();
  Step.CaretAfter = length();
  History.push(std::move(Step));
  std::swap(*FUndo, History);
  FUndo->cut();
  Settle([&] { moveCaret(length(), false); });
}

void TTextView::insertUtf8(const std::vector<std::string_view>& Pieces, bool Fresh) {
  // Sized as an owner that gives its size has it sized.
  TDecodedPaste Decoded;
  std::size_t Bytes = 0;
  for (const std::string_view Piece : Pieces) Bytes += Piece.size();
  Decoded.size(Bytes);
  for (const std::string_view Piece : Pieces) Decoded.feed(Piece);
  Decoded.finish();
  takePasted(Decoded, Fresh, true);
}

void TTextView::takePasted(TDecodedPaste& Decoded, bool Fresh, bool OwnStep) {
  const qint64 Units = Decoded.units();
  if (Fresh) {
    if (Units == 0) return clearAll();
    return setWholeAsPasted([&] {
      TTextStore Whole;
      Decoded.giveWhole(Whole);
      takeWholeStore(Whole);
    });
  }
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  if (From == To && Units == 0) return;
  editFilled(From, To - From, Units, Decoded.feeds(), [&](char16_t* Out, std::u16string_view) { Decoded.moveTo(Out); },
             TUndoStep::umNone);
  // As on the toolkit's road, a paste of the clipboard is a step of its own in the history.
  if (OwnStep) FUndo->cut();
}

bool TTextView::pasteOwnRoad(int Mode, bool Fresh) {
#ifdef BRAKOLIN_HAVE_XCB
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const bool Primary = Mode == QClipboard::Selection;
  // Our own text is at hand in the toolkit, which gives it at once.
  QClipboard* Clipboard = QApplication::clipboard();
  if (Primary ? Clipboard->ownsSelection() : Clipboard->ownsClipboard()) return false;
  // Decoded as it arrives, while the owner sends the next piece; the pieces are given back at
  // once, so that their memory serves the next.
  TDecodedPaste Decoded;
  TSelectionSink Sink;
  Sink.Sized = [&](std::size_t Bytes) { Decoded.size(Bytes); };
  Sink.Arrived = [&](std::string_view Piece) { Decoded.feed(Piece); };
  Sink.Keep = false;
  const TSelectionText Got = ReadSelection(nullptr, Primary ? "PRIMARY" : "CLIPBOARD", FPasteWaitMs, Sink);
  const QString Source = Primary ? QStringLiteral("selection") : QStringLiteral("clipboard");
  switch (Got.End) {
    case seText:
      break;
    case seNoServer:
    case seNoOwner:
    case seNoUtf8:
      return false;
    case seNoMemory:
      throw std::bad_alloc();
    case seRefused:
      throw std::runtime_error(
          QStringLiteral("The program holding the %1 would not give its text: the text is as it was.").arg(Source).toStdString());
    case seSilent:
      throw std::runtime_error(
          QStringLiteral("The program holding the %1 stopped answering: the text is as it was.").arg(Source).toStdString());
    case seOwnerGone:
      throw std::runtime_error(
          QStringLiteral("The program holding the %1 went away before its text came whole: the text is as it was.")
              .arg(Source)
              .toStdString());
  }
  Decoded.finish();
  // The middle button's paste of nothing changes nothing, as the toolkit's road does.
  if (Primary && Decoded.units() == 0) return true;
  takePasted(Decoded, Fresh, !Primary);
  return true;
#else
  (void)Mode;
  (void)Fresh;
  return false;
#endif
}

}  // namespace brakolin::editor


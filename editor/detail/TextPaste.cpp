// The editor view's paste: the clipboard's text through the toolkit, or on X11 read by a
// connection of our own and decoded from UTF-8 straight into the store.
#include "editor/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <stdexcept>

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

// UTF-8 pieces as they become UTF-16 with every line break a CR LF: counted as they come, so
// that the store can make room for them, then written into it.
class TPastedUtf8 {
 public:
  // Counts what Piece, the next one, adds.
  void count(std::string_view Piece) {
    FSpans.feed(Piece, [this](QStringDecoder& D, std::string_view B) { DecodeInBlocks(D, B, [this](const char16_t* P, std::size_t N) { tally(P, N); }); });
  }
  // The pieces have ended.
  void finish() {
    FSpans.finish([this](QStringDecoder& D, std::string_view B) { DecodeInBlocks(D, B, [this](const char16_t* P, std::size_t N) { tally(P, N); }); });
  }
  // Units and line feeds once every lone CR and LF is a pair.
  qint64 units() const { return FUnits + loneBreaks(); }
  qint64 feeds() const { return FFeeds + (FCrs - FPairs); }
  // Writes the text of Pieces (counted before) to Out.
  void fill(const std::vector<std::string_view>& Pieces, char16_t* Out) const {
    TUtf8Spans Spans;
    if (loneBreaks() == 0) {
      const auto Straight = [&](QStringDecoder& D, std::string_view B) {
        Out = reinterpret_cast<char16_t*>(D.appendToBuffer(reinterpret_cast<QChar*>(Out), Bytes(B)));
      };
      for (const std::string_view Piece : Pieces) Spans.feed(Piece, Straight);
      Spans.finish(Straight);
      return;
    }
    // Mended as the store mends breaks: a lone CR or LF becomes a pair, a pair stays one.
    bool AfterCr = false;
    const auto Mend = [&](const char16_t* P, std::size_t N) {
      for (std::size_t I = 0; I < N; ++I) {
        const char16_t C = P[I];
        if (C == u'\n' && AfterCr) {
          AfterCr = false;
          continue;
        }
        AfterCr = C == u'\r';
        if (C == u'\r' || C == u'\n') {
          *Out++ = u'\r';
          *Out++ = u'\n';
        } else {
          *Out++ = C;
        }
      }
    };
    const auto Mended = [&](QStringDecoder& D, std::string_view B) { DecodeInBlocks(D, B, Mend); };
    for (const std::string_view Piece : Pieces) Spans.feed(Piece, Mended);
    Spans.finish(Mended);
  }

 private:
  void tally(const char16_t* P, std::size_t N) {
    if (N == 0) return;
    FUnits += qint64(N);
    FFeeds += std::count(P, P + N, u'\n');
    const qint64 Crs = std::count(P, P + N, u'\r');
    if (Crs > 0 || FLastCr) {
      FPairs += FLastCr && P[0] == u'\n';
      for (std::size_t I = 0; I + 1 < N; ++I) FPairs += P[I] == u'\r' && P[I + 1] == u'\n';
    }
    FCrs += Crs;
    FLastCr = P[N - 1] == u'\r';
  }
  qint64 loneBreaks() const { return (FCrs - FPairs) + (FFeeds - FPairs); }

  TUtf8Spans FSpans;
  qint64 FUnits = 0, FFeeds = 0, FCrs = 0, FPairs = 0;
  bool FLastCr = false;
};

// Text for the whole view decoded piece by piece into a store of its own, apart from the view.
class TBuiltPaste {
 public:
  // Room for a text of about Bytes bytes.
  void size(std::size_t Bytes) {
    if (!FSized) FStore.reserve(TPos(Bytes));
    FSized = true;
  }
  void feed(std::string_view Piece) {
    FSpans.feed(Piece, [this](QStringDecoder& D, std::string_view B) { build(D, B); });
  }
  // The whole text; none when it is empty.
  TTextStore* finish() {
    FSpans.finish([this](QStringDecoder& D, std::string_view B) { build(D, B); });
    if (FPendingCr) FStore.append(u"\r\n");
    FPendingCr = false;
    return FStore.length() > 0 ? &FStore : nullptr;
  }

 private:
  void build(QStringDecoder& D, std::string_view B) {
    DecodeInBlocks(D, B, [this](const char16_t* P, std::size_t N) { AppendWithCrLf(FStore, {P, N}, FPendingCr, FMended); });
  }
  TUtf8Spans FSpans;
  TTextStore FStore;
  bool FSized = false;
  bool FPendingCr = false;
  std::u16string FMended;  // scratch for a block whose breaks need mending
};

// Shows the busy cursor while it lives: fetching a large text from another program takes longer
// than inserting it.
struct TBusy {
  TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusy() { QApplication::restoreOverrideCursor(); }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

}  // namespace

void TTextView::pasteClipboard(bool Fresh) {
  const TBusy Busy;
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
  if (Fresh) {
    TBuiltPaste Built;
    for (const std::string_view Piece : Pieces) Built.feed(Piece);
    return takePasted(Built.finish());
  }
  TPastedUtf8 Pasted;
  for (const std::string_view Piece : Pieces) Pasted.count(Piece);
  Pasted.finish();
  insertPasted(Pasted.units(), Pasted.feeds(), [&](char16_t* Out, std::u16string_view) { Pasted.fill(Pieces, Out); });
  FUndo->cut();
}

void TTextView::takePasted(TTextStore* Built) {
  if (!Built) return clearAll();
  setWholeAsPasted([&] { takeWholeStore(*Built); });
}

void TTextView::insertPasted(qint64 Units, qint64 Feeds, const TFill& Fill) {
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  if (From == To && Units == 0) return;
  editFilled(From, To - From, Units, Feeds, Fill, TUndoStep::umNone);
}

bool TTextView::pasteOwnRoad(int Mode, bool Fresh) {
#ifdef BRAKOLIN_HAVE_XCB
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const bool Primary = Mode == QClipboard::Selection;
  // Our own text is at hand in the toolkit, which gives it at once.
  QClipboard* Clipboard = QApplication::clipboard();
  if (Primary ? Clipboard->ownsSelection() : Clipboard->ownsClipboard()) return false;
  // Worked on as it arrives, while the owner sends the next piece: text for the whole view is
  // decoded into a text of its own, which takes the view's place once whole; text inserted
  // into the view is counted, then decoded into the store at once.
  TBuiltPaste Built;
  TPastedUtf8 Counted;
  TSelectionSink Sink;
  Sink.Sized = [&](std::size_t Bytes) {
    if (Fresh) Built.size(Bytes);
  };
  Sink.Arrived = [&](std::string_view Piece) { Fresh ? Built.feed(Piece) : Counted.count(Piece); };
  Sink.Keep = !Fresh;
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
  if (Fresh) {
    takePasted(Built.finish());
    return true;
  }
  std::vector<std::string_view> Pieces;
  Pieces.reserve(Got.Pieces.size());
  for (const TSelectionPiece& Piece : Got.Pieces) Pieces.push_back(Piece.bytes());
  Counted.finish();
  insertPasted(Counted.units(), Counted.feeds(), [&](char16_t* Out, std::u16string_view) { Counted.fill(Pieces, Out); });
  // As on the toolkit's road, a paste of the clipboard is a step of its own in the history.
  if (!Primary) FUndo->cut();
  return true;
#else
  (void)Mode;
  (void)Fresh;
  return false;
#endif
}

}  // namespace brakolin::editor


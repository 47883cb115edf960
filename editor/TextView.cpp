// The editor view: its text, edits, undo, caret and selection.
#include "editor/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "editor/detail/Navigation.h"
#include "editor/detail/JsonColourer.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/RowLayout.h"
#include "editor/detail/ShapedRow.h"
#include "editor/detail/TextReading.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

namespace {

// What a unit is for word moves: 0 blank, 1 word, 2 other.
int UnitClass(char16_t C) {
  if (C == u' ' || C == u'\t') return 0;
  if (QChar(C).isLetterOrNumber() || C == u'_' || IsHigh(C) || IsLow(C)) return 1;
  return 2;
}

TTextView::TColours LightColours(const QPalette& Palette) {
  TTextView::TColours C;
  C.Styles.fill(Palette.color(QPalette::Text));
  C.Paper = Palette.color(QPalette::Base);
  C.Text = Palette.color(QPalette::Text);
  C.Selection = Palette.color(QPalette::Highlight);
  C.SelectedText = Palette.color(QPalette::HighlightedText);
  C.Caret = Palette.color(QPalette::Text);
  C.GutterPaper = Palette.color(QPalette::Window);
  C.GutterText = Palette.color(QPalette::PlaceholderText);
  C.ChangeMark = QColor(0xe0, 0x8e, 0x00);
  C.Spot = QColor(0xe0, 0x00, 0x00);
  return C;
}

// Adds Piece to Store with its line breaks made CR LF; PendingCr carries a CR that ended the
// piece before, which may be the first half of a pair the next piece completes.
void AppendWithCrLf(TTextStore& Store, std::u16string_view Piece, bool& PendingCr, std::u16string& Scratch) {
  if (Piece.empty()) return;
  if (PendingCr) {
    Store.append(u"\r\n");
    if (Piece.front() == u'\n') Piece.remove_prefix(1);
    PendingCr = false;
  }
  if (!Piece.empty() && Piece.back() == u'\r') {
    PendingCr = true;
    Piece.remove_suffix(1);
  }
  if (!Store.appendIfCrLf(Piece)) {
    Scratch = WithCrLf(Piece);
    Store.append(Scratch);
  }
}

}  // namespace

TTextView::TTextBuilder::TTextBuilder(qint64 SizeHint)
    : FStore(std::make_unique<TTextStore>()) {
  FStore->reserve(SizeHint);
}

TTextView::TTextBuilder::TTextBuilder(TTextView& Emptied, qint64 SizeHint) : FStore(std::make_unique<TTextStore>()) {
  // The view takes the empty store, and the old text is let go of in its room.
  Emptied.takeWholeStore(*FStore);
  FStore->clearKeepingRoom();
  FStore->reserve(SizeHint);
}

TTextView::TTextBuilder::~TTextBuilder() = default;

void TTextView::TTextBuilder::append(std::u16string_view Piece) {
  AppendWithCrLf(*FStore, Piece, FPendingCr, FMended);
}

void TTextView::TTextBuilder::clear() {
  FStore->clearKeepingRoom();
  FPendingCr = false;
}

qint64 TTextView::TTextBuilder::length() const { return FStore->length() + (FPendingCr ? 2 : 0); }

QString TTextView::TTextBuilder::text(qint64 From, qint64 To) const {
  From = std::clamp<qint64>(From, 0, FStore->length());
  To = std::clamp<qint64>(To, From, FStore->length());
  QString Out(qsizetype(To - From), Qt::Uninitialized);
  FStore->read(From, To - From, reinterpret_cast<char16_t*>(Out.data()));
  return Out;
}

TTextView::TTextView(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FStore(std::make_unique<TTextStore>()),
      FWidths(std::make_unique<TCellWidths>(nullptr)),
      FLayout(std::make_unique<TFoldedLayout>(*FStore, *FWidths)),
      FColourer(std::make_unique<TJsonColourer>(*FStore)),
      FUndo(std::make_unique<TUndoStack>()),
      FShaped(std::make_unique<TShapedRows>()) {
  FGutter = new TGutter(this);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always there, as in the output editor: the text width then never changes with the length.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FColours = LightColours(palette());
  FFont = QFont(QStringLiteral("Courier New"), 10);
  FFont.setStyleHint(QFont::TypeWriter);
  FFont.setFixedPitch(true);
  FFont.setKerning(false);
  updateFont();
  installNavigation();
  InstallTextViewAccessible();
}

TTextView::~TTextView() = default;

void TTextView::updateFont() {
  const QFontMetricsF M(FFont);
  FCellWidth = std::max<qreal>(1, M.horizontalAdvance(QLatin1Char('M')));
  FRowHeight = std::max(1, int(std::ceil(M.lineSpacing())));
  FAscent = int(std::ceil(M.ascent()));
  FShaped->clear();
  const qreal Cell = FCellWidth;
  const QFont Font = FFont;
  FWidths->reset([Cell, Font](char32_t C) {
    // Marks and format characters sit on the character before; the rest take one or two cells
    // as the font (or its fallback) draws them.
    const QString S = QString::fromUcs4(&C, 1);
    const QChar::Category Kind = QChar::category(C);
    if (Kind == QChar::Mark_NonSpacing || Kind == QChar::Mark_Enclosing || Kind == QChar::Other_Format) return 0;
    const qreal Advance = QFontMetricsF(Font).horizontalAdvance(S);
    return Advance > Cell * 1.5 ? 2 : 1;
  });
  FGutter->fitWidth();
  updateColumns();
}

void TTextView::updateColumns() {
  const int Width = viewport()->width() - 2 * FPad;
  // One cell is kept free, for the caret after a full row.
  const int Cols = std::max(1, int(std::floor(Width / FCellWidth)) - 1);
  const TPos Top = FStore->length() > 0 ? FLayout->rowStart(std::min<TPos>(FTopRow, FLayout->rowCount() - 1)) : 0;
  FLayout->setColumns(Cols);
  FShaped->clear();
  FTopRow = FLayout->placeOf(Top).Row;
  updateScrollBar();
}

int TTextView::visibleRows() const { return std::max(1, viewport()->height() / FRowHeight); }

int TTextView::visibleColumns() const {
  return std::max(1, int((viewport()->width() - 2 * FPad) / FCellWidth));
}

void TTextView::setWordWrap(bool Wrap) {
  if (Wrap == FLayout->wraps()) return;
  const TPos Top = FStore->length() > 0 ? FLayout->rowStart(std::min<TPos>(FTopRow, FLayout->rowCount() - 1)) : 0;
  FLayout->setWrap(Wrap);
  FShaped->clear();
  setHorizontalScrollBarPolicy(Wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  FLeftCell = 0;
  FTopRow = FLayout->placeOf(Top).Row;
  measureWidest(0, length());
  updateScrollBar();
  viewport()->update();
  FGutter->update();
}

bool TTextView::wordWrap() const { return FLayout->wraps(); }

void TTextView::measureWidest(qint64 At, qint64 Inserted) {
  if (FLayout->wraps()) return;
  if (At == 0 && Inserted == length()) FWidest = 0;
  FWidest = std::max(FWidest, FStore->widestLine(FStore->lineOf(At), FStore->lineOf(At + Inserted)));
}

void TTextView::updateScrollBar() {
  // Both ranges first: setting one may scroll, and the scroll reads both bars.
  const TPos Max = std::max<TPos>(0, FLayout->rowCount() - visibleRows());
  const TPos Top = std::clamp<TPos>(FTopRow, 0, Max);
  const TPos Left = FLayout->wraps() ? 0 : std::max<TPos>(FLeftCell, 0);
  if (!FLayout->wraps()) {
    QScrollBar* Side = horizontalScrollBar();
    // One cell past the widest line, for the caret at its end.
    const TPos Wide = std::max<TPos>(Left, FWidest + 1 - visibleColumns());
    Side->setRange(0, int(std::min<TPos>(std::max<TPos>(Wide, 0), INT_MAX)));
    Side->setPageStep(visibleColumns());
    Side->setSingleStep(1);
    FLeftCell = Left;
    Side->setValue(int(std::min<TPos>(Left, INT_MAX)));
  }
  QScrollBar* Bar = verticalScrollBar();
  // Not blocked: the scroll area shows and hides the bar on its range signal. The range may
  // move the value, and with it the top row, before the wanted top is set again.
  Bar->setRange(0, int(std::min<TPos>(Max, INT_MAX)));
  Bar->setPageStep(visibleRows());
  Bar->setSingleStep(1);
  FTopRow = Top;
  Bar->setValue(int(std::min<TPos>(Top, INT_MAX)));
  FTopRow = Top;
  FLeftCell = Left;
  FGutter->fitWidth();
}

void TTextView::scrollContentsBy(int, int) {
  FTopRow = verticalScrollBar()->value();
  FLeftCell = FLayout->wraps() ? 0 : horizontalScrollBar()->value();
  viewport()->update();
  FGutter->update();
}

void TTextView::scrollToRow(qint64 Row) {
  FTopRow = Row;
  updateScrollBar();
  viewport()->update();
  FGutter->update();
}

void TTextView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  FGutter->place();
  updateColumns();
}

void TTextView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange) {
    const std::array<QColor, 16> Styles = FColours.Styles;
    const TColours Fresh = LightColours(palette());
    FColours.Paper = Fresh.Paper;
    FColours.Text = Fresh.Text;
    FColours.Selection = Fresh.Selection;
    FColours.SelectedText = Fresh.SelectedText;
    FColours.Caret = Fresh.Caret;
    FColours.GutterPaper = Fresh.GutterPaper;
    FColours.GutterText = Fresh.GutterText;
    FColours.Styles = Styles;
    viewport()->update();
  }
}

void TTextView::setColours(const TColours& Colours) {
  FColours = Colours;
  viewport()->update();
  FGutter->update();
}

// ---- Text in and out ------------------------------------------------------------------------

qint64 TTextView::length() const { return FStore->length(); }
qint64 TTextView::lineCount() const { return FStore->lineCount(); }
qint64 TTextView::rowCount() const { return FLayout->rowCount(); }
bool TTextView::hasContent() const { return FStore->contentUnits() > 0; }
bool TTextView::isUndoAvailable() const { return FUndo->canUndo(); }
bool TTextView::isRedoAvailable() const { return FUndo->canRedo(); }
qint64 TTextView::rowOf(qint64 Pos) const { return FLayout->placeOf(Pos).Row; }

quint64 TTextView::textHash(qint64 From, qint64 To) const {
  // Eight units at a time in two lanes, so that hashing a line of a hundred million units (the
  // first edit of a long line keeps its hash) takes about as long as reading it. Groups of eight
  // count from From, wherever the gap cuts the text, so the hash depends on the units alone.
  quint64 A = 0xcbf29ce484222325ULL, B = 0x9E3779B97F4A7C15ULL;
  const auto Mix = [](quint64 H, quint64 W) {
    H = (H ^ W) * 0xff51afd7ed558ccdULL;
    return H ^ (H >> 32);
  };
  const auto Group = [&](const char16_t* P) {
    quint64 W[2];
    std::memcpy(W, P, sizeof W);
    A = Mix(A, W[0]);
    B = Mix(B, W[1]);
  };
  char16_t Window[8] = {};
  int Filled = 0;  // units of a group begun at the end of the last span
  FStore->forEachSpan(From, To, [&](const char16_t* P, TPos N, TPos) {
    TPos I = 0;
    while (I < N && Filled > 0) {
      Window[Filled++] = P[I++];
      if (Filled == 8) {
        Group(Window);
        Filled = 0;
      }
    }
    for (; I + 8 <= N; I += 8) Group(P + I);
    for (; I < N; ++I) Window[Filled++] = P[I];
  });
  for (int I = 0; I < Filled; ++I) A = Mix(A, Window[I] | (quint64(I + 1) << 48));
  return Mix(A ^ (B * 0x100000001b3ULL), quint64(To - From));
}

QString TTextView::wholeText() const { return text(0, length()); }

std::u16string TTextView::wholeText16() const { return FStore->text(); }

QString TTextView::text(qint64 From, qint64 To) const {
  From = std::clamp<qint64>(From, 0, length());
  To = std::clamp<qint64>(To, From, length());
  QString Out(qsizetype(To - From), Qt::Uninitialized);
  FStore->read(From, To - From, reinterpret_cast<char16_t*>(Out.data()));
  return Out;
}

void TTextView::setWholeText(QStringView Text) {
  const TBusyCursor Busy(Text.size() > (1 << 22));
  TTextStore Fresh;
  if (!Fresh.assignIfCrLf(View(Text))) Fresh.assign(WithCrLf(View(Text)));
  takeWholeStore(Fresh);
}

void TTextView::takeWholeStore(TTextStore& Fresh) {
  const qint64 Old = length();
  const QString Removed = TextForReaders(this, 0, Old);
  // The new text is laid out beside the old one, which stays when memory runs out.
  std::swap(*FStore, Fresh);
  try {
    FLayout->relayout();
  } catch (...) {
    std::swap(*FStore, Fresh);
    throw;
  }
  Settle([&] { afterReset(Old, Removed, false, true); });
}

void TTextView::setWholeTextFrom(const std::function<void(const TTextSink&)>& Produce, qint64 SizeHint) {
  const qint64 Old = length();
  const QString Removed = TextForReaders(this, 0, Old);
  FStore->clear();
  FNav->Paths.edited(0);
  FStore->reserve(SizeHint);
  bool PendingCr = false;
  std::u16string Mended;
  const TTextSink Sink = [&](std::u16string_view Piece) {
    AppendWithCrLf(*FStore, Piece, PendingCr, Mended);
    // The nesting is read as the text arrives, while it is in the cache: a path anywhere in
    // the new text then starts from a saved state near it.
    FNav->Paths.follow();
  };
  try {
    Produce(Sink);
  } catch (...) {
    FStore->clear();
    afterReset(Old, Removed);
    throw;
  }
  if (PendingCr) {
    FStore->append(u"\r\n");
    FNav->Paths.follow();
  }
  afterReset(Old, Removed, true);
}

void TTextView::setWholeTextBuilt(TTextBuilder& Built, bool KeepView) {
  if (Built.FPendingCr) {
    Built.FStore->append(u"\r\n");
    Built.FPendingCr = false;
  }
  const qint64 Old = length();
  const QString Removed = TextForReaders(this, 0, Old);
  const qint64 Caret = FCaret, Anchor = FAnchor, Top = FTopRow, Left = FLeftCell;
  std::swap(*FStore, *Built.FStore);
  try {
    FLayout->relayout();
  } catch (...) {
    std::swap(*FStore, *Built.FStore);
    throw;
  }
  Built.FStore->clear();
  // Pages a longer text left in the room go back.
  FStore->discardSpareRoom();
  // The nesting is read between events once the text has been still for a moment, as after any
  // change: reading it while the text was built held up the output.
  Settle([&] { afterReset(Old, Removed, false, true); });
  if (!KeepView) return;
  FAnchor = std::min(Anchor, length());
  FCaret = std::min(Caret, length());
  FTopRow = Top;
  FLeftCell = Left;
  updateScrollBar();
  caretChanged();
}

TTextView::TReading::TReading(TTextStore& Store) : FImpl(std::make_unique<TTextReading>(Store)) {}
TTextView::TReading::~TReading() = default;
qint64 TTextView::TReading::length() const { return FImpl->length(); }
void TTextView::TReading::read(qint64 From, qint64 Count, char16_t* Out) { FImpl->read(From, Count, Out); }
void TTextView::TReading::forget(qint64 Pos) { FImpl->forget(Pos); }

std::unique_ptr<TTextView::TReading> TTextView::startReading() {
  return std::unique_ptr<TReading>(new TReading(*FStore));
}

void TTextView::afterReset(qint64 Old, const QString& Removed, bool NestingRead, bool LaidOut) {
  if (!LaidOut) FLayout->relayout();
  FShaped->clear();
  FColourer->reset();
  if (NestingRead) {
    FNav->PathIdle.stop();
    FNav->PathSettle.stop();
  } else {
    navigationEdited(0);
  }
  FUndo->clear();
  textReset();
  FCaret = FAnchor = 0;
  FPreferredCell = -1;
  FSpotFrom = FSpotTo = 0;
  FTopRow = 0;
  FLeftCell = 0;
  measureWidest(0, length());
  updateScrollBar();
  viewport()->update();
  FGutter->update();
  TextViewChanged(this, 0, Old, Removed, length());
  Q_EMIT textChanged();
  caretChanged();
}

void TTextView::clearAll() { setWholeText({}); }

void TTextView::appendLine(QStringView Line) {
  // Not a change the user made: the history stays as it is.
  std::u16string Text = length() > 0 ? u"\r\n" : u"";
  Text += WithCrLf(View(Line));
  const qint64 At = length();
  apply(At, {}, Text);
  afterChange(At, 0, qint64(Text.size()));
}

void TTextView::insertText(QStringView Text) {
  // Copied only when its line breaks need mending.
  if (HasLoneBreak(View(Text))) {
    replaceSelection(WithCrLf(View(Text)), TUndoStep::umNone);
  } else {
    replaceSelection(View(Text), TUndoStep::umNone);
  }
}

void TTextView::replaceWholeText(QStringView Text) {
  const std::u16string New = WithCrLf(View(Text));
  bool Same = qint64(New.size()) == length();
  if (Same) {
    qint64 At = 0;
    FStore->forEachSpan(0, length(), [&](const char16_t* P, TPos N, TPos) {
      Same = Same && std::equal(P, P + N, New.data() + At);
      At += N;
    });
  }
  if (!Same) {
    FUndo->cut();
    edit(0, length(), New, TUndoStep::umNone);
    FUndo->cut();
  }
  // A text set anew, though undo can take it back.
  textReset();
  Settle([&] { moveCaret(0, false); });
}

namespace {
// A fill that copies Text.
auto CopyOf(std::u16string_view Text) {
  return [Text](char16_t* Out, std::u16string_view) { std::copy(Text.begin(), Text.end(), Out); };
}
qint64 FeedsIn(std::u16string_view Text) { return qint64(std::count(Text.begin(), Text.end(), u'\n')); }
}  // namespace

void TTextView::apply(qint64 At, std::u16string_view Removed, std::u16string_view Text) {
  replace(At, qint64(Removed.size()), Removed, nullptr, qint64(Text.size()), FeedsIn(Text), CopyOf(Text));
}

void TTextView::apply(qint64 At, qint64 Count, TUnits& Taken, std::u16string_view Text) {
  replace(At, Count, {}, &Taken, qint64(Text.size()), FeedsIn(Text), CopyOf(Text));
}

void TTextView::replace(qint64 At, qint64 Count, std::u16string_view Removed, TUnits* Taken, qint64 Units,
                        qint64 Feeds, const TFill& Fill) {
  // All the memory the text itself needs is had first: a failure there changes nothing.
  FStore->prepare(Count, Units, Feeds);
  // Line feeds counted from the line index, not by reading the stretches again.
  const qint64 First = FStore->lineOf(At);
  const qint64 RemovedLines = FStore->lineOf(At + Count) - First;
  const qint64 LinesBefore = FStore->lineCount();
  linesChanging(First, First + RemovedLines);
  bool Erased = false, Inserted = false;
  if (Taken) {
    // Taken out before the layout hears of it: when memory runs out here, nothing has changed.
    FStore->erase(At, Count, *Taken);
    Removed = Taken->view();
    Erased = Count > 0;
  }
  try {
    if (Count > 0) {
      if (!Taken) FStore->erase(At, Count);
      Erased = true;
      FLayout->erased(At, Removed, RemovedLines);
      FColourer->erased(At, Removed, RemovedLines);
    }
    if (Units > 0) {
      const std::u16string_view Text = FStore->insertFilled(At, Units, [&](char16_t* Out) { Fill(Out, Removed); });
      Inserted = true;
      FLayout->inserted(At, Text);
      FColourer->inserted(At, Text);
    }
  } catch (const std::bad_alloc&) {
    // The layout ran out of memory: the text goes back as it was, into room it held a moment
    // ago, and the layout and colours are worked out afresh.
    if (Inserted) FStore->erase(At, Units);
    if (Erased) FStore->insert(At, Removed);
    FColourer->reset();
    FLayout->relayout();
    textReset();
    throw;
  }
  try {
    linesChanged(First, FStore->lineCount() - LinesBefore);
  } catch (const std::bad_alloc&) {
    // No memory to follow the edit line by line: the marks start afresh instead.
    textReset();
  }
  // Told here, where the removed text is still at hand; the edit stands even when the telling
  // finds no memory.
  try {
    TextViewChanged(this, At, qint64(Removed.size()),
                    QString::fromUtf16(Removed.data(), qsizetype(std::min<std::size_t>(Removed.size(), ReaderTextLimit))),
                    Units);
  } catch (const std::bad_alloc&) {
  }
}

void TTextView::afterChange(qint64 At, qint64, qint64 Inserted) {
  FShaped->clear();
  clearSpotMark();
  navigationEdited(At);
  measureWidest(At, Inserted);
  updateScrollBar();
  viewport()->update();
  FGutter->update();
  Q_EMIT textChanged();
}

void TTextView::edit(qint64 At, qint64 Count, std::u16string_view Text, int Merge) {
  editFilled(At, Count, qint64(Text.size()), FeedsIn(Text), CopyOf(Text), Merge);
}

void TTextView::editFilled(qint64 At, qint64 Count, qint64 Units, qint64 Feeds, const TFill& Fill, int Merge) {
  // The step is made and has its place in the history before the text changes, so that the
  // change happens with its undo step or not at all.
  TUndoStep Step;
  Step.At = At;
  Step.Removed = FStore->text(At, Count);
  Step.InsertedLength = Units;
  Step.CaretBefore = FCaret;
  Step.AnchorBefore = FAnchor;
  Step.Merge = TUndoStep::TMerge(Merge);
  FUndo->prepare();
  replace(At, Count, Step.Removed, nullptr, Units, Feeds, Fill);
  FCaret = FAnchor = At + Units;
  Step.CaretAfter = FCaret;
  FUndo->push(std::move(Step));
  FPreferredCell = -1;
  Settle([&] {
    afterChange(At, Count, Units);
    ensureCaretVisible();
    caretChanged();
  });
}

void TTextView::replaceSelection(std::u16string_view Text, int Merge) {
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  if (From == To && Text.empty()) return;
  if (From != To) Merge = TUndoStep::umNone;
  edit(From, To - From, Text, Merge);
}

void TTextView::undoStep() {
  if (!FUndo->canUndo()) return;
  TUndoStep& Step = FUndo->undo();
  try {
    // The undone text is kept for redo as it comes out of the store: a large paste taken back
    // costs the little text around it, not a copy of itself.
    TUnits Inserted;
    FReplaying = true;
    apply(Step.At, Step.InsertedLength, Inserted, Step.Removed);
    FReplaying = false;
    Step.Inserted = TKeptText(std::move(Inserted));
  } catch (...) {
    // Not undone after all: the step waits to be undone again.
    FReplaying = false;
    FUndo->redo();
    throw;
  }
  FCaret = Step.CaretBefore;
  FAnchor = Step.AnchorBefore;
  FPreferredCell = -1;
  Settle([&] {
    afterChange(Step.At, Step.InsertedLength, qint64(Step.Removed.size()));
    ensureCaretVisible();
    caretChanged();
  });
}

void TTextView::redoStep() {
  if (!FUndo->canRedo()) return;
  TUndoStep& Step = FUndo->redo();
  TUnits Inserted;
  try {
    Inserted = Step.Inserted.take();
    FReplaying = true;
    apply(Step.At, Step.Removed, Inserted.view());
    FReplaying = false;
  } catch (...) {
    // Not made again after all: the text waits for the next redo.
    FReplaying = false;
    if (!Inserted.empty()) Step.Inserted = TKeptText(std::move(Inserted));
    FUndo->undo();
    throw;
  }
  FCaret = FAnchor = Step.CaretAfter;
  FPreferredCell = -1;
  Settle([&] {
    afterChange(Step.At, qint64(Step.Removed.size()), qint64(Inserted.size()));
    ensureCaretVisible();
    caretChanged();
  });
}

bool TTextView::isLineChanged(qint64) const { return false; }
void TTextView::linesChanging(qint64, qint64) {}
void TTextView::linesChanged(qint64, qint64) {}
void TTextView::textReset() {}

qint64 TTextView::lineStart(qint64 Line) const { return FStore->lineStart(Line); }
qint64 TTextView::lineEnd(qint64 Line) const { return FStore->lineEnd(Line); }
qint64 TTextView::lineOf(qint64 Pos) const { return FStore->lineOf(Pos); }

// ---- Caret and selection --------------------------------------------------------------------

int TTextView::caretLine() const { return int(FStore->lineOf(FCaret)) + 1; }

int TTextView::caretCharIndex() const {
  return int(FCaret - FStore->lineStart(FStore->lineOf(FCaret))) + 1;
}

qint64 TTextView::boundary(qint64 Pos) const {
  // Never between a CR and its LF, nor inside a surrogate pair or a grapheme cluster.
  Pos = std::clamp<qint64>(Pos, 0, length());
  if (Pos > 0 && Pos < length()) {
    const char16_t C = FStore->at(Pos);
    const char16_t B = FStore->at(Pos - 1);
    if ((C == u'\n' && B == u'\r') || (IsLow(C) && IsHigh(B))) --Pos;
    // Between two units below U+0300 there is always a cluster edge.
    else if (C >= 0x300 || B >= 0x300) Pos = clusterEdge(Pos, 0);
  }
  return Pos;
}

qint64 TTextView::clusterEdge(qint64 Pos, int Step) const {
  // Cluster boundaries as Qt's text layout finds them, read from a window of the line around
  // Pos: clusters are short, and the window keeps this quick on a line of any length.
  constexpr qint64 Reach = 64;
  const qint64 Line = FStore->lineOf(Pos);
  const qint64 Start = FStore->lineStart(Line);
  const qint64 End = FStore->lineEnd(Line);
  if (Pos < Start || Pos > End) return Pos;
  qint64 From = std::max(Start, Pos - Reach);
  if (From > Start && IsLow(FStore->at(From)) && IsHigh(FStore->at(From - 1))) --From;
  const qint64 To = std::min(End, Pos + Reach);
  QTextLayout Window(text(From, To));
  const int At = int(Pos - From);
  int Edge = At;
  if (Step > 0) {
    Edge = Window.nextCursorPosition(At);
  } else if (Step < 0) {
    Edge = Window.previousCursorPosition(At);
  } else if (!Window.isValidCursorPosition(At)) {
    Edge = Window.previousCursorPosition(At);
  }
  return From + Edge;
}

qint64 TTextView::nextChar(qint64 Pos) const {
  if (Pos >= length()) return length();
  const char16_t C = FStore->at(Pos);
  if (Pos + 1 < length()) {
    const char16_t D = FStore->at(Pos + 1);
    if (C == u'\r' && D == u'\n') return Pos + 2;
    if (C < 0x300 && D < 0x300) return Pos + 1;
    const qint64 Next = clusterEdge(Pos, 1);
    if (Next > Pos) return Next;
    if (IsHigh(C) && IsLow(D)) return Pos + 2;
  }
  return Pos + 1;
}

qint64 TTextView::previousCodePoint(qint64 Pos) const {
  if (Pos <= 0) return 0;
  --Pos;
  if (Pos > 0) {
    const char16_t C = FStore->at(Pos);
    const char16_t B = FStore->at(Pos - 1);
    if ((C == u'\n' && B == u'\r') || (IsLow(C) && IsHigh(B))) --Pos;
  }
  return Pos;
}

qint64 TTextView::previousChar(qint64 Pos) const {
  if (Pos <= 0) return 0;
  const char16_t B = FStore->at(Pos - 1);
  if (B == u'\n' || B == u'\r' || (B < 0x80 && (Pos < 2 || FStore->at(Pos - 2) < 0x300))) return previousCodePoint(Pos);
  const qint64 Before = clusterEdge(Pos, -1);
  return Before < Pos ? Before : previousCodePoint(Pos);
}

qint64 TTextView::nextWord(qint64 Pos) const {
  const qint64 Line = FStore->lineOf(Pos);
  const qint64 End = FStore->lineEnd(Line);
  if (Pos >= End) return nextChar(Pos);
  const int Kind = UnitClass(FStore->at(Pos));
  while (Pos < End && UnitClass(FStore->at(Pos)) == Kind) ++Pos;
  while (Pos < End && UnitClass(FStore->at(Pos)) == 0) ++Pos;
  return boundary(Pos);
}

qint64 TTextView::previousWord(qint64 Pos) const {
  const qint64 Start = FStore->lineStart(FStore->lineOf(Pos));
  if (Pos <= Start) return previousChar(Pos);
  while (Pos > Start && UnitClass(FStore->at(Pos - 1)) == 0) --Pos;
  if (Pos > Start) {
    const int Kind = UnitClass(FStore->at(Pos - 1));
    while (Pos > Start && UnitClass(FStore->at(Pos - 1)) == Kind) --Pos;
  }
  return boundary(Pos);
}

std::pair<qint64, qint64> TTextView::wordAt(qint64 Pos) const {
  const qint64 Line = FStore->lineOf(Pos);
  const qint64 Start = FStore->lineStart(Line);
  const qint64 End = FStore->lineEnd(Line);
  if (Start == End) return {Pos, Pos};
  if (Pos >= End) Pos = End - 1;
  const int Kind = UnitClass(FStore->at(Pos));
  qint64 From = Pos, To = Pos;
  while (From > Start && UnitClass(FStore->at(From - 1)) == Kind) --From;
  while (To < End && UnitClass(FStore->at(To)) == Kind) ++To;
  return {boundary(From), boundary(To)};
}

qint64 TTextView::rowMove(qint64 Rows) const {
  const TCharPlace Here = FLayout->placeOf(FCaret);
  const qint64 Cell = FPreferredCell >= 0 ? FPreferredCell : Here.Cell;
  const qint64 Row = Here.Row + Rows;
  if (Row < 0) return 0;
  if (Row >= FLayout->rowCount()) return length();
  return FLayout->posAt(Row, double(Cell));
}

void TTextView::moveCaret(qint64 Pos, bool Extend, bool KeepCell) {
  // Never inside a fold: on past it in the direction of the move.
  Pos = boundary(FLayout->outside(boundary(Pos), Pos > FCaret));
  if (!KeepCell) FPreferredCell = -1;
  FUndo->cut();
  const bool Changed = Pos != FCaret || (!Extend && FAnchor != FCaret);
  FCaret = Pos;
  if (!Extend) FAnchor = Pos;
  ensureCaretVisible();
  if (Changed) caretChanged();
}

void TTextView::setSelection(qint64 Anchor, qint64 Caret) {
  FAnchor = boundary(Anchor);
  moveCaret(Caret, true);
  viewport()->update();
}

void TTextView::selectAll() {
  setSelection(0, length());
  setPrimarySelection();
}

QString TTextView::selectedText() const {
  return text(std::min(FCaret, FAnchor), std::max(FCaret, FAnchor));
}

void TTextView::copy() const {
  if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void TTextView::cut() {
  if (!hasSelection()) return;
  copy();
  replaceSelection({}, TUndoStep::umNone);
}

void TTextView::setPrimarySelection() const {
  QClipboard* Clipboard = QApplication::clipboard();
  if (!Clipboard->supportsSelection() || !hasSelection()) return;
  if (std::abs(FCaret - FAnchor) > PrimarySelectionLimit) return;
  Clipboard->setText(selectedText(), QClipboard::Selection);
}

void TTextView::caretChanged() {
  restartBlink();
  viewport()->update();
  FGutter->update();
  TextViewCaretMoved(this);
  Q_EMIT statusChange();
}

void TTextView::ensureCaretVisible() {
  const TCharPlace Place = FLayout->placeOf(FCaret);
  const qint64 Row = Place.Row;
  if (!FLayout->wraps()) {
    // Sideways, the view jumps a third of its width past the caret rather than a cell at a
    // time, so that typing on at the edge does not scroll on every key.
    const qint64 Cols = visibleColumns();
    qint64 Left = FLeftCell;
    if (Place.Cell < Left) {
      Left = std::max<qint64>(0, Place.Cell - Cols / 3);
    } else if (Place.Cell >= Left + Cols - 1) {
      Left = Place.Cell - Cols + 1 + Cols / 3;
    }
    if (Left != FLeftCell) {
      FLeftCell = Left;
      if (Row < FTopRow) FTopRow = Row;
      if (Row >= FTopRow + visibleRows()) FTopRow = Row - visibleRows() + 1;
      updateScrollBar();
      viewport()->update();
      FGutter->update();
      return;
    }
  }
  if (Row < FTopRow) {
    scrollToRow(Row);
  } else if (Row >= FTopRow + visibleRows()) {
    scrollToRow(Row - visibleRows() + 1);
  }
}

void TTextView::restartBlink() {
  FCaretShown = true;
  const int Flash = QApplication::cursorFlashTime();
  if (Flash > 0 && hasFocus()) {
    FBlink.start(Flash / 2, this);
  } else {
    FBlink.stop();
  }
}

// ---- Spot of an error -----------------------------------------------------------------------

void TTextView::markSpot(int Line, int Index) {
  clearSpotMark();
  const qint64 Lines = lineCount();
  if (Line >= Lines) {
    Line = int(Lines - 1);
    Index = INT_MAX;
  }
  if (Line < 0) Line = 0;
  qint64 Pos;
  if (Index < 0) {
    Pos = Line == 0 ? 0 : FStore->lineEnd(Line - 1);
  } else {
    Pos = boundary(std::min<qint64>(FStore->lineStart(Line) + Index, FStore->lineEnd(Line)));
  }
  // At a line break or the end of the text there is nothing to mark, so the character before
  // the spot is taken with it.
  const qint64 PosLine = FStore->lineOf(Pos);
  qint64 From = Pos;
  if (Pos >= FStore->lineEnd(PosLine) && Pos > FStore->lineStart(PosLine)) From = previousChar(Pos);
  const qint64 To = From == Pos ? nextChar(Pos) : Pos;
  if (To <= From) return;
  FSpotFrom = From;
  FSpotTo = To;
  // Into view, the caret left where it is.
  const qint64 Row = FLayout->placeOf(From).Row;
  if (Row < FTopRow || Row >= FTopRow + visibleRows()) scrollToRow(std::max<qint64>(0, Row - visibleRows() / 2));
  viewport()->update();
  FGutter->update();
}

void TTextView::clearSpotMark() {
  if (FSpotFrom == FSpotTo) return;
  FSpotFrom = FSpotTo = 0;
  viewport()->update();
  FGutter->update();
}


}  // namespace brakolin::editor

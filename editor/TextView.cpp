// The input editor of the window.
#include "editor/TextView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/detail/JsonColourer.h"
#include "editor/detail/RowLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

namespace {

// Lexing a paint may do before far stretches of a long line are left plain for the idle steps.
constexpr TPos PaintColourBudget = 1 << 20;
// Selections larger than this are not offered to X11's primary selection on every change.
constexpr TPos PrimarySelectionLimit = 1 << 22;

std::u16string_view View(QStringView S) {
  return {reinterpret_cast<const char16_t*>(S.utf16()), std::size_t(S.size())};
}

bool IsLow(char16_t C) { return C >= 0xDC00 && C < 0xE000; }
bool IsHigh(char16_t C) { return C >= 0xD800 && C < 0xDC00; }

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

}  // namespace

TTextView::TTextView(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FStore(std::make_unique<TTextStore>()),
      FWidths(std::make_unique<TCellWidths>(nullptr)),
      FLayout(std::make_unique<TRowLayout>(*FStore, *FWidths)),
      FColourer(std::make_unique<TJsonColourer>(*FStore)),
      FUndo(std::make_unique<TUndoStack>()) {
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
  InstallTextViewAccessible();
}

TTextView::~TTextView() = default;

void TTextView::updateFont() {
  const QFontMetricsF M(FFont);
  FCellWidth = std::max<qreal>(1, M.horizontalAdvance(QLatin1Char('M')));
  FRowHeight = std::max(1, int(std::ceil(M.lineSpacing())));
  FAscent = int(std::ceil(M.ascent()));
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
  const TPos Last = FStore->lineOf(At + Inserted);
  for (TPos Line = FStore->lineOf(At); Line <= Last; ++Line) {
    FWidest = std::max(FWidest, FStore->lineEnd(Line) - FStore->lineStart(Line));
  }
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
  const bool Busy = Text.size() > (1 << 22);
  if (Busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  const qint64 Old = length();
  if (HasLoneBreak(View(Text))) {
    FStore->assign(WithCrLf(View(Text)));
  } else {
    FStore->assign(View(Text));
  }
  afterReset(Old);
  if (Busy) QApplication::restoreOverrideCursor();
}

void TTextView::setWholeTextFrom(const std::function<void(const TTextSink&)>& Produce, qint64 SizeHint) {
  const qint64 Old = length();
  FStore->clear();
  FStore->reserve(SizeHint);
  // A CR ending a piece may be the first half of a CR LF pair that the next piece completes.
  bool PendingCr = false;
  std::u16string Mended;
  const TTextSink Sink = [&](std::u16string_view Piece) {
    if (Piece.empty()) return;
    if (PendingCr) {
      FStore->append(u"\r\n");
      if (Piece.front() == u'\n') Piece.remove_prefix(1);
      PendingCr = false;
    }
    if (!Piece.empty() && Piece.back() == u'\r') {
      PendingCr = true;
      Piece.remove_suffix(1);
    }
    if (HasLoneBreak(Piece)) {
      Mended = WithCrLf(Piece);
      FStore->append(Mended);
    } else {
      FStore->append(Piece);
    }
  };
  try {
    Produce(Sink);
  } catch (...) {
    FStore->clear();
    afterReset(Old);
    throw;
  }
  if (PendingCr) FStore->append(u"\r\n");
  afterReset(Old);
}

void TTextView::afterReset(qint64 Old) {
  FLayout->relayout();
  FColourer->reset();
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
  TextViewChanged(this, 0, Old, length());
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
  moveCaret(0, false);
}

void TTextView::pasteClipboard() {
  // Busy from the start: fetching a large text from another program takes longer than
  // inserting it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (Data && Data->hasText()) {
    insertText(Data->text());
    FUndo->cut();
  }
  QApplication::restoreOverrideCursor();
}

void TTextView::apply(qint64 At, const std::u16string& Removed, std::u16string_view Text) {
  const qint64 First = FStore->lineOf(At);
  const qint64 RemovedLines = qint64(std::count(Removed.begin(), Removed.end(), u'\n'));
  linesChanging(First, First + RemovedLines);
  if (!Removed.empty()) {
    FStore->erase(At, qint64(Removed.size()));
    FLayout->erased(At, Removed);
    FColourer->erased(At, Removed);
  }
  if (!Text.empty()) {
    FStore->insert(At, Text);
    FLayout->inserted(At, Text);
    FColourer->inserted(At, Text);
  }
  linesChanged(First, qint64(std::count(Text.begin(), Text.end(), u'\n')) - RemovedLines);
}

void TTextView::afterChange(qint64 At, qint64 Removed, qint64 Inserted) {
  clearSpotMark();
  measureWidest(At, Inserted);
  updateScrollBar();
  viewport()->update();
  FGutter->update();
  TextViewChanged(this, At, Removed, Inserted);
  Q_EMIT textChanged();
}

void TTextView::edit(qint64 At, qint64 Count, std::u16string_view Text, int Merge) {
  TUndoStep Step;
  Step.At = At;
  Step.Removed = FStore->text(At, Count);
  Step.InsertedLength = qint64(Text.size());
  Step.CaretBefore = FCaret;
  Step.AnchorBefore = FAnchor;
  Step.Merge = TUndoStep::TMerge(Merge);
  apply(At, Step.Removed, Text);
  FCaret = FAnchor = At + qint64(Text.size());
  Step.CaretAfter = FCaret;
  FUndo->push(std::move(Step));
  afterChange(At, Count, qint64(Text.size()));
  FPreferredCell = -1;
  ensureCaretVisible();
  caretChanged();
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
  std::u16string Inserted = FStore->text(Step.At, Step.InsertedLength);
  FReplaying = true;
  apply(Step.At, Inserted, Step.Removed);
  FReplaying = false;
  Step.Inserted = TKeptText(std::move(Inserted));
  afterChange(Step.At, Step.InsertedLength, qint64(Step.Removed.size()));
  FCaret = Step.CaretBefore;
  FAnchor = Step.AnchorBefore;
  FPreferredCell = -1;
  ensureCaretVisible();
  caretChanged();
}

void TTextView::redoStep() {
  if (!FUndo->canRedo()) return;
  TUndoStep& Step = FUndo->redo();
  const std::u16string Inserted = Step.Inserted.take();
  FReplaying = true;
  apply(Step.At, Step.Removed, Inserted);
  FReplaying = false;
  afterChange(Step.At, qint64(Step.Removed.size()), qint64(Inserted.size()));
  FCaret = FAnchor = Step.CaretAfter;
  FPreferredCell = -1;
  ensureCaretVisible();
  caretChanged();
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
  // Never between a CR and its LF, nor inside a surrogate pair.
  Pos = std::clamp<qint64>(Pos, 0, length());
  if (Pos > 0 && Pos < length()) {
    const char16_t C = FStore->at(Pos);
    const char16_t B = FStore->at(Pos - 1);
    if ((C == u'\n' && B == u'\r') || (IsLow(C) && IsHigh(B))) --Pos;
  }
  return Pos;
}

qint64 TTextView::nextChar(qint64 Pos) const {
  if (Pos >= length()) return length();
  const char16_t C = FStore->at(Pos);
  if (Pos + 1 < length()) {
    const char16_t D = FStore->at(Pos + 1);
    if ((C == u'\r' && D == u'\n') || (IsHigh(C) && IsLow(D))) return Pos + 2;
  }
  return Pos + 1;
}

qint64 TTextView::previousChar(qint64 Pos) const {
  if (Pos <= 0) return 0;
  return boundary(Pos - 1);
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
  Pos = boundary(Pos);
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

void TTextView::selectAll() { setSelection(0, length()); }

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

// ---- Keys and mouse -------------------------------------------------------------------------

bool TTextView::event(QEvent* Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    // Editing keys are the editor's own while it has the focus, even where the window binds them.
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Cut) ||
        Key->matches(QKeySequence::Paste) || Key->matches(QKeySequence::Undo) ||
        Key->matches(QKeySequence::Redo) || Key->matches(QKeySequence::SelectAll) ||
        (Key->modifiers() == Qt::ControlModifier && Key->key() == Qt::Key_Y)) {
      Event->accept();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress) {
    // Tab types a tab here instead of moving the focus on.
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_Tab && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(Key);
      return true;
    }
  }
  return QAbstractScrollArea::event(Event);
}

void TTextView::keyPressEvent(QKeyEvent* Event) {
  using K = QKeySequence;
  const auto Is = [Event](K::StandardKey S) { return Event->matches(S); };
  const qint64 Page = std::max(1, visibleRows() - 1);
  Event->accept();

  if (Is(K::Undo)) return undoStep();
  if (Is(K::Redo) || (Event->modifiers() == Qt::ControlModifier && Event->key() == Qt::Key_Y)) return redoStep();
  if (Is(K::Copy)) return copy();
  if (Is(K::Cut)) return cut();
  if (Is(K::Paste)) return pasteClipboard();
  if (Is(K::SelectAll)) return selectAll();

  struct TMove {
    K::StandardKey Move, Select;
  };
  const qint64 Line = FStore->lineOf(FCaret);
  const auto Home = [this, Line] {
    // The first non-blank of the line, or the line start when already there.
    const qint64 Start = FStore->lineStart(Line);
    qint64 P = Start;
    const qint64 End = FStore->lineEnd(Line);
    while (P < End && (FStore->at(P) == u' ' || FStore->at(P) == u'\t')) ++P;
    return FCaret == P ? Start : P;
  };
  const std::pair<TMove, std::function<qint64()>> Moves[] = {
      {{K::MoveToNextChar, K::SelectNextChar}, [&] { return hasSelection() && !Event->modifiers() ? std::max(FCaret, FAnchor) : nextChar(FCaret); }},
      {{K::MoveToPreviousChar, K::SelectPreviousChar}, [&] { return hasSelection() && !Event->modifiers() ? std::min(FCaret, FAnchor) : previousChar(FCaret); }},
      {{K::MoveToNextWord, K::SelectNextWord}, [&] { return nextWord(FCaret); }},
      {{K::MoveToPreviousWord, K::SelectPreviousWord}, [&] { return previousWord(FCaret); }},
      {{K::MoveToStartOfLine, K::SelectStartOfLine}, Home},
      {{K::MoveToStartOfBlock, K::SelectStartOfBlock}, Home},
      {{K::MoveToEndOfLine, K::SelectEndOfLine}, [&] { return FStore->lineEnd(Line); }},
      {{K::MoveToEndOfBlock, K::SelectEndOfBlock}, [&] { return FStore->lineEnd(Line); }},
      {{K::MoveToStartOfDocument, K::SelectStartOfDocument}, [] { return qint64(0); }},
      {{K::MoveToEndOfDocument, K::SelectEndOfDocument}, [this] { return length(); }},
  };
  for (const auto& [Keys, Target] : Moves) {
    if (Is(Keys.Move) || Is(Keys.Select)) return moveCaret(Target(), Is(Keys.Select));
  }
  const std::pair<TMove, qint64> RowMoves[] = {
      {{K::MoveToNextLine, K::SelectNextLine}, 1},
      {{K::MoveToPreviousLine, K::SelectPreviousLine}, -1},
      {{K::MoveToNextPage, K::SelectNextPage}, Page},
      {{K::MoveToPreviousPage, K::SelectPreviousPage}, -Page},
  };
  for (const auto& [Keys, Rows] : RowMoves) {
    if (Is(Keys.Move) || Is(Keys.Select)) {
      if (FPreferredCell < 0) FPreferredCell = FLayout->placeOf(FCaret).Cell;
      const qint64 Target = rowMove(Rows);
      if (std::abs(Rows) > 1) scrollToRow(std::max<qint64>(0, FTopRow + Rows));
      return moveCaret(Target, Is(Keys.Select), true);
    }
  }
  if (Is(K::DeleteStartOfWord)) return deleteBackward(true);
  if (Is(K::DeleteEndOfWord)) return deleteForward(true);
  if (Event->key() == Qt::Key_Backspace && !(Event->modifiers() & ~Qt::ShiftModifier)) return deleteBackward(false);
  if (Is(K::Delete)) return deleteForward(false);
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
      Event->ignore();
      return;
    }
    return replaceSelection(u"\r\n", TUndoStep::umNone);
  }
  if (Event->key() == Qt::Key_Tab && !(Event->modifiers() & ~Qt::ShiftModifier)) {
    return replaceSelection(u"\t", TUndoStep::umTyping);
  }
  const QString Typed = Event->text();
  const bool Command = (Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       !(Event->modifiers() & Qt::AltModifier);  // Ctrl+Alt is AltGr on some layouts
  if (!Typed.isEmpty() && !Command && Typed.at(0).unicode() >= 32 && Typed.at(0) != QChar(0x7F)) {
    return replaceSelection(View(Typed), TUndoStep::umTyping);
  }
  Event->ignore();
  QAbstractScrollArea::keyPressEvent(Event);
}

void TTextView::deleteBackward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  const qint64 From = Word ? previousWord(FCaret) : previousChar(FCaret);
  if (From == FCaret) return;
  FAnchor = From;
  edit(From, FCaret - From, {}, TUndoStep::umBackspace);
}

void TTextView::deleteForward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  const qint64 To = Word ? nextWord(FCaret) : nextChar(FCaret);
  if (To == FCaret) return;
  edit(FCaret, To - FCaret, {}, TUndoStep::umDelete);
}

qint64 TTextView::hit(const QPoint& Point) const {
  const qint64 Row = FTopRow + std::max(0, Point.y()) / FRowHeight;
  const qreal Cell = std::max<qreal>(0, (Point.x() - FPad) / FCellWidth + qreal(FLeftCell));
  if (Point.y() < 0) return FLayout->posAt(std::max<qint64>(0, FTopRow - 1), Cell);
  if (Row >= FLayout->rowCount()) return length();
  return FLayout->posAt(Row, Cell);
}

void TTextView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    moveCaret(hit(Event->position().toPoint()), Event->modifiers() & Qt::ShiftModifier);
    FDragging = true;
    viewport()->update();
  } else if (Event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    moveCaret(hit(Event->position().toPoint()), false);
    const QString Text = QApplication::clipboard()->text(QClipboard::Selection);
    if (!Text.isEmpty()) insertText(Text);
  }
}

void TTextView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging || !(Event->buttons() & Qt::LeftButton)) return;
  FDragPoint = Event->position().toPoint();
  moveCaret(hit(FDragPoint), true);
  if (FDragPoint.y() < 0 || FDragPoint.y() >= viewport()->height()) {
    if (!FAutoScroll.isActive()) FAutoScroll.start(50, this);
  } else {
    FAutoScroll.stop();
  }
}

void TTextView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    FDragging = false;
    FAutoScroll.stop();
    setPrimarySelection();
  }
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const auto [From, To] = wordAt(hit(Event->position().toPoint()));
  setSelection(From, To);
  setPrimarySelection();
}

void TTextView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* Menu = createContextMenu(this);
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  Menu->popup(Event->globalPos());
}

QMenu* TTextView::createContextMenu(QWidget* Parent) {
  auto* Menu = new QMenu(Parent);
  const auto Add = [Menu](const QString& Text, QKeySequence::StandardKey Key, bool Enabled, auto&& Fn) {
    QAction* A = Menu->addAction(Text, Fn);
    A->setShortcut(Key);
    A->setEnabled(Enabled);
    return A;
  };
  const bool Clipboard = QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
  Add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), [this] { undoStep(); });
  Add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), [this] { redoStep(); });
  Menu->addSeparator();
  Add(tr("Cu&t"), QKeySequence::Cut, hasSelection(), [this] { cut(); });
  Add(tr("&Copy"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
  Add(tr("&Paste"), QKeySequence::Paste, Clipboard, [this] { pasteClipboard(); });
  Add(tr("Delete"), QKeySequence::Delete, hasSelection(), [this] { replaceSelection({}, TUndoStep::umNone); });
  Menu->addSeparator();
  Add(tr("Select All"), QKeySequence::SelectAll, length() > 0, [this] { selectAll(); });
  return Menu;
}

void TTextView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  restartBlink();
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  FBlink.stop();
  FCaretShown = false;
  viewport()->update();
}

void TTextView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == FBlink.timerId()) {
    FCaretShown = !FCaretShown;
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
  } else if (Event->timerId() == FAutoScroll.timerId()) {
    const qint64 Step = FDragPoint.y() < 0 ? -1 : 1;
    scrollToRow(std::max<qint64>(0, FTopRow + Step));
    moveCaret(hit(FDragPoint), true);
  } else if (Event->timerId() == FIdleColour.timerId()) {
    // A far stretch of a long line on screen gets its colours a step at a time; the next paint
    // asks again for any other.
    if (FColourPending < 0 || FColourPending > length() ||
        FColourer->prepare(FColourPending, PaintColourBudget)) {
      FIdleColour.stop();
      FColourPending = -1;
      viewport()->update();
    }
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}

void TTextView::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasText()) Event->acceptProposedAction();
}

void TTextView::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->mimeData()->hasText()) Event->acceptProposedAction();
}

void TTextView::dropEvent(QDropEvent* Event) {
  // Dropped text goes in where it was let go, as one change.
  if (!Event->mimeData()->hasText()) return;
  const qint64 At = hit(Event->position().toPoint());
  FAnchor = FCaret = At;
  FUndo->cut();
  insertText(Event->mimeData()->text());
  FUndo->cut();
  Event->acceptProposedAction();
  setFocus(Qt::MouseFocusReason);
}

// ---- Input methods --------------------------------------------------------------------------

void TTextView::inputMethodEvent(QInputMethodEvent* Event) {
  if (Event->replacementLength() > 0) {
    // The method takes back units around the caret (compose keys, corrections).
    const qint64 From = boundary(FCaret + Event->replacementStart());
    const qint64 To = boundary(std::min(length(), From + Event->replacementLength()));
    FAnchor = From;
    FCaret = To;
  }
  if (!Event->commitString().isEmpty() || Event->replacementLength() > 0) {
    replaceSelection(WithCrLf(View(Event->commitString())), TUndoStep::umTyping);
  }
  FPreedit = Event->preeditString();
  viewport()->update();
  Event->accept();
}

QVariant TTextView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // The text around the caret is the caret's line, cut to a window around it.
  const qint64 Line = FStore->lineOf(FCaret);
  const qint64 From = std::max(FStore->lineStart(Line), boundary(FCaret - 1000));
  const qint64 To = std::min(FStore->lineEnd(Line), boundary(FCaret + 1000));
  switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImFont: return FFont;
    case Qt::ImCursorPosition: return int(FCaret - From);
    case Qt::ImAnchorPosition: return int(std::clamp(FAnchor, From, To) - From);
    case Qt::ImSurroundingText: return text(From, To);
    case Qt::ImCurrentSelection: return std::abs(FCaret - FAnchor) <= PrimarySelectionLimit ? selectedText() : QString();
    case Qt::ImAbsolutePosition: return FCaret;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(Query);
  }
}

// ---- Painting -------------------------------------------------------------------------------

QRect TTextView::cellRect(qint64 Pos) const {
  const TCharPlace P = FLayout->placeOf(Pos);
  return QRect(int(FPad + (P.Cell - FLeftCell) * FCellWidth), int((P.Row - FTopRow) * FRowHeight),
               int(std::ceil(std::max<qint64>(1, P.Width) * FCellWidth)), FRowHeight);
}

QRect TTextView::caretRect() const {
  const TCharPlace P = FLayout->placeOf(FCaret);
  const qreal PreeditCells = FPreedit.size();
  const int X = int(FPad + (qreal(P.Cell - FLeftCell) + PreeditCells) * FCellWidth);
  const int Y = int((P.Row - FTopRow) * FRowHeight);
  return QRect(X, Y, 2, FRowHeight);
}

void TTextView::paintEvent(QPaintEvent* Event) {
  QPainter P(viewport());
  P.fillRect(Event->rect(), FColours.Paper);
  P.setFont(FFont);
  const qint64 Rows = FLayout->rowCount();
  const int Shown = viewport()->height() / FRowHeight + 1;
  for (int I = 0; I < Shown && FTopRow + I < Rows; ++I) {
    const int Y = I * FRowHeight;
    if (Y + FRowHeight < Event->rect().top() || Y > Event->rect().bottom()) continue;
    paintRow(P, FTopRow + I, Y, Event->rect());
  }
  // The caret, and what an input method is composing in front of it.
  const QRect Caret = caretRect();
  if (!FPreedit.isEmpty()) {
    const QRect Box(int(Caret.x() - FPreedit.size() * FCellWidth), Caret.y(), int(FPreedit.size() * FCellWidth), FRowHeight);
    P.fillRect(Box, FColours.Paper);
    P.setPen(FColours.Text);
    P.drawText(QPointF(Box.x(), Box.y() + FAscent), FPreedit);
    P.drawLine(Box.bottomLeft(), Box.bottomRight());
  }
  if (hasFocus() && FCaretShown) P.fillRect(Caret, FColours.Caret);
}

void TTextView::paintRow(QPainter& P, qint64 Row, int Y, const QRect&) {
  struct TChar {
    qint64 Pos;
    int Units;
    TCharPlace Place;
  };
  std::vector<TChar> Chars;
  // The characters in view: unwrapped, a long line is walked only across the view's width.
  const qint64 LastCell = FLeftCell + visibleColumns() + 1;
  FLayout->forEachCharFrom(Row, FLeftCell, [&Chars, LastCell](TPos Pos, int Units, const TCharPlace& Place) {
    if (Place.Cell > LastCell) return false;
    Chars.push_back({Pos, Units, Place});
    return true;
  });
  const qint64 SelFrom = std::min(FCaret, FAnchor);
  const qint64 SelTo = std::max(FCaret, FAnchor);
  const qint64 Line = FLayout->lineOfRow(Row);
  const qint64 LineEnd = FStore->lineEnd(Line);
  const auto CellX = [this](qint64 Cell) { return FPad + qreal(Cell - FLeftCell) * FCellWidth; };

  // The selection, with one cell for a selected line break at the end of the line's last row.
  if (SelFrom != SelTo) {
    for (const TChar& C : Chars) {
      if (C.Pos >= SelFrom && C.Pos < SelTo) {
        P.fillRect(QRectF(CellX(C.Place.Cell), Y, C.Place.Width * FCellWidth, FRowHeight), FColours.Selection);
      }
    }
    const bool LastRow = Row + 1 == FLayout->firstRow(Line) + FLayout->rowsOfLine(Line);
    if (LastRow && LineEnd >= SelFrom && LineEnd < SelTo) {
      const bool Whole = Chars.empty() ? FLeftCell == 0 : Chars.back().Pos + Chars.back().Units == LineEnd;
      const qint64 Cell = Whole ? (Chars.empty() ? 0 : Chars.back().Place.Cell + Chars.back().Place.Width)
                                : FLayout->placeOf(LineEnd).Cell;
      P.fillRect(QRectF(CellX(Cell), Y, FCellWidth, FRowHeight), FColours.Selection);
    }
  }
  if (Chars.empty()) return;

  const qint64 From = Chars.front().Pos;
  const qint64 To = Chars.back().Pos + Chars.back().Units;
  std::vector<std::uint8_t> Styles(std::size_t(To - From));
  if (!FColourer->styles(From, To, Styles.data(), PaintColourBudget) && !FIdleColour.isActive()) {
    FColourPending = From;
    FIdleColour.start(0, this);
  }
  const QString Text = text(From, To);
  // Styles with a background of their own (an unclosed string) have it under their cells.
  for (const TChar& C : Chars) {
    const QColor& Paper = FColours.StylePapers[Styles[std::size_t(C.Pos - From)] & 15];
    const bool Selected = C.Pos >= SelFrom && C.Pos < SelTo;
    if (Paper.isValid() && !Selected) P.fillRect(QRectF(CellX(C.Place.Cell), Y, C.Place.Width * FCellWidth, FRowHeight), Paper);
  }

  // Runs of ASCII of one style are drawn at once; other characters one by one at their cells,
  // so that fallback fonts of other widths cannot shift what follows.
  std::size_t I = 0;
  while (I < Chars.size()) {
    const TChar& C = Chars[I];
    const qint64 Off = C.Pos - From;
    const std::uint8_t Style = Styles[std::size_t(Off)];
    const bool Selected = C.Pos >= SelFrom && C.Pos < SelTo;
    P.setPen(Selected ? FColours.SelectedText : FColours.Styles[Style & 15]);
    const char16_t U = Text.at(qsizetype(Off)).unicode();
    if (U >= 0x21 && U < 0x7F) {
      std::size_t J = I + 1;
      while (J < Chars.size()) {
        const qint64 O = Chars[J].Pos - From;
        const char16_t V = Text.at(qsizetype(O)).unicode();
        const bool S = Chars[J].Pos >= SelFrom && Chars[J].Pos < SelTo;
        if (V < 0x20 || V >= 0x7F || Styles[std::size_t(O)] != Style || S != Selected) break;
        ++J;
      }
      const qint64 Last = Chars[J - 1].Pos - From;
      P.drawText(QPointF(CellX(C.Place.Cell), Y + FAscent), Text.mid(qsizetype(Off), qsizetype(Last - Off + 1)));
      I = J;
      continue;
    }
    if (U == u' ' || U == u'\t') {
      ++I;
      continue;
    }
    QString Shown = Text.mid(qsizetype(Off), C.Units);
    if (U < 0x20 || U == 0x7F) {
      // Control characters as their pictures, dimmed.
      Shown = QChar(U == 0x7F ? 0x2421 : 0x2400 + U);
      P.setPen(FColours.GutterText);
    } else if ((IsHigh(U) || IsLow(U)) && C.Units == 1) {
      Shown = QChar(0xFFFD);
    }
    P.drawText(QPointF(CellX(C.Place.Cell), Y + FAscent), Shown);
    ++I;
  }

  // The spot of an error: a box around each character and a thick line under it.
  if (FSpotFrom < FSpotTo && FSpotFrom < To && FSpotTo > From) {
    for (const TChar& C : Chars) {
      if (C.Pos < FSpotFrom || C.Pos >= FSpotTo) continue;
      const QRectF Box(CellX(C.Place.Cell), Y, std::max<qint64>(1, C.Place.Width) * FCellWidth, FRowHeight);
      P.setPen(QPen(FColours.Spot, 2));
      P.setBrush(Qt::NoBrush);
      P.drawRect(Box.adjusted(1, 1, -1, -1));
    }
  }
}

}  // namespace brakolin::editor

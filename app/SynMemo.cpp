// The JSON text editors of the window.
#include "app/SynMemo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QApplication>

#include <algorithm>
#include <string_view>

#include "app/Drops.h"
#include "editor/detail/JsonColourer.h"

namespace brakolin {

namespace {

// Lines longer than this are read for their hash only when first edited (to keep the base
// line's) and when undo or redo changes them, not on every keystroke: that would cost as much
// as the line per key.
constexpr qint64 HashedLineLimit = 1 << 16;

constexpr std::pair<editor::TJsonStyle, TToken> StyleTokens[] = {
    {editor::jsDefault, TToken::Plain},
    {editor::jsNumber, TToken::Number},
    {editor::jsString, TToken::String},
    {editor::jsUnclosedString, TToken::UnclosedString},
    {editor::jsProperty, TToken::MemberName},
    {editor::jsEscapeSequence, TToken::Escape},
    {editor::jsOperator, TToken::Operator},
    {editor::jsKeyword, TToken::Keyword},
    {editor::jsError, TToken::Error},
};

}  // namespace

TSynMemo::TSynMemo(QWidget* Parent) : editor::TTextView(Parent) {
  applyTheme();
  FChanges.reset(1);
}

void TSynMemo::setHighlighter(const TSynJSONSyn* Highlighter) {
  FHighlighter = Highlighter;
  applyTheme();
}

void TSynMemo::applyTheme() {
  FTheme = FHighlighter ? FHighlighter->theme(palette()) : ThemeFor(palette());
  TColours C = colours();
  C.Paper = FTheme.Paper;
  C.Text = FTheme.Text;
  C.Caret = FTheme.Text;
  C.Selection = FTheme.Selection;
  C.SelectedText = FTheme.SelectedText;
  C.GutterPaper = FTheme.Gutter;
  C.GutterText = FTheme.GutterText;
  C.ChangeMark = FTheme.Modified;
  C.Spot = FTheme.Spot;
  C.Styles.fill(FTheme.Text);
  C.StylePapers.fill(QColor());
  for (const auto& [Style, Token] : StyleTokens) {
    C.Styles[Style] = FTheme.token(Token);
    if (FTheme.paper(Token) != FTheme.Paper) C.StylePapers[Style] = FTheme.paper(Token);
  }
  setColours(C);
}

void TSynMemo::changeEvent(QEvent* Event) {
  editor::TTextView::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange) applyTheme();
}

// ---- Modified lines -------------------------------------------------------------------------

uint64_t TSynMemo::lineHash(int Line, bool Cheap) const {
  const qint64 From = lineStart(Line);
  const qint64 To = lineEnd(Line);
  if (Cheap && To - From > HashedLineLimit) return ++FLongLineSerial * 0x9E3779B97F4A7C15ULL;
  return textHash(From, To);
}

void TSynMemo::linesChanging(qint64 First, qint64 Last) {
  // A base line is hashed once, when first touched, whatever its length.
  FChanges.beforeEdit(int(First), int(Last), [this](int Line) { return lineHash(Line, false); });
}

void TSynMemo::linesChanged(qint64 Line, qint64 LinesAdded) {
  if (length() == 0) {
    // Nothing left to mark: the record of the old lines (megabytes, after a large paste taken
    // back) goes.
    FChanges.reset(1);
    return;
  }
  // Typing seldom brings a long line back to its base text; undo and redo do, and are rare.
  const bool Cheap = !replayingHistory();
  FChanges.afterEdit(int(Line), int(LinesAdded), [this, Cheap](int L) { return lineHash(L, Cheap); }, FRestored);
}

void TSynMemo::textReset() { FChanges.reset(int(lineCount())); }

void TSynMemo::setUnmodified() {
  FChanges.reset(int(lineCount()));
  viewport()->update();
}

bool TSynMemo::isLineChanged(qint64 Line) const {
  // An empty editor shows no marks, whatever it held before.
  return length() > 0 && FChanges.isModified(int(Line));
}

QList<int> TSynMemo::modifiedLines() const {
  QList<int> Lines;
  for (qint64 Line = 0; Line < lineCount(); ++Line) {
    if (isLineChanged(Line)) Lines << int(Line);
  }
  return Lines;
}

// ---- The spot of an error -------------------------------------------------------------------

int TSynMemo::spotLine() const {
  const auto [From, To] = spotRange();
  return To > From ? int(lineOf(From)) : -1;
}

QRect TSynMemo::spotRect() const {
  const auto [From, To] = spotRange();
  if (To <= From) return {};
  return cellRect(From);
}

// ---- Dropped files --------------------------------------------------------------------------

void TSynMemo::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  editor::TTextView::dragEnterEvent(Event);
}

void TSynMemo::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  editor::TTextView::dragMoveEvent(Event);
}

void TSynMemo::dropEvent(QDropEvent* Event) {
  // A file is opened rather than its name or address inserted as text.
  const QString Path = DraggedFile(Event->mimeData());
  if (Path.isEmpty()) {
    editor::TTextView::dropEvent(Event);
    return;
  }
  Event->acceptProposedAction();
  Q_EMIT fileDropped(Path);
}

}  // namespace brakolin

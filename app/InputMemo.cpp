// The input editor of the window.
#include "app/InputMemo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>

#include <algorithm>
#include <string_view>

#include "app/Drops.h"
#include "editor/detail/JsonColourer.h"

namespace brakolin {

namespace {

// Lines longer than this are not hashed on every edit (that would cost as much as the line per
// keystroke); once edited they count as modified until the text is set again.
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

TInputMemo::TInputMemo(QWidget* Parent) : editor::TTextView(Parent) {
  applyTheme();
  FChanges.reset(1);
}

void TInputMemo::applyTheme() {
  FTheme = ThemeFor(palette());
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

void TInputMemo::changeEvent(QEvent* Event) {
  editor::TTextView::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange) applyTheme();
}

// ---- Modified lines -------------------------------------------------------------------------

uint64_t TInputMemo::lineHash(int Line) const {
  const qint64 From = lineStart(Line);
  const qint64 To = lineEnd(Line);
  if (To - From > HashedLineLimit) return ++FLongLineSerial * 0x9E3779B97F4A7C15ULL;
  return textHash(From, To);
}

void TInputMemo::pasteClipboard(bool Fresh) {
  FTracking = !Fresh;
  editor::TTextView::pasteClipboard();
  FTracking = true;
  if (Fresh) setUnmodified();
}

void TInputMemo::linesChanging(qint64 First, qint64 Last) {
  if (!FTracking) return;
  FChanges.beforeEdit(int(First), int(Last), [this](int Line) { return lineHash(Line); });
}

void TInputMemo::linesChanged(qint64 Line, qint64 LinesAdded) {
  if (!FTracking) return;
  if (length() == 0) {
    // Nothing left to mark: the record of the old lines (megabytes, after a large paste taken
    // back) goes.
    FChanges.reset(1);
    return;
  }
  FChanges.afterEdit(int(Line), int(LinesAdded), [this](int L) { return lineHash(L); }, FRestored);
}

void TInputMemo::textReset() { FChanges.reset(int(lineCount())); }

void TInputMemo::setUnmodified() {
  FChanges.reset(int(lineCount()));
  viewport()->update();
}

bool TInputMemo::isLineChanged(qint64 Line) const {
  // An empty editor shows no marks, whatever it held before.
  return length() > 0 && FChanges.isModified(int(Line));
}

QList<int> TInputMemo::modifiedLines() const {
  QList<int> Lines;
  for (qint64 Line = 0; Line < lineCount(); ++Line) {
    if (isLineChanged(Line)) Lines << int(Line);
  }
  return Lines;
}

// ---- The spot of an error -------------------------------------------------------------------

int TInputMemo::spotLine() const {
  const auto [From, To] = spotRange();
  return To > From ? int(lineOf(From)) : -1;
}

QRect TInputMemo::spotRect() const {
  const auto [From, To] = spotRange();
  if (To <= From) return {};
  return cellRect(From);
}

// ---- Dropped files --------------------------------------------------------------------------

void TInputMemo::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  editor::TTextView::dragEnterEvent(Event);
}

void TInputMemo::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  editor::TTextView::dragMoveEvent(Event);
}

void TInputMemo::dropEvent(QDropEvent* Event) {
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

// The JSON text editor of the window: a thin layer over QsciScintilla giving whole-text access
// in UTF-16 with CR LF line breaks, which is what the form's commands work with.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringView>

#include <string>
#include <utility>
#include <vector>

#include "app/LineChanges.h"
#include "app/Theme.h"

class QsciLexerJSON;

namespace brakolin {

// A text editor with line numbers and JSON highlighting; positions it reports count UTF-16 units.
class TSynMemo : public QsciScintilla {
  Q_OBJECT

 public:
  // The indicator that marks the spot of a reading error.
  static constexpr int SpotIndicator = INDIC_CONTAINER;
  // The gutter marks: the line of a reading error, and a line modified since the text was set.
  static constexpr int SpotMarker = 20;
  static constexpr int ModifiedMarker = 21;

  // Entries of the editor's cache of measured text runs.
  static constexpr long PositionCacheSize = 1000000;

  // An editor that does not wrap long lines (the output).
  explicit TSynMemo(QWidget* Parent = nullptr);

  // The highlighter of this editor.
  QsciLexerJSON* highlighter() const { return FLexer; }

  // The whole text, lines joined by CR LF, no break after the last line; NULs included.
  QString wholeText() const;
  // The whole text as wholeText() gives it, decoded straight into a UTF-16 string.
  std::u16string wholeText16() const;
  // Replaces the whole text as a fresh one: line breaks become CR LF, undo history is emptied,
  // the caret goes to the start, no line counts as modified.
  void setWholeText(QStringView Text);
  // Replaces the whole text as one change that undo takes back; line breaks become CR LF, the
  // caret goes to the start and no line counts as modified.
  void replaceWholeText(QStringView Text);
  // Counts the current text as unmodified: the marks of modified lines start afresh from it.
  void setUnmodified();
  // The 0-based lines that carry the mark of a modified line.
  QList<int> modifiedLines() const;
  // Empties the editor together with its undo history and marks.
  void clearAll();
  // Adds Line as a new last line.
  void appendLine(QStringView Line);
  // Inserts the clipboard's text at the caret as one undoable change; with Fresh, the text then
  // counts as unmodified, as a text set anew does.
  void pasteClipboard(bool Fresh = false);
  // Takes back the last undoable change, if any.
  void undoStep();

  // The caret's line of text (not display row), 1-based.
  int caretLine() const;
  // UTF-16 units of the caret's line before the caret, plus one.
  int caretCharIndex() const;

  // True when the text holds a character above code 32.
  bool hasContent() const;

  // Marks a character or two at Index (UTF-16 units, -1 = the line break ending the line
  // before) of the 0-based Line, clamped to the text, with a box and a gutter mark on its line,
  // and scrolls the spot into view; the caret, the selection and the text stay as they are.
  void markSpot(int Line, int Index);
  // Removes the spot mark.
  void clearSpotMark();
  // The marked range as byte positions [first, second), or an empty range.
  std::pair<long, long> spotRange() const;
  // The 0-based line with the gutter mark of the spot, or -1.
  int spotLine() const;
  // Where the first marked character is drawn, in viewport coordinates; empty without a mark.
  QRect spotRect() const;

  // The colours in use, which follow the palette.
  const TTheme& theme() const { return FTheme; }
  // The colour a token of Kind is drawn in, and its background, as the highlighter has them.
  QColor tokenColour(TToken Kind) const;
  QColor tokenPaper(TToken Kind) const;

 protected:
  QByteArray fromMimeData(const QMimeData* Source, bool& Rectangular) const override;
  void changeEvent(QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 Q_SIGNALS:
  // The caret, the selection or the text changed.
  void statusChange();
  // A file was dropped on the editor; its text is for the receiver to read.
  void fileDropped(const QString& Path);

 private:
  void onModified(int Position, int ModificationType, int Length, int LinesAdded);
  void applyTheme();
  void revealSpot(long From);
  // Where the text area starts, right of the gutter, in viewport coordinates.
  int textLeft() const;
  void showModified(int Line, bool Modified);
  uint64_t lineHash(int Line) const;
  void fitLineNumbers();
  void insertUtf16(QStringView Text);

  QsciLexerJSON* FLexer = nullptr;
  int FNumberDigits = 0;   // digits the line-number margin is sized for
  bool FSpotShown = false; // a reading error is marked
  bool FTracking = true;   // edits count towards the marks of modified lines
  TLineChanges FChanges;
  std::vector<int> FRestored;  // scratch: lines an edit made unmodified again
  mutable std::string FLineBytes;  // scratch: a line's text, to hash it
  TTheme FTheme;
  // Last counted caret place: the count can go on from there instead of the line start,
  // which keeps the readout cheap on very long lines.
  mutable long FAnchorPos = -1;
  mutable long FAnchorLine = -1;
  mutable long FAnchorUnits = 0;
};

}  // namespace brakolin

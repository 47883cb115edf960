// The JSON text editor of the window: a thin layer over QsciScintilla giving whole-text access
// in UTF-16 with CR LF line breaks, which is what the form's commands work with.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>
#include <QStringView>

#include <string>
#include <utility>

class QsciLexerJSON;

namespace brakolin {

// A text editor with line numbers and JSON highlighting; positions it reports count UTF-16 units.
class TSynMemo : public QsciScintilla {
  Q_OBJECT

 public:
  // The indicator that marks the spot of a reading error.
  static constexpr int SpotIndicator = INDIC_CONTAINER;

  // Texts longer than this (in bytes of UTF-8) are shown unwrapped: wrapping lays out every
  // line up to the caret, which takes many seconds for tens of megabytes.
  static constexpr long WrapLimit = 1L << 20;

  // Entries of the editor's cache of measured text runs.
  static constexpr long PositionCacheSize = 1000000;

  // An editor; WordWrap wraps long lines on the display while the text is below WrapLimit.
  explicit TSynMemo(bool WordWrap, QWidget* Parent = nullptr);

  // The highlighter of this editor.
  QsciLexerJSON* highlighter() const { return FLexer; }

  // The whole text, lines joined by CR LF, no break after the last line; NULs included.
  QString wholeText() const;
  // The whole text as wholeText() gives it, decoded straight into a UTF-16 string.
  std::u16string wholeText16() const;
  // Replaces the whole text as a fresh one: line breaks become CR LF, undo history is emptied,
  // the caret goes to the start.
  void setWholeText(QStringView Text);
  // Replaces the whole text as one change that undo takes back; line breaks become CR LF and the
  // caret goes to the start.
  void replaceWholeText(QStringView Text);
  // Empties the editor together with its undo history and marks.
  void clearAll();
  // Adds Line as a new last line.
  void appendLine(QStringView Line);
  // Inserts the clipboard's text at the caret as one undoable change.
  void pasteClipboard();
  // Takes back the last undoable change, if any.
  void undoStep();

  // The caret's line of text (not display row), 1-based.
  int caretLine() const;
  // UTF-16 units of the caret's line before the caret, plus one.
  int caretCharIndex() const;

  // True when the text holds a character above code 32.
  bool hasContent() const;

  // Marks a character or two at Index (UTF-16 units, -1 = the line break ending the line
  // before) of the 0-based Line, clamped to the text.
  void markSpot(int Line, int Index);
  // Removes the spot mark.
  void clearSpotMark();
  // The marked range as byte positions [first, second), or an empty range.
  std::pair<long, long> spotRange() const;

 protected:
  QByteArray fromMimeData(const QMimeData* Source, bool& Rectangular) const override;

 Q_SIGNALS:
  // The caret, the selection or the text changed.
  void statusChange();

 private:
  void onModified(int Position, int ModificationType, int Length, int LinesAdded);
  void fitLineNumbers();
  void fitWrap(long Length);
  void insertUtf16(QStringView Text);

  QsciLexerJSON* FLexer = nullptr;
  bool FWordWrap = false;  // wrapping wanted
  bool FWrapOn = false;    // wrapping in effect
  int FNumberDigits = 0;   // digits the line-number margin is sized for
  bool FSpotShown = false; // a reading error is marked
  // Last counted caret place: the count can go on from there instead of the line start,
  // which keeps the readout cheap on very long lines.
  mutable long FAnchorPos = -1;
  mutable long FAnchorLine = -1;
  mutable long FAnchorUnits = 0;
};

}  // namespace brakolin

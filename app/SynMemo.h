// The JSON text editors of the window: the editor view with the window's theme, the marks of
// modified lines and the opening of dropped files.
#pragma once

#include <QList>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

#include "app/LineChanges.h"
#include "app/Theme.h"
#include "editor/TextView.h"

namespace brakolin {

// The JSON highlighter the editors share: the colours of each kind of token for a palette.
class TSynJSONSyn : public QObject {
  Q_OBJECT

 public:
  explicit TSynJSONSyn(QObject* Parent = nullptr) : QObject(Parent) {}
  // The colours of the token kinds, the paper and the marks on Palette's background.
  TTheme theme(const QPalette& Palette) const { return ThemeFor(Palette); }
};

// A text editor with line numbers, JSON highlighting and marks of modified lines; positions it
// reports count UTF-16 units.
class TSynMemo : public editor::TTextView {
  Q_OBJECT

 public:
  explicit TSynMemo(QWidget* Parent = nullptr);

  // The highlighter whose colours the editor shows; none: the theme's own.
  void setHighlighter(const TSynJSONSyn* Highlighter);
  // Counts the current text as unmodified: the marks of modified lines start afresh from it.
  void setUnmodified();
  // The 0-based lines that carry the mark of a modified line.
  QList<int> modifiedLines() const;
  bool isLineChanged(qint64 Line) const override;
  // The 0-based line with the gutter mark of the spot, or -1.
  int spotLine() const;
  // Where the first marked character is drawn, in viewport coordinates; empty without a mark.
  QRect spotRect() const;

  // The colours in use, which follow the palette.
  const TTheme& theme() const { return FTheme; }
  // The colour a token of Kind is drawn in, and its background.
  QColor tokenColour(TToken Kind) const { return FTheme.token(Kind); }
  QColor tokenPaper(TToken Kind) const { return FTheme.paper(Kind); }

 Q_SIGNALS:
  // A file was dropped on the editor; its text is for the receiver to read.
  void fileDropped(const QString& Path);

 protected:
  void linesChanging(qint64 First, qint64 Last) override;
  void linesChanged(qint64 Line, qint64 LinesAdded) override;
  void textReset() override;
  void changeEvent(QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void applyTheme();
  // The hash of a line's text; with Cheap, a long line is not read and gets a value of its own
  // that matches nothing.
  uint64_t lineHash(int Line, bool Cheap) const;

  const TSynJSONSyn* FHighlighter = nullptr;
  TTheme FTheme;
  TLineChanges FChanges;
  std::vector<int> FRestored;  // scratch: lines an edit made unmodified again
  mutable uint64_t FLongLineSerial = 0;
};

}  // namespace brakolin

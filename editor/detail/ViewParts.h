// Parts of the editor view beside the text area: the gutter and the accessibility interface.
#pragma once

#include <QWidget>

namespace brakolin::editor {

class TTextView;

// The strip left of the text: line numbers, marks of changed lines, the error spot's marker.
class TGutter : public QWidget {
 public:
  explicit TGutter(TTextView* View);
  // Sizes the strip for the digits of the last line number.
  void fitWidth();
  // Puts the strip beside the text area.
  void place();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  TTextView* FView;
  QFont FFont;
  int FDigits = 0;
  int FWidth = 0;
};

// Makes screen readers find the view's text, caret and selection.
void InstallTextViewAccessible();
// Tells assistive tools that Removed units at At gave way to Inserted units.
void TextViewChanged(TTextView* View, qint64 At, qint64 Removed, qint64 Inserted);
// Tells assistive tools that the caret or the selection moved.
void TextViewCaretMoved(TTextView* View);

}  // namespace brakolin::editor

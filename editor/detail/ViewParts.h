// Parts of the editor view beside the text area (the gutter and the accessibility interface), and
// small helpers its files share.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <new>
#include <string_view>

namespace brakolin::editor {

class TTextView;

// Lexing a paint may do before far stretches of a long line are left plain for the idle steps.
constexpr qint64 PaintColourBudget = 1 << 20;
// Selections larger than this are not offered to X11's primary selection on every change.
constexpr qint64 PrimarySelectionLimit = 1 << 22;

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

// The units of a Qt string as a standard view, without copying.
inline std::u16string_view View(QStringView S) {
  return {reinterpret_cast<const char16_t*>(S.utf16()), std::size_t(S.size())};
}

// Runs what is left of a change once its text and its undo step are in: bringing the screen and
// the marks up to date. A lack of memory there is no failure of the change (the next paint shows
// it all), so it does not go on as one.
template <class F>
inline void Settle(F&& Fn) {
  try {
    Fn();
  } catch (const std::bad_alloc&) {
  }
}

// Shows the busy cursor while it lives, when On; restored on every way out, a change that ran out
// of memory among them.
class TBusyCursor {
 public:
  explicit TBusyCursor(bool On = true) : FOn(On) {
    if (FOn) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (FOn) QApplication::restoreOverrideCursor();
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool FOn;
};

// Makes screen readers find the view's text, caret and selection.
void InstallTextViewAccessible();
// Units of a change's text that assistive tools are told at most.
constexpr qint64 ReaderTextLimit = 1 << 20;
// Units [From, To) of the view's text as assistive tools are told them, cut to the limit; empty
// while none listens.
QString TextForReaders(const TTextView* View, qint64 From, qint64 To);
// Tells assistive tools that Removed units at At (RemovedText, cut to the limit) gave way to
// Inserted units.
void TextViewChanged(TTextView* View, qint64 At, qint64 Removed, const QString& RemovedText, qint64 Inserted);
// Tells assistive tools that the caret or the selection moved.
void TextViewCaretMoved(TTextView* View);

}  // namespace brakolin::editor

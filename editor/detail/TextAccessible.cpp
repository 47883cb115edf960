// The editor view as screen readers see it: an editable text with a caret and a selection.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include "editor/TextView.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

// The text around an offset, from the line before it to the line after, at most Reach units
// either side: the base class's word, sentence and line splitting reads the whole text it is
// given, so it is given this stretch, and its offsets are moved back into the document.
class TAround : public QAccessibleTextInterface {
 public:
  // At most 65536 units of text either side of the offset are handed to the base class's
  // splitting.
  static constexpr qint64 Reach = 1 << 16;

  TAround(const TTextView& View, qint64 Offset) {
    const qint64 Length = View.length();
    Offset = std::clamp<qint64>(Offset, 0, Length);
    const qint64 Line = View.lineOf(Offset);
    qint64 From = std::max(View.lineStart(std::max<qint64>(Line - 1, 0)), Offset - Reach);
    // The start of line Line+2 is the end of the line after; when there is no such line, the
    // stretch runs to the text's end.
    qint64 To = std::min(Line + 2 < View.lineCount() ? View.lineStart(Line + 2) : Length, Offset + Reach);
    // Never half a pair at either end.
    const auto Splits = [&View](qint64 Pos) {
      // Reads the units on both sides of Pos: a high half just before Pos with a low half at Pos
      // means Pos falls inside a pair.
      const QString Two = View.text(Pos - 1, Pos + 1);
      return Two.size() == 2 && IsHigh(Two[0].unicode()) && IsLow(Two[1].unicode());
    };
    // From moves back one unit and To forward one, so that the stretch always grows to take in the
    // whole pair.
    if (From > 0 && Splits(From)) --From;
    if (To > 0 && To < Length && Splits(To)) ++To;
    FFrom = From;
    FText = View.text(From, To);
  }
  // The base class's default splitting reads this object's text() and characterCount(), so it sees
  // only the stretch; offsets go in as local ones and come back as document ones.
  QString at(qint64 Offset, QAccessible::TextBoundaryType B, int* Start, int* End) {
    return moved(QAccessibleTextInterface::textAtOffset(local(Offset), B, Start, End), Start, End);
  }
  QString before(qint64 Offset, QAccessible::TextBoundaryType B, int* Start, int* End) {
    return moved(QAccessibleTextInterface::textBeforeOffset(local(Offset), B, Start, End), Start, End);
  }
  QString after(qint64 Offset, QAccessible::TextBoundaryType B, int* Start, int* End) {
    return moved(QAccessibleTextInterface::textAfterOffset(local(Offset), B, Start, End), Start, End);
  }

  // Only the text and its length matter to the splitting; the remaining members answer with empty
  // or zero values.
  QString text(int Start, int End) const override { return FText.mid(Start, End - Start); }
  int characterCount() const override { return int(FText.size()); }
  void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* Start, int* End) const override {
    *Start = *End = 0;
    return {};
  }

 private:
  // Offsets outside the stretch are pinned to its nearest end, 0 or the stretch's length.
  int local(qint64 Offset) const { return int(std::clamp<qint64>(Offset - FFrom, 0, FText.size())); }
  // Only non-negative bounds are shifted; a negative bound from the base class stays negative.
  QString moved(QString Part, int* Start, int* End) const {
    if (*Start >= 0) *Start += int(FFrom);
    if (*End >= 0) *End += int(FFrom);
    return Part;
  }

  qint64 FFrom = 0;
  QString FText;
};

// Hands TTextView to screen readers through the text and editable-text interfaces, reading the
// caret, anchor, store and rows straight from the view.
class TTextViewAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
 public:
  explicit TTextViewAccessible(TTextView* View)
      : QAccessibleWidget(View, QAccessible::EditableText), FView(View) {}

  // The text and editable-text interfaces are this same object; any other type goes to the
  // widget's own lookup.
  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (Type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
  }

  QAccessible::State state() const override {
    QAccessible::State S = QAccessibleWidget::state();
    S.editable = true;
    S.multiLine = true;
    S.selectableText = true;
    return S;
  }

  // The Value text is the view's whole text.
  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Value) return FView->wholeText();
    return QAccessibleWidget::text(Kind);
  }

  // ---- QAccessibleTextInterface ----
  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    // Only selection index 0 exists, ordered from the caret and anchor whichever comes first.
    if (Index != 0 || !FView->hasSelection()) return;
    *Start = int(std::min(FView->FCaret, FView->FAnchor));
    *End = int(std::max(FView->FCaret, FView->FAnchor));
  }
  int selectionCount() const override { return FView->hasSelection() ? 1 : 0; }
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  // Removing the selection collapses it onto the caret.
  void removeSelection(int) override { FView->setSelection(FView->FCaret, FView->FCaret); }
  void setSelection(int, int Start, int End) override { FView->setSelection(Start, End); }
  int cursorPosition() const override { return int(FView->FCaret); }
  void setCursorPosition(int Position) override { FView->setSelection(Position, Position); }
  QString text(int Start, int End) const override { return FView->text(Start, End); }
  int characterCount() const override { return int(FView->length()); }
  QRect characterRect(int Offset) const override {
    // Where the view draws it: scrolled sideways, in a right-to-left run, a cluster whole.
    const QRect Local = FView->cellRect(Offset);
    // The view's rectangle is in viewport coordinates; its top-left is moved to screen
    // coordinates, keeping its size.
    return QRect(FView->viewport()->mapToGlobal(Local.topLeft()), Local.size());
  }
  int offsetAtPoint(const QPoint& Point) const override {
    // The screen point is mapped into the viewport before the view is asked which character lies
    // there.
    return int(FView->hitCharacter(FView->viewport()->mapFromGlobal(Point)));
  }
  void scrollToSubstring(int Start, int) override {
    const qint64 Row = FView->rowOf(Start);
    // Scrolls only when the row lies outside the visible rows [FTopRow, FTopRow + visibleRows()).
    if (Row < FView->FTopRow || Row >= FView->FTopRow + FView->visibleRows()) FView->scrollToRow(Row);
  }
  QString attributes(int Offset, int* Start, int* End) const override {
    *Start = *End = Offset;
    return {};
  }
  QString textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const override {
    // Lines and the whole text are answered from the line index; smaller units from the text
    // around the offset.
    const TTextStore& S = *FView->FStore;
    const qint64 Line = S.lineOf(std::clamp<qint64>(Offset, 0, S.length()));
    const qint64 From = S.lineStart(Line);
    // To is the next line's start, so the line handed out keeps its line feed; the last line runs
    // to the text's end.
    const qint64 To = Line + 1 < S.lineCount() ? S.lineStart(Line + 1) : S.length();
    if (Boundary == QAccessible::NoBoundary) {
      *Start = 0;
      *End = int(S.length());
      return FView->wholeText();
    }
    if (Boundary == QAccessible::LineBoundary || Boundary == QAccessible::ParagraphBoundary) {
      *Start = int(From);
      *End = int(To);
      return FView->text(From, To);
    }
    // Characters, words and sentences are split within the stretch around the offset.
    return TAround(*FView, Offset).at(Offset, Boundary, Start, End);
  }
  QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const override {
    // With no boundary, the base class's default reads this whole view.
    if (Boundary == QAccessible::NoBoundary) return QAccessibleTextInterface::textBeforeOffset(Offset, Boundary, Start, End);
    return TAround(*FView, Offset).before(Offset, Boundary, Start, End);
  }
  QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const override {
    if (Boundary == QAccessible::NoBoundary) return QAccessibleTextInterface::textAfterOffset(Offset, Boundary, Start, End);
    return TAround(*FView, Offset).after(Offset, Boundary, Start, End);
  }

  // ---- QAccessibleEditableTextInterface ----
  void deleteText(int Start, int End) override {
    // Deleting is inserting an empty string over the range selected first.
    FView->setSelection(Start, End);
    FView->insertText(QString());
  }
  void insertText(int Offset, const QString& Text) override {
    // Inserting selects an empty range at Offset and then types the text there.
    FView->setSelection(Offset, Offset);
    FView->insertText(Text);
  }
  void replaceText(int Start, int End, const QString& Text) override {
    FView->setSelection(Start, End);
    FView->insertText(Text);
  }

 private:
  TTextView* FView;
};

void InstallTextViewAccessible() {
  // The factory is installed once, however often this is called; it answers only for the view's
  // class and returns null for every other object.
  static const bool Installed = [] {
    QAccessible::installFactory([](const QString& ClassName, QObject* Object) -> QAccessibleInterface* {
      if (ClassName == QLatin1String("brakolin::editor::TTextView")) {
        if (auto* View = qobject_cast<TTextView*>(Object)) return new TTextViewAccessible(View);
      }
      return nullptr;
    });
    return true;
  }();
  (void)Installed;
}

QString TextForReaders(const TTextView* View, qint64 From, qint64 To) {
  // Nothing is read while no assistive tool is active; otherwise the text is cut to
  // ReaderTextLimit units from From.
  if (!QAccessible::isActive()) return {};
  return View->text(From, std::min(To, From + ReaderTextLimit));
}

void TextViewChanged(TTextView* View, qint64 At, qint64 Removed, const QString& RemovedText, qint64 Inserted) {
  if (!QAccessible::isActive()) return;
  // The removal is reported before the insertion, both at At, so a replacement reads as one
  // followed by the other.
  if (Removed > 0) {
    QAccessibleTextRemoveEvent E(View, int(At), RemovedText);
    QAccessible::updateAccessibility(&E);
  }
  if (Inserted > 0) {
    // The inserted text is read back from the view, at most ReaderTextLimit units of it.
    QAccessibleTextInsertEvent E(View, int(At), View->text(At, At + std::min(Inserted, ReaderTextLimit)));
    QAccessible::updateAccessibility(&E);
  }
}

void TextViewCaretMoved(TTextView* View) {
  if (!QAccessible::isActive()) return;
  // The caret event goes out always; a selection event follows only while a selection exists,
  // ordered from the caret and anchor.
  QAccessibleTextCursorEvent Cursor(View, int(View->caretPosition()));
  QAccessible::updateAccessibility(&Cursor);
  if (View->hasSelection()) {
    QAccessibleTextSelectionEvent Selection(View, int(std::min(View->caretPosition(), View->anchorPosition())),
                                            int(std::max(View->caretPosition(), View->anchorPosition())));
    QAccessible::updateAccessibility(&Selection);
  }
}

}  // namespace brakolin::editor

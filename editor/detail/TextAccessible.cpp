// The editor view as screen readers see it: an editable text with a caret and a selection.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include "editor/TextView.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

class TTextViewAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
 public:
  explicit TTextViewAccessible(TTextView* View)
      : QAccessibleWidget(View, QAccessible::EditableText), FView(View) {}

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

  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Value) return FView->wholeText();
    return QAccessibleWidget::text(Kind);
  }

  // ---- QAccessibleTextInterface ----
  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    if (Index != 0 || !FView->hasSelection()) return;
    *Start = int(std::min(FView->FCaret, FView->FAnchor));
    *End = int(std::max(FView->FCaret, FView->FAnchor));
  }
  int selectionCount() const override { return FView->hasSelection() ? 1 : 0; }
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  void removeSelection(int) override { FView->setSelection(FView->FCaret, FView->FCaret); }
  void setSelection(int, int Start, int End) override { FView->setSelection(Start, End); }
  int cursorPosition() const override { return int(FView->FCaret); }
  void setCursorPosition(int Position) override { FView->setSelection(Position, Position); }
  QString text(int Start, int End) const override { return FView->text(Start, End); }
  int characterCount() const override { return int(FView->length()); }
  QRect characterRect(int Offset) const override {
    // Where the view draws it: scrolled sideways, in a right-to-left run, a cluster whole.
    const QRect Local = FView->cellRect(Offset);
    return QRect(FView->viewport()->mapToGlobal(Local.topLeft()), Local.size());
  }
  int offsetAtPoint(const QPoint& Point) const override {
    return int(FView->hitCharacter(FView->viewport()->mapFromGlobal(Point)));
  }
  void scrollToSubstring(int Start, int) override {
    const qint64 Row = FView->rowOf(Start);
    if (Row < FView->FTopRow || Row >= FView->FTopRow + FView->visibleRows()) FView->scrollToRow(Row);
  }
  QString attributes(int Offset, int* Start, int* End) const override {
    *Start = *End = Offset;
    return {};
  }
  QString textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const override {
    // Lines and the whole text are answered from the line index; smaller units look only at
    // the line around the offset.
    const TTextStore& S = *FView->FStore;
    const qint64 Line = S.lineOf(std::clamp<qint64>(Offset, 0, S.length()));
    const qint64 From = S.lineStart(Line);
    const qint64 To = Line + 1 < S.lineCount() ? S.lineStart(Line + 1) : S.length();
    if (Boundary == QAccessible::NoBoundary) {
      *Start = 0;
      *End = int(S.length());
      return FView->wholeText();
    }
    if (Boundary == QAccessible::LineBoundary || Boundary == QAccessible::ParagraphBoundary || To - From > 100000) {
      *Start = int(From);
      *End = int(To);
      return FView->text(From, To);
    }
    int S1 = 0, E1 = 0;
    const QString Part = QAccessibleTextInterface::textAtOffset(int(Offset - From), Boundary, &S1, &E1);
    *Start = int(From) + S1;
    *End = int(From) + E1;
    return Part;
  }

  // ---- QAccessibleEditableTextInterface ----
  void deleteText(int Start, int End) override {
    FView->setSelection(Start, End);
    FView->insertText(QString());
  }
  void insertText(int Offset, const QString& Text) override {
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

// The base class's word and sentence splitting reads text(0, characterCount()); for those the
// view answers within the line (see textAtOffset above).

void InstallTextViewAccessible() {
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
  if (!QAccessible::isActive()) return {};
  return View->text(From, std::min(To, From + ReaderTextLimit));
}

void TextViewChanged(TTextView* View, qint64 At, qint64 Removed, const QString& RemovedText, qint64 Inserted) {
  if (!QAccessible::isActive()) return;
  if (Removed > 0) {
    QAccessibleTextRemoveEvent E(View, int(At), RemovedText);
    QAccessible::updateAccessibility(&E);
  }
  if (Inserted > 0) {
    QAccessibleTextInsertEvent E(View, int(At), View->text(At, At + std::min(Inserted, ReaderTextLimit)));
    QAccessible::updateAccessibility(&E);
  }
}

void TextViewCaretMoved(TTextView* View) {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent Cursor(View, int(View->caretPosition()));
  QAccessible::updateAccessibility(&Cursor);
  if (View->hasSelection()) {
    QAccessibleTextSelectionEvent Selection(View, int(std::min(View->caretPosition(), View->anchorPosition())),
                                            int(std::max(View->caretPosition(), View->anchorPosition())));
    QAccessible::updateAccessibility(&Selection);
  }
}

}  // namespace brakolin::editor

// The find bar of the editor view.
#include "editor/FindBar.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "editor/TextView.h"

namespace brakolin::editor {

// Parented to the view so that it is drawn over it and positioned by place(). The bar and its
// replacement row both start hidden, and the filters installed at the end are what handle Return
// and the view's resizes.
TFindBar::TFindBar(TTextView* View) : QWidget(View), FView(View) {
  setObjectName(QStringLiteral("FindBar"));
  setAccessibleName(tr("Find"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);

  FFind = new QLineEdit(this);
  FFind->setObjectName(QStringLiteral("FindField"));
  FFind->setPlaceholderText(tr("Find"));
  FFind->setAccessibleName(tr("Find"));
  FFind->setClearButtonEnabled(true);
  FPrevious = new QToolButton(this);
  FPrevious->setText(QStringLiteral("↑"));
  FPrevious->setToolTip(tr("Previous match (Shift+F3)"));
  FPrevious->setAccessibleName(tr("Previous match"));
  FNext = new QToolButton(this);
  FNext->setText(QStringLiteral("↓"));
  FNext->setToolTip(tr("Next match (F3)"));
  FNext->setAccessibleName(tr("Next match"));
  FCase = new QCheckBox(tr("Match &case"), this);
  FWord = new QCheckBox(tr("&Whole word"), this);
  FRegex = new QCheckBox(tr("Re&gular expression"), this);
  FResult = new QLabel(this);
  FResult->setObjectName(QStringLiteral("FindResult"));
  FResult->setAccessibleName(tr("Find result"));
  // The label's minimum width fits the widest count it is expected to show, so the fields beside
  // it do not shift as the count grows.
  FResult->setMinimumWidth(FResult->fontMetrics().horizontalAdvance(QStringLiteral("99,999,999 of 99,999,999 so far")));
  FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FClose = new QToolButton(this);
  FClose->setText(QStringLiteral("✕"));
  FClose->setToolTip(tr("Close (Escape)"));
  FClose->setAccessibleName(tr("Close find bar"));

  FReplaceRow = new QWidget(this);
  FReplace = new QLineEdit(FReplaceRow);
  FReplace->setObjectName(QStringLiteral("ReplaceField"));
  FReplace->setPlaceholderText(tr("Replace with"));
  FReplace->setAccessibleName(tr("Replace with"));
  FReplaceOne = new QPushButton(tr("&Replace"), FReplaceRow);
  FReplaceOne->setAccessibleName(tr("Replace"));
  FReplaceAll = new QPushButton(tr("Replace &All"), FReplaceRow);
  FReplaceAll->setAccessibleName(tr("Replace all"));
  FReplaceAll->setToolTip(tr("Replace all (Ctrl+Alt+Return)"));

  auto* Top = new QHBoxLayout;
  Top->setContentsMargins(0, 0, 0, 0);
  Top->addWidget(FFind, 1);
  Top->addWidget(FPrevious);
  Top->addWidget(FNext);
  Top->addWidget(FCase);
  Top->addWidget(FWord);
  Top->addWidget(FRegex);
  Top->addWidget(FResult);
  Top->addWidget(FClose);
  auto* Bottom = new QHBoxLayout(FReplaceRow);
  Bottom->setContentsMargins(0, 0, 0, 0);
  Bottom->addWidget(FReplace, 1);
  Bottom->addWidget(FReplaceOne);
  Bottom->addWidget(FReplaceAll);
  Bottom->addStretch(0);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(4, 3, 4, 3);
  Column->setSpacing(3);
  Column->addLayout(Top);
  Column->addWidget(FReplaceRow);
  // The replacement row stays hidden until setReplaceShown(true); while it is hidden, Qt leaves
  // its widgets out of the Tab chain.
  FReplaceRow->hide();
  // Tab goes from the pattern straight to its replacement.
  setTabOrder(FFind, FReplace);
  setTabOrder(FReplace, FReplaceOne);
  setTabOrder(FReplaceOne, FReplaceAll);
  setTabOrder(FReplaceAll, FPrevious);

  // The pattern and all three options feed the one changed() signal; the buttons below call the
  // view directly instead.
  connect(FFind, &QLineEdit::textChanged, this, &TFindBar::changed);
  connect(FCase, &QCheckBox::toggled, this, &TFindBar::changed);
  connect(FWord, &QCheckBox::toggled, this, &TFindBar::changed);
  connect(FRegex, &QCheckBox::toggled, this, &TFindBar::changed);
  connect(FNext, &QToolButton::clicked, FView, &TTextView::findNext);
  connect(FPrevious, &QToolButton::clicked, FView, &TTextView::findPrevious);
  connect(FClose, &QToolButton::clicked, FView, &TTextView::hideFindBar);
  connect(FReplaceOne, &QPushButton::clicked, FView, &TTextView::replaceOne);
  connect(FReplaceAll, &QPushButton::clicked, FView, &TTextView::replaceAll);
  // WidgetWithChildrenShortcut makes Ctrl+Alt+Return fire only while focus is inside the bar. The
  // lambda checks replaceShown() so that the shortcut does nothing while the replacement row is
  // hidden.
  auto* All = new QAction(this);
  All->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return));
  All->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(All, &QAction::triggered, this, [this] {
    if (replaceShown()) FView->replaceAll();
  });
  addAction(All);
  // The two fields are filtered for Return and Enter; the view and its viewport are filtered for
  // resizes.
  FFind->installEventFilter(this);
  FReplace->installEventFilter(this);
  // These are stored before filtering starts, so eventFilter can recognise the view by pointer
  // alone.
  FWatchedView = FView;
  FWatchedViewport = FView->viewport();
  FView->installEventFilter(this);
  FView->viewport()->installEventFilter(this);
  hide();
}

QString TFindBar::pattern() const { return FFind->text(); }
QString TFindBar::replacement() const { return FReplace->text(); }
bool TFindBar::matchCase() const { return FCase->isChecked(); }
bool TFindBar::wholeWord() const { return FWord->isChecked(); }
bool TFindBar::regularExpression() const { return FRegex->isChecked(); }
// Uses isHidden rather than isVisible, so this reports the row's own setting even while the whole
// bar is hidden.
bool TFindBar::replaceShown() const { return !FReplaceRow->isHidden(); }
QString TFindBar::result() const { return FResult->text(); }

void TFindBar::setReplaceShown(bool Shown) {
  FReplaceRow->setVisible(Shown);
  // Showing or hiding the row changes sizeHint, so the bar and the view's bottom margin are
  // recomputed.
  place();
}

void TFindBar::setResult(const QString& Text, bool Fault) {
  // An unchanged text returns here even when Fault differs, so the same result is never announced
  // twice.
  if (Text == FResult->text()) return;
  FResult->setText(Text);
  FResult->setForegroundRole(Fault ? QPalette::BrightText : QPalette::WindowText);
  FResult->setStyleSheet(Fault ? QStringLiteral("color: #c00000") : QString());
  FResult->setToolTip(Fault ? Text : QString());
  // Screen readers read the new result without the focus leaving the field.
  QAccessibleEvent Event(FResult, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&Event);
}

void TFindBar::place() {
  if (isHidden()) {
    // Only the bottom margin is cleared; the left margin is kept as the view already had it.
    FView->setViewportMargins(FView->viewportMargins().left(), 0, 0, 0);
    return;
  }
  // With the row shown, the hint covers both rows plus the layout's 3-pixel top and bottom margins
  // and its 3-pixel spacing.
  const int Height = sizeHint().height();
  const QRect Area = FView->contentsRect();
  FView->setViewportMargins(FView->viewportMargins().left(), 0, 0, Height);
  // In the room the margin leaves below the text, which is above the horizontal scroll bar
  // when that shows: the contents' own bottom would put the bar behind it.
  const int Bar = FView->verticalScrollBar()->isVisible() ? FView->verticalScrollBar()->width() : 0;
  // QRect::bottom() is inclusive, so the bar starts one pixel below the viewport. Its width stops
  // short of a visible vertical scroll bar.
  setGeometry(Area.left(), FView->viewport()->geometry().bottom() + 1, Area.width() - Bar, Height);
}

bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
  // Events from the view and viewport are only observed, never consumed.
  if (Watched == FWatchedView || Watched == FWatchedViewport) {
    // The viewport also moves when a scroll bar comes or goes.
    if (Event->type() == QEvent::Resize && !isHidden()) place();
    return false;
  }
  if (Event->type() != QEvent::KeyPress) return false;
  auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Return = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
  // The keypad flag is dropped so that Enter on the keypad counts the same as Return.
  const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
  // Any combination other than none or Shift is passed on, which lets Ctrl+Alt+Return reach the
  // Replace All action.
  if (!Return || (Mods != Qt::NoModifier && Mods != Qt::ShiftModifier)) return false;
  // Return in the replacement field replaces one match whether or not Shift is held; in the find
  // field, Shift+Return searches backwards.
  if (Watched == FReplace) {
    FView->replaceOne();
  } else if (Mods == Qt::ShiftModifier) {
    FView->findPrevious();
  } else {
    FView->findNext();
  }
  // Consuming the key keeps the line edit from handling Return as well.
  return true;
}

void TFindBar::keyPressEvent(QKeyEvent* Event) {
  // Escape arrives here when the focused child does not accept it. Closing goes through the view,
  // which owns the bar's visibility.
  if (Event->key() == Qt::Key_Escape) {
    FView->hideFindBar();
    return;
  }
  QWidget::keyPressEvent(Event);
}

}  // namespace brakolin::editor

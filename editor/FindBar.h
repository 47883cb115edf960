// The find bar of the editor view: a pattern, its options, the count of matches and, where the
// text may be changed, a replacement.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace brakolin::editor {

class TTextView;

// The bar under a text view that finds (and replaces) text in it; every field has an accessible
// name and the result line is announced as it changes.
class TFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit TFindBar(TTextView* View);

  QString pattern() const;
  QString replacement() const;
  bool matchCase() const;
  bool wholeWord() const;
  bool regularExpression() const;
  // Shows or hides the replacement row.
  void setReplaceShown(bool Shown);
  bool replaceShown() const;
  // The result line: "7 of 1,204", "No results", or why the pattern cannot be used.
  void setResult(const QString& Text, bool Fault);
  QString result() const;

  QLineEdit* findField() const { return FFind; }
  QLineEdit* replaceField() const { return FReplace; }
  QCheckBox* matchCaseBox() const { return FCase; }
  QCheckBox* wholeWordBox() const { return FWord; }
  QCheckBox* regularExpressionBox() const { return FRegex; }

  // Puts the bar along the bottom of its view.
  void place();

 Q_SIGNALS:
  // The pattern or an option changed.
  void changed();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  TTextView* FView;
  QLineEdit* FFind;
  QLineEdit* FReplace;
  QCheckBox* FCase;
  QCheckBox* FWord;
  QCheckBox* FRegex;
  QToolButton* FPrevious;
  QToolButton* FNext;
  QToolButton* FClose;
  QPushButton* FReplaceOne;
  QPushButton* FReplaceAll;
  QLabel* FResult;
  QWidget* FReplaceRow;
  // The view and its viewport as the filter sees them: compared without a call into the view,
  // which may be part way through its destruction when they send their last events.
  const QObject* FWatchedView;
  const QObject* FWatchedViewport;
};

}  // namespace brakolin::editor

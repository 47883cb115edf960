// The editor view's find bar and go to line, driven from the keyboard under the offscreen
// platform: incremental search, next and previous round the text, options, bad patterns,
// replace and replace all as one undoable change, counts over large texts.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "FailingNew.h"

#include "editor/FindBar.h"
#include "editor/TextView.h"

using brakolin::editor::TFindBar;
using brakolin::editor::TTextView;

// Each private slot is one QTest test, with init run before it and cleanup after it, so every test
// starts from a new view that is shown and has the focus; a slot with a _data twin runs once per
// row that the twin adds.
class TFindBarTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTextView> View;

  // Opens the bar from the view with Ctrl+H when Replace is set and Ctrl+F otherwise, then clears
  // the field and types Pattern key by key, so the incremental search sees each character. It
  // returns null when no bar exists after the key.
  TFindBar* open(const QString& Pattern, bool Replace = false) {
    QTest::keyClick(View.get(), Replace ? Qt::Key_H : Qt::Key_F, Qt::ControlModifier);
    TFindBar* Bar = View->findBar();
    if (!Bar) return nullptr;
    Bar->findField()->clear();
    QTest::keyClicks(Bar->findField(), Pattern);
    return Bar;
  }
  QString selected() const { return View->selectedText(); }

 private Q_SLOTS:
  // The wait for exposure comes before setFocus so that the checks on focus and visibility in the
  // tests hold under the offscreen platform.
  void init() {
    View = std::make_unique<TTextView>();
    View->resize(500, 240);
    View->show();
    QVERIFY(QTest::qWaitForWindowExposed(View.get()));
    View->setFocus();
  }
  // Resetting the pointer destroys the view, and the bar with it, so no pattern, fold or selection
  // carries into the next test.
  void cleanup() { View.reset(); }

  // In this text "ab x" is 0 to 3, its line break 4 to 5, "ab y" 6 to 9, and "AB z" starts at 12,
  // so "ab" in any case matches at 0, 6 and 12.
  void incrementalNextPreviousAndWrap() {
    View->setWholeText(QStringLiteral("ab x\r\nab y\r\nAB z"));
    // The caret at 6, the start of the second line, makes the first match the one at 6 and not the
    // one at 0.
    View->setSelection(6, 6);  // the search begins at the caret
    TFindBar* Bar = open(QStringLiteral("a"));
    QVERIFY(Bar && Bar->isVisible());
    QVERIFY(Bar->findField()->hasFocus());
    QCOMPARE(View->currentMatch(), std::make_pair(qint64(6), qint64(7)));
    QTest::keyClick(Bar->findField(), Qt::Key_B);  // typing on widens the same match
    QCOMPARE(View->currentMatch(), std::make_pair(qint64(6), qint64(8)));
    // The count may come after the match is shown, so it is polled and not read once.
    QTRY_COMPARE(Bar->result(), QStringLiteral("2 of 3"));
    QTest::keyClick(Bar->findField(), Qt::Key_Return);
    QCOMPARE(View->currentMatch().first, 12);
    QCOMPARE(Bar->result(), QStringLiteral("3 of 3"));
    // Going on from the last match, at 12, wraps to the first, at 0.
    QTest::keyClick(Bar->findField(), Qt::Key_F3);  // round to the first
    QCOMPARE(View->currentMatch().first, 0);
    QTest::keyClick(Bar->findField(), Qt::Key_F3, Qt::ShiftModifier);  // and back to the last
    QCOMPARE(View->currentMatch().first, 12);
    QTest::keyClick(Bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(View->currentMatch().first, 6);
    QCOMPARE(Bar->result(), QStringLiteral("2 of 3"));
    // Escape: the bar goes, the text has the focus and the match stays selected.
    QTest::keyClick(Bar->findField(), Qt::Key_Escape);
    // After Escape the match at 6 is still the selection, which is why the selected text is "ab".
    QVERIFY(Bar->isHidden());
    QVERIFY(View->hasFocus());
    QCOMPARE(selected(), QStringLiteral("ab"));
    // F3 from the text goes on with the same pattern.
    QTest::keyClick(View.get(), Qt::Key_F3);
    // The search goes on from the selection at 6, so the next match is the one at 12.
    QCOMPARE(View->currentMatch().first, 12);
  }

  // The n of "needle" is at 18: one unit for the brace, two for the break, eight for the second
  // line, two for its break, then four blanks and a quote. foldAll leaves one row, so the match
  // lies in a fold, and the row count of five shows that every line is visible again.
  void findOpensAFold() {
    View->setWholeText(QStringLiteral("{\r\n  \"a\": [\r\n    \"needle\"\r\n  ]\r\n}"));
    View->foldAll();
    QCOMPARE(View->rowCount(), 1);
    TFindBar* Bar = open(QStringLiteral("needle"));
    QVERIFY(Bar);
    QCOMPARE(View->currentMatch().first, 18);
    QVERIFY(!View->isLineHidden(2));
    QCOMPARE(View->rowCount(), 5);
  }

  // Over "name Name names NAME(name)" plain "name" matches 5 times in any case and 3 times in
  // exact case. As a whole word it matches 4 times, because "names" drops out. The regex also
  // matches 4 times, because only "names" fails the word boundary. The bad pattern's row expects
  // the bar to show the compiler's message in place of a count.
  void options_data() {
    QTest::addColumn<QString>("Pattern");
    QTest::addColumn<bool>("Case");
    QTest::addColumn<bool>("Word");
    QTest::addColumn<bool>("Regex");
    QTest::addColumn<QString>("Result");
    QTest::newRow("any case") << "name" << false << false << false << "1 of 5";
    QTest::newRow("match case") << "name" << true << false << false << "1 of 3";
    QTest::newRow("whole word") << "name" << false << true << false << "1 of 4";
    QTest::newRow("regex") << "n.me\\b" << false << false << true << "1 of 4";
    QTest::newRow("none") << "absent" << false << false << false << "No results";
    QTest::newRow("bad regex") << "(name" << false << false << true << "missing closing parenthesis (at 6)";
  }
  void options() {
    QFETCH(QString, Pattern);
    QFETCH(bool, Case);
    QFETCH(bool, Word);
    QFETCH(bool, Regex);
    QFETCH(QString, Result);
    View->setWholeText(QStringLiteral("name Name names NAME(name)"));
    // The bar is opened with no pattern so that no search runs before the option boxes are set.
    TFindBar* Bar = open(QString());
    QVERIFY(Bar);
    Bar->matchCaseBox()->setChecked(Case);
    Bar->wholeWordBox()->setChecked(Word);
    Bar->regularExpressionBox()->setChecked(Regex);
    QTest::keyClicks(Bar->findField(), Pattern);
    QTRY_COMPARE(Bar->result(), Result);
    // Next and previous with no usable pattern do nothing and raise nothing.
    QTest::keyClick(Bar->findField(), Qt::Key_Return);
    QTest::keyClick(Bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    // An unchanged text shows that neither key replaced anything; an exception would fail the
    // test.
    QCOMPARE(View->wholeText(), QStringLiteral("name Name names NAME(name)"));
  }

  // Trace: "cat" is at 0, 8 and 13. Replacing the first with the one-unit-longer "bird" moves the
  // others to 9 and 14, so the match after the replace is at 9 and the count is 1 of 2.
  void replaceAndReplaceAll() {
    const QString Original = QStringLiteral("cat dog cat\r\ncat");
    View->setWholeText(Original);
    TFindBar* Bar = open(QStringLiteral("cat"), true);
    QVERIFY(Bar && Bar->replaceShown());
    // Tab goes from the pattern to its replacement.
    QTest::keyClick(Bar->findField(), Qt::Key_Tab);
    QVERIFY(Bar->replaceField()->hasFocus());
    QTest::keyClicks(Bar->replaceField(), QStringLiteral("bird"));
    QCOMPARE(View->currentMatch().first, 0);
    // Return in the replace field replaces the current match and selects the next one.
    QTest::keyClick(Bar->replaceField(), Qt::Key_Return);  // replace, and on to the next
    QCOMPARE(View->wholeText(), QStringLiteral("bird dog cat\r\ncat"));
    QCOMPARE(selected(), QStringLiteral("cat"));
    QCOMPARE(View->currentMatch().first, 9);
    QTRY_COMPARE(Bar->result(), QStringLiteral("1 of 2"));  // counted again over the new text
    // With the bar closed, an edit still leaves no stale match behind for F3.
    QTest::keyClick(Bar->findField(), Qt::Key_Escape);
    View->setSelection(0, 0);
    // The caret goes to 4 after the inserted "cat ". The old match at 9 has moved to 13, and F3
    // must find it there; a match kept from before the edit would point at the wrong text.
    View->insertText(QStringLiteral("cat "));
    QTest::keyClick(View.get(), Qt::Key_F3);
    QCOMPARE(View->currentMatch(), std::make_pair(qint64(13), qint64(16)));
    // This undoes the insertion; the second undo below takes back the single replace, which gives
    // the original text.
    View->undoStep();
    QTest::keyClick(View.get(), Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H shows the same bar again, and its replace field still holds "bird".
    QCOMPARE(Bar->replaceField()->text(), QStringLiteral("bird"));
    View->undoStep();
    QCOMPARE(View->wholeText(), Original);
    // Replace all from the keys, and one undo takes it all back.
    QTest::keyClick(Bar->replaceField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("bird dog bird\r\nbird"));
    QCOMPARE(Bar->result(), QStringLiteral("3 replaced"));
    View->undoStep();
    QCOMPARE(View->wholeText(), Original);
    View->redoStep();
    QCOMPARE(View->wholeText(), QStringLiteral("bird dog bird\r\nbird"));
    // The count follows the changed text.
    QTRY_COMPARE(Bar->result(), QStringLiteral("No results"));
  }

  // The rows cover a replacement that is longer, shorter or the same length, a regex that removes
  // line breaks, and a lone "\n" that is stored as a CRLF break, as "line breaks come" expects.
  // The last row has its only match after 5000 units.
  void replaceAllWritesInPlace_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Pattern");
    QTest::addColumn<bool>("Regex");
    QTest::addColumn<QString>("With");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("longer") << "cat dog cat\r\ncat" << "cat" << false << "bird" << "bird dog bird\r\nbird";
    QTest::newRow("shorter") << "cat dog cat\r\ncat." << "cat" << false << "" << " dog \r\n.";
    QTest::newRow("same length") << "foo boo" << "o" << false << "0" << "f00 b00";
    QTest::newRow("line breaks go") << "a\r\nb\r\nc\r\nd" << "\\r\\n[bc]" << true << "+" << "a++\r\nd";
    QTest::newRow("line breaks come") << "x;y;z" << ";" << false << "\n" << "x\r\ny\r\nz";
    QTest::newRow("one match far in") << QString(5000, u'a') + "b" << "b" << false << "cc" << QString(5000, u'a') + "cc";
  }
  // Each line break in these texts is CRLF, so the line count is the number of '\n' plus one. It
  // is checked after the replace and after the undo to show that the line table follows the text.
  void replaceAllWritesInPlace() {
    // The new stretch is written from the old one in place: text, lines and one undo step.
    QFETCH(QString, Text);
    QFETCH(QString, Pattern);
    QFETCH(bool, Regex);
    QFETCH(QString, With);
    QFETCH(QString, Expected);
    View->setWholeText(Text);
    TFindBar* Bar = open(QString(), true);
    QVERIFY(Bar);
    Bar->regularExpressionBox()->setChecked(Regex);
    Bar->findField()->setText(Pattern);
    Bar->replaceField()->setText(With);
    View->replaceAll();
    QCOMPARE(View->wholeText(), Expected);
    QCOMPARE(View->lineCount(), Expected.count(u'\n') + 1);
    // With the caret at the very end, its line, counted from 1, must be the last line. Otherwise
    // the line table would not match the new text.
    View->setSelection(View->length(), View->length());
    QCOMPARE(View->caretLine(), View->lineCount());
    View->undoStep();
    QCOMPARE(View->wholeText(), Text);
    QCOMPARE(View->lineCount(), Text.count(u'\n') + 1);
    View->redoStep();
    QCOMPARE(View->wholeText(), Expected);
  }

  // The text is 2^22 + 18 units long and has one "b" at each end.
  void replaceAllOutOfMemoryLeavesTextAndCursor() {
    // A large replace shows the busy cursor; one that runs out of memory leaves the text as it was
    // and the cursor restored.
    const QString Text = QStringLiteral("b") + QString((1 << 22) + 16, u'a') + QStringLiteral("b");
    View->setWholeText(Text);
    TFindBar* Bar = open(QString(), true);
    QVERIFY(Bar);
    Bar->findField()->setText(QStringLiteral("b"));
    Bar->replaceField()->setText(QStringLiteral("cc"));
    // Between FailFrom and StopFailing, replaceAll is expected to throw std::bad_alloc. The checks
    // after that need the length, the content and the override cursor all unchanged.
    test::FailFrom(std::size_t(1) << 16);
    bool Failed = false;
    try {
      View->replaceAll();
    } catch (const std::bad_alloc&) {
      Failed = true;
    }
    // Failing is stopped before any QVERIFY, because a failed check returns from the slot and
    // would otherwise leave it on for later tests.
    test::StopFailing();
    QVERIFY(Failed);
    QCOMPARE(View->length(), qint64(Text.size()));
    QVERIFY(View->wholeText() == Text);
    QVERIFY(!QApplication::overrideCursor());
  }

  // With replace not offered, Ctrl+H still opens the bar, but without its replace part, and
  // replaceAll leaves the text as it is.
  void replaceNotOffered() {
    View->setReplaceOffered(false);
    View->setWholeText(QStringLiteral("cat"));
    TFindBar* Bar = open(QStringLiteral("cat"), true);
    QVERIFY(Bar && Bar->isVisible());
    QVERIFY(!Bar->replaceShown());
    View->replaceAll();
    QCOMPARE(View->wholeText(), QStringLiteral("cat"));
  }

  // Each line is 35 units: two blanks, the quoted "needle", a colon, a blank, twenty digits, a
  // comma and CRLF. "needle" starts 3 units into every line, and the last one is at 35 × 299,999 +
  // 3.
  void largeTextCountsInSteps() {
    // Some twenty megabytes: the count goes on between events and the matches far away are found.
    QString Big;
    const QString Line = QStringLiteral("  \"needle\": 12345678901234567890,\r\n");
    const int Lines = 300000;
    Big.reserve(Line.size() * Lines + 16);
    for (int I = 0; I < Lines; ++I) Big += Line;
    Big += QStringLiteral("END");
    View->setWholeText(Big);
    TFindBar* Bar = open(QStringLiteral("needle"));
    QVERIFY(Bar);
    QCOMPARE(View->currentMatch().first, 3);
    // The count runs between events over the whole text, so it is given up to 20 seconds to
    // finish.
    QTRY_VERIFY_WITH_TIMEOUT(View->matchCountDone(), 20000);
    QCOMPARE(View->matchCount(), Lines);
    QCOMPARE(Bar->result(), QStringLiteral("1 of 300,000"));
    // Going back from the first match wraps to the last match, and the count names its place in
    // full.
    QTest::keyClick(Bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(View->currentMatch().first, Line.size() * (Lines - 1) + 3);
    QCOMPARE(Bar->result(), QStringLiteral("300,000 of 300,000"));
    // A match only at the far end is found by steps, forward and backward round the text.
    Bar->findField()->setText(QStringLiteral("END"));
    QTRY_COMPARE(View->currentMatch().first, Big.size() - 3);
    // From offset 0 a backward search wraps straight to the end of the text.
    View->setSelection(0, 0);
    View->findPrevious();
    QTRY_COMPARE(View->currentMatch().first, Big.size() - 3);
    QTRY_COMPARE(Bar->result(), QStringLiteral("1 of 1"));
  }

  // With word wrap off, the 2000-unit line brings up the horizontal scroll bar, and the short text
  // makes it go again.
  void barStaysClearOfTheScrollBars() {
    // The bar sits right under the text, above the horizontal scroll bar, also when that bar
    // comes after the find bar was opened or goes again.
    View->setWordWrap(false);
    View->setWholeText(QStringLiteral("short"));
    TFindBar* Bar = open(QStringLiteral("o"));
    QVERIFY(Bar);
    // The bar's top must be the row just below the viewport, and its bottom must stay inside the
    // view's contents. When the scroll bar shows, the two must not overlap.
    const auto Check = [this, Bar](bool Wide) {
      QScrollBar* Side = View->horizontalScrollBar();
      QTRY_COMPARE(Side->isVisible(), Wide);
      QTRY_COMPARE(Bar->geometry().top(), View->viewport()->geometry().bottom() + 1);
      // The scroll bar's rectangle is mapped into the view's coordinates so that it can be
      // compared with the bar's geometry.
      const QRect SideRect(Side->mapTo(View.get(), QPoint(0, 0)), Side->size());
      if (Wide) QVERIFY(!Bar->geometry().intersects(SideRect));
      QVERIFY(Bar->geometry().bottom() <= View->contentsRect().bottom());
    };
    Check(false);
    View->setWholeText(QString(2000, u'o'));
    Check(true);
    View->setWholeText(QStringLiteral("short again"));
    Check(false);
  }

  // Every child widget that takes focus, is not hidden and is not a label must have an accessible
  // name. The result label takes no focus, so it is checked on its own.
  void accessibleFields() {
    View->setWholeText(QStringLiteral("x"));
    TFindBar* Bar = open(QStringLiteral("x"), true);
    QVERIFY(Bar);
    for (QWidget* W : Bar->findChildren<QWidget*>()) {
      if (W->focusPolicy() == Qt::NoFocus || W->isHidden() || qobject_cast<QLabel*>(W)) continue;
      QAccessibleInterface* A = QAccessible::queryAccessibleInterface(W);
      QVERIFY(A);
      QVERIFY2(!A->text(QAccessible::Name).isEmpty(), qPrintable(W->metaObject()->className()));
    }
    QLabel* Result = Bar->findChild<QLabel*>(QStringLiteral("FindResult"));
    QVERIFY(Result && !Result->accessibleName().isEmpty());
  }

  // The menu is owned by the unique_ptr. Each action with a shortcut is recorded as "text=keys",
  // and the whole list is printed if the first check fails.
  void contextMenuShowsTheKeys() {
    std::unique_ptr<QMenu> Menu(View->createContextMenu(nullptr));
    QStringList Seen;
    for (QAction* A : Menu->actions()) {
      if (!A->shortcut().isEmpty()) Seen << A->text() + QLatin1Char('=') + A->shortcut().toString();
    }
    QVERIFY2(Seen.contains(QStringLiteral("&Find...=Ctrl+F")), qPrintable(Seen.join(u' ')));
    QVERIFY(Seen.contains(QStringLiteral("R&eplace...=Ctrl+H")));
    QVERIFY(Seen.contains(QStringLiteral("Find &Next=F3")));
    QVERIFY(Seen.contains(QStringLiteral("Find Pre&vious=Shift+F3")));
    QVERIFY(Seen.contains(QStringLiteral("&Go to Line...=Ctrl+G")));
  }

  void goToLine_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("Line");
    QTest::addColumn<int>("Index");
    QTest::newRow("line") << "3" << 3 << 1;
    QTest::newRow("line:column") << "2:4" << 2 << 4;
    QTest::newRow("blanks") << " 2 : 3 " << 2 << 3;
    QTest::newRow("past the last line") << "999999" << 5000 << 1;
    QTest::newRow("past the line's end") << "2:99" << 2 << 8;
    QTest::newRow("line zero") << "0" << 1 << 1;
  }
  // After the jump, the caret's row must lie within the visible rows, so the view must have
  // scrolled to it.
  void goToLine() {
    QFETCH(QString, Typed);
    QFETCH(int, Line);
    QFETCH(int, Index);
    QStringList Lines;
    for (int I = 0; I < 5000; ++I) Lines << QStringLiteral("line%1").arg(I % 10, 3, 10, QLatin1Char('0'));
    View->setWholeText(Lines.join(QStringLiteral("\r\n")));
    QTest::keyClick(View.get(), Qt::Key_G, Qt::ControlModifier);
    auto* Dialog = View->findChild<QDialog*>(QStringLiteral("GoToLine"));
    QVERIFY(Dialog);
    auto* Field = Dialog->findChild<QLineEdit*>(QStringLiteral("LineField"));
    QVERIFY(Field);
    Field->selectAll();
    QTest::keyClicks(Field, Typed);
    QTest::keyClick(Field, Qt::Key_Return);
    QCOMPARE(View->caretLine(), Line);
    QCOMPARE(View->caretCharIndex(), Index);
    const qint64 Row = View->rowOf(View->caretPosition());
    QVERIFY(Row >= View->topRow() && Row < View->topRow() + View->visibleRows());
  }

  // The field drops the characters that the test shows it refusing, so of "x2;y" only "2" is kept.
  void goToLineRefusesJunk() {
    View->setWholeText(QStringLiteral("a\r\nb"));
    View->showGoToLine();
    auto* Dialog = View->findChild<QDialog*>(QStringLiteral("GoToLine"));
    QVERIFY(Dialog);
    auto* Field = Dialog->findChild<QLineEdit*>(QStringLiteral("LineField"));
    Field->clear();
    QTest::keyClicks(Field, QStringLiteral("x2;y"));
    QCOMPARE(Field->text(), QStringLiteral("2"));
    QTest::keyClick(Field, Qt::Key_Return);
    QCOMPARE(View->caretLine(), 2);
  }
};

// The offscreen platform is set only if none is named in the environment. QApplication must exist
// before any widget, and argv goes to qExec so that QTest's own options still work.
int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  TFindBarTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "find_bar_test.moc"

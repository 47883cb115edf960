// The main window driven through its widgets, under the offscreen platform.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "app/MainForm.h"
#include "app/SynMemo.h"
#include "app/Theme.h"
#include "editor/FindBar.h"
#include "facade/JSONDoc.h"

using namespace brakolin;

namespace {

// Joins the lines with CR LF, the line break both editors hold, as the paste and open-file rows
// show by turning bare LF and CR into CR LF; Lines({"[", "1", "]"}) gives "[\r\n1\r\n]", with no
// break after the last line.
QString Lines(std::initializer_list<QString> L) { return QStringList(L).join(u"\r\n"); }

}  // namespace

// Drives one main window through its widgets, actions and keys, finding each by object name; Form
// holds the window of the test now running, made in init() and destroyed in cleanup().
class TAppTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMain> Form;

  // Finds a widget or action of the window by its object name, or returns null when nothing of
  // type T has that name; most tests use the result directly.
  template <class T>
  T* part(const char* Name) const {
    return Form->findChild<T*>(QString::fromLatin1(Name));
  }
  // The input and the output are told apart only by these two object names.
  TSynMemo* input() const { return part<TSynMemo>("SynMemo2"); }
  TSynMemo* output() const { return part<TSynMemo>("SynMemo1"); }
  // The caret readout is the first QLabel under the status bar; its text has the form "     1:
  // 1", the line right-aligned in six places, a colon, then the column in three.
  QString caretText() const { return part<QStatusBar>("StatusBar1")->findChild<QLabel*>()->text(); }
  void click(const char* Name) const { QTest::mouseClick(part<QAbstractButton>(Name), Qt::LeftButton); }
  // The text the error spot covers in the input; empty once no spot is set, as formatSyntaxError
  // checks after its undo.
  QString spotText() const {
    const auto [From, To] = input()->spotRange();
    return input()->text(int(From), int(To));
  }
  // True only when the file opened for writing and every byte went in; an empty Bytes writes
  // nothing and still passes, which the empty-file row needs.
  static bool writeFile(const QString& Path, const QByteArray& Bytes) {
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
  }
  // Moves Editor's caret by keys to character Index of the 0-based Line.
  static void moveCaret(QWidget* Editor, int Line, int Index) {
    // Ctrl+Home goes to the start of the text, each Down one line lower, Home to the line's start
    // and each Right one character on; moveCaret(input(), 2, 3) on "[\r\n\"a\",\r\n\"b\"," ends
    // right after the closing quote of "b".
    QTest::keyClick(Editor, Qt::Key_Home, Qt::ControlModifier);
    for (int I = 0; I < Line; ++I) QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClick(Editor, Qt::Key_Home);
    for (int I = 0; I < Index; ++I) QTest::keyClick(Editor, Qt::Key_Right);
  }
  // Puts Text into the input as a paste, so the input has one change to take back.
  void pasteIntoInput(const QString& Text) const {
    // Leaves Text on the clipboard afterwards; cleanup() clears it, and modifiedLinesStartAfresh
    // counts on a second click of ToolButton1 pasting the same text again.
    QApplication::clipboard()->setText(Text);
    click("ToolButton1");
  }

 private Q_SLOTS:
  void init() {
    // Each test function gets a new, shown window, so nothing typed, pasted or formatted in one
    // test carries into the next; qWaitForWindowExposed fails the test if the window is never
    // exposed.
    Form = std::make_unique<TfrmMain>();
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }
  void cleanup() {
    // Destroying the window ends any Format still running before the next test; the clipboard is
    // cleared because several tests fill it and a paste reads whatever is there.
    Form.reset();
    QApplication::clipboard()->clear();
  }

  // ---- The window ------------------------------------------------------------------------

  void captionIsSetOnShow() {
    // Never shown, this window keeps its bare caption; the shown Form carries the version as well,
    // so the version goes in when the window is shown.
    TfrmMain Hidden;
    QCOMPARE(Hidden.windowTitle(), QStringLiteral("Brakolin"));
    QCOMPARE(Form->windowTitle(), QStringLiteral("Brakolin v.1.0.0"));
  }

  void layoutAndSplitter() {
    QWidget* Central = Form->centralWidget();
    // A central widget 665 high holds the top panel in rows 0 to 248 with the status bar at its
    // bottom, a gap of 3, the 40-row button panel from 252, and the output from 292 down to 665,
    // so the output is 373 high.
    QCOMPARE(Central->size(), QSize(871, 665));
    // Gives a widget's top edge in the central widget's coordinates, so widgets with different
    // parents compare on one scale.
    const auto Top = [Central](QWidget* W) { return W->mapTo(Central, QPoint(0, 0)).y(); };
    auto* Panel2 = part<QWidget>("Panel2");
    auto* Panel1 = part<QWidget>("Panel1");
    QCOMPARE(Top(Panel2), 0);
    QCOMPARE(Panel2->height(), 249);
    QCOMPARE(part<QToolBar>("ToolBar1")->height(), 30);
    QCOMPARE(part<QStatusBar>("StatusBar1")->height(), 19);
    QCOMPARE(Top(part<QStatusBar>("StatusBar1")) + 19, 249);
    QCOMPARE(Top(Panel1), 249 + 3);
    QCOMPARE(Panel1->height(), 40);
    QCOMPARE(part<QPushButton>("Button1")->geometry(), QRect(9, 6, 75, 25));
    QCOMPARE(part<QPushButton>("Button1")->text(), QStringLiteral("Format"));
    QCOMPARE(Top(output()), 249 + 3 + 40);
    QCOMPARE(Top(output()) + output()->height(), 665);

    // A taller window gives the extra height to the output only.
    Form->resize(Form->width(), Form->height() + 100);
    // QTRY_ waits for the layout to settle after the resize; the top panel keeps its 249 while the
    // output's bottom follows the new height to 765.
    QTRY_COMPARE(Central->height(), 765);
    QCOMPARE(Panel2->height(), 249);
    QCOMPARE(Top(output()) + output()->height(), 765);

    // Dragging the splitter's handle down by 50 grows the input area by as much.
    QSplitterHandle* Handle = part<QSplitter>("Splitter1")->handle(1);
    const QPoint At = Handle->rect().center();
    QTest::mousePress(Handle, Qt::LeftButton, {}, At);
    // The move event is built by hand so that it carries the held left button in its buttons; it
    // goes 50 rows below the press point, where the release follows.
    QMouseEvent Move(QEvent::MouseMove, QPointF(At + QPoint(0, 50)),
                     QPointF(Handle->mapToGlobal(At + QPoint(0, 50))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Handle, &Move);
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, At + QPoint(0, 50));
    QTRY_VERIFY(qAbs(Panel2->height() - 299) <= 1);  // the handle's own grip point may round
    // The button panel still starts 3 below the top panel however far the handle went, and the
    // output still ends at 765, so the drag only moves height between the output and the top
    // panel.
    QCOMPARE(Top(Panel1), Panel2->height() + 3);
    QCOMPARE(Top(output()) + output()->height(), 765);
  }

  // Each row names a tool button and the tooltip it must show; the undo button, ToolButton5, has
  // none, so its row expects an empty string.
  void toolButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("paste") << "ToolButton1" << QStringLiteral("Вставить");
    QTest::newRow("remove escapes") << "ToolButton3" << QStringLiteral("Удалить экраны \"\\\"");
    QTest::newRow("undo") << "ToolButton5" << QString();
  }
  void toolButtons() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    auto* Button = Form->findChild<QToolButton*>(name);
    QVERIFY(Button);
    QCOMPARE(Button->toolTip(), hint);
    // Every tool button is 31 by 30, draws a 24 by 24 icon and never takes focus, so clicking one
    // leaves focus where it was.
    QCOMPARE(Button->size(), QSize(31, 30));
    QCOMPARE(Button->icon().pixmap(QSize(24, 24)).size(), QSize(24, 24));
    QCOMPARE(Button->focusPolicy(), Qt::NoFocus);
  }

  void focusOrder() {
    input()->setWholeText(u"1");  // Button1 takes focus only while enabled
    QList<QWidget*> Order;
    QWidget* W = part<QPushButton>("Button1");
    // Walks the focus chain once round, from Button1 back to Button1, keeping only widgets Tab can
    // reach that are visible and enabled; the tool buttons drop out for their NoFocus policy,
    // leaving Button1, the output and then the input.
    do {
      if ((W->focusPolicy() & Qt::TabFocus) && W->isVisible() && W->isEnabled()) Order << W;
      W = W->nextInFocusChain();
    } while (W != part<QPushButton>("Button1"));
    QCOMPARE(Order, (QList<QWidget*>{part<QPushButton>("Button1"), output(), input()}));
  }

  void wrapping() {
    // The input wraps long lines whatever their length; the output does not wrap.
    QVERIFY(!output()->wordWrap());
    QVERIFY(input()->wordWrap());
    // 300 units and 3 << 20 (3,145,728) units, each one line with no break: rowCount above 1 shows
    // it wraps on screen, while lineCount stays 1 and length counts every unit.
    for (const qsizetype Length : {qsizetype(300), qsizetype(3) << 20}) {
      pasteIntoInput(QString(Length, u'x'));
      QVERIFY(input()->rowCount() > 1);
      QCOMPARE(input()->lineCount(), 1);
      QCOMPARE(input()->length(), Length);
    }
  }

  void aboutBox() {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int Buttons = 0;
    // The About box is modal, so trigger() below does not return until it closes; the zero-delay
    // timer fires inside the box's own event loop, reads its title, text, icon and buttons, and
    // presses Ok so that trigger() can return.
    QTimer::singleShot(0, this, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return;
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      Buttons = int(Box->buttons().size());
      Box->button(QMessageBox::Ok)->click();
    });
    Form->findChild<QAction*>(QStringLiteral("N2"))->trigger();
    QCOMPARE(Form->findChild<QMenu*>(QStringLiteral("N1"))->title(), QStringLiteral("Справка"));
    QCOMPARE(Form->findChild<QAction*>(QStringLiteral("N2"))->text(),
             QStringLiteral("О программе..."));
    QCOMPARE(Title, QStringLiteral("Information"));
    QCOMPARE(Icon, QMessageBox::Information);
    QCOMPARE(Buttons, 1);
    // The text is split at '\n' and compared line by line, the empty strings being the blank lines
    // between its parts.
    QCOMPARE(Text.split(u'\n'),
             (QStringList{"Brakolin", "Версия 1.0.0", "", "https://brakolin.example.org",
                          "authors@example.org", "", "© 2026 Brakolin authors"}));
  }

  // ---- Format ------------------------------------------------------------------------------

  void formatEnabled_data() {
    // Format is enabled only when the input holds something beside blanks, tabs, line breaks,
    // control characters and NUL; a no-break space counts as content, and a NUL before a digit
    // does not hide the digit.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks, tabs, breaks") << QStringLiteral(" \t\r\n  \r\n") << false;
    QTest::newRow("control characters and NUL") << (QString(QChar(0)) + QStringLiteral("\x01\x1f ")) << false;
    QTest::newRow("no-break space") << QStringLiteral("\u00a0") << true;
    QTest::newRow("one character among blanks") << QStringLiteral("\r\n  x \r\n") << true;
    QTest::newRow("NUL then content") << (QString(QChar(0)) + QStringLiteral("1")) << true;
  }
  void formatEnabled() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    input()->setWholeText(text);
    // The action and the button are checked together, as both must follow the same state.
    QCOMPARE(part<QAction>("aFormat")->isEnabled(), enabled);
    QCOMPARE(part<QPushButton>("Button1")->isEnabled(), enabled);
  }

  void formatFollowsTyping() {
    // Only blanks, a break and a tab: disabled. Typing "1" at the end enables Format and Backspace
    // disables it again, with no explicit refresh in between.
    input()->setWholeText(u"  \r\n\t");
    QVERIFY(!part<QPushButton>("Button1")->isEnabled());
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(input(), "1");
    QVERIFY(part<QPushButton>("Button1")->isEnabled());
    QTest::keyClick(input(), Qt::Key_Backspace);
    QVERIFY(!part<QPushButton>("Button1")->isEnabled());
  }

  void format_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("object document")
        << QStringLiteral("{\"a\":[1,2],\n\"b\":\"x\"}")
        << Lines({"{", "  \"a\":  ", "  [", "1,", "2  ", "  ],", "  \"b\":\"x\"", "}"});
    QTest::newRow("scalar") << QStringLiteral(" 42 ") << QStringLiteral("42");
    QTest::newRow("empty object braces") << QStringLiteral(" {}\r\n") << Lines({"{", "", "}"});
    QTest::newRow("braces with a blank") << QStringLiteral("{ }") << Lines({"{", "", "}"});
    QTest::newRow("escapes shown as characters")
        << QStringLiteral("['\\u041f\\u0440\\u0438', \"é\"]") << Lines({"[", "\"При\",", "\"é\"", "]"});
    QTest::newRow("text after the value ignored") << QStringLiteral("[1] [2]") << Lines({"[", "1", "]"});
  }
  void format() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    input()->setWholeText(text);
    // Format moves focus to the output and takes its busy cursor off again before click() returns.
    click("Button1");
    QCOMPARE(output()->wholeText(), expected);
    QCOMPARE(Form->focusWidget(), output());
    QVERIFY(!QApplication::overrideCursor());
    // A second run replaces the output instead of adding to it.
    click("Button1");
    QCOMPARE(output()->wholeText(), expected);
  }

  // ---- Finding one's way -----------------------------------------------------------------

  void pathAtTheCaret() {
    // StatusPanel1 is the label that shows the JSON path of the value at the caret of the focused
    // editor.
    QLabel* Path = part<QLabel>("StatusPanel1");
    QVERIFY(Path);
    input()->setWholeText(QStringLiteral("{\"records\":[{\"name\":\"a\"},{\"a b\":\"b\",\"x\":[1,2]}]}"));
    click("Button1");
    const QString Out = output()->wholeText();
    const qint64 Two = Out.lastIndexOf(u'2');
    // lastIndexOf finds the 2 in "x":[1,2]; goToLine takes a 1-based line and a 1-based column,
    // hence the +1 on each, and with the caret there the path reads records[1].x[1].
    output()->goToLine(output()->lineOf(Two) + 1, Two - output()->lineStart(output()->lineOf(Two)) + 1);
    QCOMPARE(Path->text(), QStringLiteral("records[1].x[1]"));
    // One unit inside "a b" falls in that member's name; a name holding a blank is shown in
    // brackets and quotes rather than after a dot.
    output()->setSelection(Out.indexOf(QStringLiteral("a b")) + 1, Out.indexOf(QStringLiteral("a b")) + 1);
    QCOMPARE(Path->text(), QStringLiteral("records[1][\"a b\"]"));
    // The output's context menu carries a Copy Path item; '&' is stripped from each text first,
    // since it may mark a mnemonic.
    std::unique_ptr<QMenu> Menu(output()->createContextMenu(nullptr));
    QAction* Copy = nullptr;
    for (QAction* A : Menu->actions()) {
      if (A->text().remove(u'&') == QStringLiteral("Copy Path")) Copy = A;
    }
    QVERIFY(Copy && Copy->isEnabled());
    Copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("records[1][\"a b\"]"));
    // The input's path while its text reads up to the caret; none once it does not.
    input()->setFocus();
    // Offset 20 in {"records":[{"name":"a"}... is the opening quote of "a", the value of name; the
    // text up to there reads as JSON, so the path is records[0].name.
    input()->setSelection(20, 20);
    QCOMPARE(Path->text(), QStringLiteral("records[0].name"));
    input()->setWholeText(QStringLiteral("{\"a\": 1 2, \"b\": 3}"));
    // Offset 17 is the closing brace of {"a": 1 2, "b": 3}; the stray 2 at offset 8 keeps the text
    // up to the caret from reading, so the path is empty.
    input()->setSelection(17, 17);
    QCOMPARE(Path->text(), QString());
  }

  void findInBothEditors() {
    input()->setWholeText(QStringLiteral("[\"needle\", \"needle\"]"));
    click("Button1");
    // Ctrl+F in the output opens its find bar; typing into the field selects the first match at
    // once, while the count "1 of 2" may come later, hence QTRY_.
    QTest::keyClick(output(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(output()->findBar() && output()->findBar()->isVisible());
    QTest::keyClicks(output()->findBar()->findField(), QStringLiteral("needle"));
    QCOMPARE(output()->selectedText(), QStringLiteral("needle"));
    QTRY_COMPARE(output()->findBar()->result(), QStringLiteral("1 of 2"));
    // The output offers no replacing; the input does.
    QTest::keyClick(output(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!output()->findBar()->replaceShown());
    input()->setFocus();
    // In the input, Ctrl+H opens the bar with its replace row and puts focus in the find field.
    QTest::keyClick(input(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(input()->findBar() && input()->findBar()->replaceShown());
    QVERIFY(input()->findBar()->findField()->hasFocus());
  }

  void formatShortcuts_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each row is an editor by object name, a key and its modifiers, kept as ints to fit the test
    // data; the keypad Enter row also needs KeypadModifier.
    const int Ctrl = int(Qt::ControlModifier);
    QTest::newRow("ctrl+Return in the input") << "SynMemo2" << int(Qt::Key_Return) << Ctrl;
    QTest::newRow("ctrl+Return in the output") << "SynMemo1" << int(Qt::Key_Return) << Ctrl;
    QTest::newRow("ctrl+keypad Enter in the input")
        << "SynMemo2" << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("F5 in the input") << "SynMemo2" << int(Qt::Key_F5) << 0;
    QTest::newRow("F5 in the output") << "SynMemo1" << int(Qt::Key_F5) << 0;
  }
  void formatShortcuts() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The paste gives the input a known text with its caret at the end, and "old output" shows the
    // command replaces the output rather than adding to it.
    pasteIntoInput(QStringLiteral("[1]"));
    output()->setWholeText(u"old output");
    auto* Editor = Form->findChild<QWidget*>(from);
    Editor->setFocus();
    QTest::keyClick(Editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(output()->wholeText(), Lines({"[", "1", "]"}));
    // The key went to the command only: the input holds no new line.
    QCOMPARE(input()->wholeText(), QStringLiteral("[1]"));
    // The button's tooltip must name both shortcuts; the Ctrl+Return form is built in the
    // platform's native text, so the check holds whatever the platform calls its modifier.
    const QString Hint = part<QPushButton>("Button1")->toolTip();
    QVERIFY2(Hint.contains(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)) &&
                 Hint.contains(QStringLiteral("F5")),
             qPrintable(Hint));
  }

  void formatKeepsNulInOutput() {
    input()->setWholeText(u"[\"\\u0000\", \"tail\"]");
    click("Button1");
    const QString Nul(QChar(0));
    QCOMPARE(output()->wholeText(), Lines({"[", "\"" + Nul + "\",", "\"tail\"", "]"}));
  }

  void formatSyntaxError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("marked");
    // Each row gives a bad input, the message line expected after the heading, and the text the
    // error spot must cover. The rows put one-unit, Cyrillic and surrogate-pair characters before
    // the error, and CR LF and bare LF breaks, so the column and the spot are checked over each.
    QTest::newRow("end of input marks the last character")
        << QStringLiteral("[1") << QStringLiteral("Unexpected end of input. (Line: 1 Col: 2)")
        << QStringLiteral("1");
    QTest::newRow("missing colon") << QStringLiteral("{\"a\" 1}")
                                   << QStringLiteral("Expected :. (Line: 1 Col: 6)")
                                   << QStringLiteral("}");
    QTest::newRow("after two-byte characters")
        << QStringLiteral("[\"дд\",+1]")
        << QStringLiteral("Unexpected token ILLEGAL. (Line: 1 Col: 6)") << QStringLiteral("+");
    QTest::newRow("after a surrogate pair")
        << QStringLiteral("[\"😀\",+1]")
        << QStringLiteral("Unexpected token ILLEGAL. (Line: 1 Col: 6)") << QStringLiteral("+");
    QTest::newRow("first character of line 3")
        << QStringLiteral("[\r\n1,\r\n+2]")
        << QStringLiteral("Unexpected token ILLEGAL. (Line: 3 Col: 2)") << QStringLiteral("+");
    QTest::newRow("inside line 2 after Cyrillic")
        << QStringLiteral("{\n\"д\" 1}") << QStringLiteral("Expected :. (Line: 2 Col: 7)")
        << QStringLiteral("}");
  }
  void formatSyntaxError() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, marked);
    output()->setWholeText(u"old output");
    pasteIntoInput(text);
    // Text, caret and the single undo step of the paste are noted first, so the checks below can
    // show a failed Format leaves the input untouched.
    const QString Before = input()->wholeText();
    const qint64 Caret = input()->caretPosition();
    input()->setFocus();

    // Run through the action with focus in the input, as a menu or a shortcut would run it.
    part<QAction>("aFormat")->trigger();
    // The output is the fixed heading line followed by the parser's message; no line of it is
    // marked, since the program set it and no one edited it.
    QCOMPARE(output()->wholeText(), Lines({"Не разобрать ничего", message}));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(spotText(), marked);
    QCOMPARE(output()->modifiedLines(), QList<int>());
    // The spot's 0-based line is read back from the message: for "Unexpected token ILLEGAL. (Line:
    // 3 Col: 2)" the text after "Line: " starts "3 Col: 2)", its first word is 3, and 3 − 1 gives
    // 2.
    QCOMPARE(input()->spotLine(), message.section(QStringLiteral("Line: "), 1).section(u' ', 0, 0).toInt() - 1);
    // The input is as it was: text, caret, focus and its one change to take back.
    QCOMPARE(input()->wholeText(), Before);
    QCOMPARE(input()->caretPosition(), Caret);
    QCOMPARE(Form->focusWidget(), input());
    QVERIFY(input()->isUndoAvailable());

    // The next edit takes the mark away.
    input()->undoStep();
    QCOMPARE(input()->wholeText(), QString());
    QCOMPARE(spotText(), QString());
    QCOMPARE(input()->spotLine(), -1);
  }

  // ---- Input commands ----------------------------------------------------------------------

  void paste_data() {
    QTest::addColumn<QString>("clipboard");  // a null string: the clipboard holds an image only
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("readout");
    QTest::newRow("text, line breaks made CR LF")
        << QStringLiteral("[1,\n2]\rx") << QStringLiteral("[1,\r\n2]\r\nx")
        << QStringLiteral("     3:  2");
    QTest::newRow("text with NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                   << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                   << QStringLiteral("     1:  4");
    // An empty clipboard, and one holding only an image, both leave the input empty: the paste
    // replaces the whole input even when there is no text to put in.
    QTest::newRow("empty clipboard") << QStringLiteral("") << QString("") << QStringLiteral("     1:  1");
    QTest::newRow("no text on the clipboard") << QString() << QString("") << QStringLiteral("     1:  1");
  }
  void paste() {
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    QFETCH(QString, readout);
    // Every row replaces "old input" rather than keeping it, as the expected texts show.
    input()->setWholeText(u"old input");
    if (clipboard.isNull()) {
      // setMimeData hands the QMimeData to the clipboard, which owns it from then on, so it is not
      // deleted here.
      auto* Data = new QMimeData;
      Data->setImageData(QImage(4, 4, QImage::Format_RGB32));
      QApplication::clipboard()->setMimeData(Data);
    } else if (clipboard.isEmpty()) {
      QApplication::clipboard()->clear();
    } else {
      auto* Data = new QMimeData;
      Data->setText(clipboard);
      QApplication::clipboard()->setMimeData(Data);
    }
    click("ToolButton1");
    QCOMPARE(input()->wholeText(), expected);
    QTRY_COMPARE(caretText(), readout);
  }

  void pasteShowsBusyCursor_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("paste button") << false;
    QTest::newRow("ctrl+V in the input, a small text") << true;
  }
  void pasteShowsBusyCursor() {
    QFETCH(bool, byKey);
    // The cursor seen while the text arrives, and after the paste is done.
    Qt::CursorShape During = Qt::ArrowCursor;
    // An override cursor can be seen only while the paste runs, so the slot samples it on each
    // textChanged; During stays ArrowCursor when none is set then. The connection ends with the
    // input, which cleanup() destroys, so the reference to During is not used after this function.
    connect(input(), &TSynMemo::textChanged, this, [&During] {
      if (QApplication::overrideCursor()) During = QApplication::overrideCursor()->shape();
    });
    if (byKey) {
      // Ctrl+V typed into the input, with a text of three units, shows the wait cursor just as the
      // paste button does.
      QApplication::clipboard()->setText(QStringLiteral("[1]"));
      QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(input()->wholeText(), QStringLiteral("[1]"));
    } else {
      pasteIntoInput(QStringLiteral("[1]"));
    }
    QCOMPARE(During, Qt::WaitCursor);
    QVERIFY(!QApplication::overrideCursor());
  }

  void undoAfterPaste() {
    // setWholeText gives no step to take back, as the check below shows: the undo button clears to
    // empty, not to "old".
    input()->setWholeText(u"old");
    pasteIntoInput(QStringLiteral("[1]"));
    QCOMPARE(input()->wholeText(), QStringLiteral("[1]"));
    // Clicked twice: the second click, after the paste is already taken back, still clears the
    // output it finds, and the output keeps no undo history.
    for (int Click = 1; Click <= 2; ++Click) {
      output()->setWholeText(u"output");
      click("ToolButton5");
      QCOMPARE(input()->wholeText(), QString());  // not back to "old": clearing is no change
      QCOMPARE(output()->wholeText(), QString());
    }
    QVERIFY(!output()->isUndoAvailable());
  }

  void removeEscapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The rows show a quoted, escaped array or object losing its outer quotes and one level of
    // backslashes, a run of backslashes halved, quotes next to brackets inside a string dropped,
    // CR LF lines kept, and text with nothing to remove left as it is.
    QTest::newRow("quoted escaped array")
        << QStringLiteral("\"[{\\\"a\\\":\\\"b\\\"},1]\"") << QStringLiteral("[{\"a\":\"b\"},1]");
    QTest::newRow("quoted escaped object")
        << QStringLiteral("\"{\\\"a\\\":\\\"x\\\\u0041\\\"}\"") << QStringLiteral("{\"a\":\"x\\u0041\"}");
    QTest::newRow("three backslashes and a quote") << QStringLiteral("\\\\\\\"") << QStringLiteral("\\\"");
    QTest::newRow("four backslashes") << QStringLiteral("\\\\\\\\") << QStringLiteral("\\\\");
    QTest::newRow("quotes at brackets inside a string")
        << QStringLiteral("{\"k\":\"a\"[b]\"c\"}") << QStringLiteral("{\"k\":\"a[b]c\"}");
    QTest::newRow("lines kept") << QStringLiteral("\"[\r\n\\\"x\\\"\r\n]\"")
                                << QStringLiteral("[\r\n\"x\"\r\n]");
    QTest::newRow("nothing to remove") << QStringLiteral("[1]") << QStringLiteral("[1]");
    QTest::newRow("empty") << QString() << QString();
  }
  void removeEscapes() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    pasteIntoInput(text);
    input()->setFocus();
    // The caret goes to the end first, so a readout of "     1:  1" afterwards shows the command
    // leaves the caret at the start.
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    click("ToolButton3");
    QCOMPARE(input()->wholeText(), expected);
    QTRY_COMPARE(caretText(), QStringLiteral("     1:  1"));
    // One change: the undo button, and then ctrl+Z, each take back one step.
    if (text != expected) {
      click("ToolButton5");
      QCOMPARE(input()->wholeText(), text);
      click("ToolButton3");
      QCOMPARE(input()->wholeText(), expected);
      QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(input()->wholeText(), text);
    }
    // Below that lies the paste, and nothing before it.
    click("ToolButton5");
    QCOMPARE(input()->wholeText(), QString());
    QVERIFY(!input()->isUndoAvailable());
  }

  void removedEscapesFormat() {
    // A stringified object, the most common kind, formats as the object once unescaped.
    pasteIntoInput(QStringLiteral("\"{\\\"a\\\":\\\"x\\\\u0041\\\"}\""));
    click("ToolButton3");
    click("Button1");
    QCOMPARE(output()->wholeText(), Lines({"{", "  \"a\":\"xA\"", "}"}));
  }

  void caretReadout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("expected");
    // Builds an event list of single key clicks from pairs of key and modifiers, so the rows can
    // be written inline.
    const auto Keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> L) {
      QTestEventList E;
      for (const auto& [Key, Mods] : L) E.addKeyClick(Key, Mods);
      return E;
    };
    const QTestEventList None;
    QTestEventList Typed;
    Typed.addKeyClicks("ab");
    Typed.addKeyClick(Qt::Key_Return);
    Typed.addKeyClicks("c");
    QTest::newRow("start") << QString() << None << QStringLiteral("     1:  1");
    QTest::newRow("typed two lines") << QString() << Typed << QStringLiteral("     2:  2");
    // "д😀x" is four UTF-16 units, the emoji taking two, so End gives column 5; two Left keys then
    // step over x and over the whole pair, landing in column 2.
    QTest::newRow("counts UTF-16 units")
        << QStringLiteral("д😀x") << Keys({{Qt::Key_End, {}}}) << QStringLiteral("     1:  5");
    QTest::newRow("moved left over a pair")
        << QStringLiteral("д😀x")
        << Keys({{Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}}})
        << QStringLiteral("     1:  2");
    QTest::newRow("second line")
        << QStringLiteral("ab\r\nцвет") << Keys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Left, {}}})
        << QStringLiteral("     2:  4");
    // 3000 units on one wrapped line: Ctrl+End gives column 3001, which fills all three places of
    // the column and leaves no blank before it.
    QTest::newRow("wrapped line is one line")
        << QString(3000, u'x') << Keys({{Qt::Key_End, Qt::ControlModifier}})
        << QStringLiteral("     1:3001");
    QTest::newRow("line 12345") << QStringLiteral("\r\n").repeated(12344) + QStringLiteral("abcdef")
                                << Keys({{Qt::Key_End, Qt::ControlModifier}})
                                << QStringLiteral(" 12345:  7");
    QTest::newRow("line 1234567") << QStringLiteral("\r\n").repeated(1234566)
                                  << Keys({{Qt::Key_End, Qt::ControlModifier}})
                                  << QStringLiteral("1234567:  1");
  }
  void caretReadout() {
    QFETCH(QString, text);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, expected);
    input()->setWholeText(text);
    // The keys are played into the input; QTRY_COMPARE retries until the readout matches or its
    // timeout passes.
    keys.simulate(input());
    QTRY_COMPARE(caretText(), expected);
  }

  void readoutAfterInsertBeforeCaret() {
    input()->setWholeText(u"abc");
    QTest::keyClick(input(), Qt::Key_End);
    QTRY_COMPARE(caretText(), QStringLiteral("     1:  4"));
    // Text dropped before the caret: the caret ends after it, on the same line.
    QMimeData Data;
    Data.setText(QStringLiteral("дд"));
    // The drop point lies in the left half of the first character's cell, a quarter of its width
    // left of the centre, so the text lands before "a" at offset 0.
    const QPoint Start = input()->cellRect(0).center() - QPoint(input()->cellRect(0).width() / 4, 0);
    QDragEnterEvent Enter(Start, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input()->viewport(), &Enter);
    QDropEvent Drop(QPointF(Start), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input()->viewport(), &Drop);
    QCOMPARE(input()->wholeText(), QStringLiteral("ддabc"));
    // Two units dropped in front: the caret, before in column 4 after "abc", ends right after the
    // dropped text, two units plus one giving column 3.
    QTRY_COMPARE(caretText(), QStringLiteral("     1:  3"));
  }

  void readoutAfterReplacement() {
    input()->setWholeText(u"abc\r\ndef");
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(caretText(), QStringLiteral("     2:  4"));
    input()->setWholeText(u"xyz");
    QTRY_COMPARE(caretText(), QStringLiteral("     1:  1"));
  }

  // ---- Format of a large input, on a thread -------------------------------------------------

  // Whatever the user does while the output comes, it ends as the engine's output byte for byte
  // (with the user's own key where it was typed into the output), and the window is itself again.
  void formatOnThread_data() {
    // Each row is an action to take while a Format runs on its thread, and the text to format; the
    // Records text repeats one record 26000 times on a single line, long enough that the run is
    // still going right after it starts.
    QTest::addColumn<QString>("doing");
    QTest::addColumn<QString>("text");
    // Records on one line of some 1.4 million units, with escapes to decode and a replaced member.
    const QString Records = QStringLiteral("[") +
                            QStringLiteral("{\"name\":\"\\u00e9t\\u00e9 \\u05e9\",\"n\":12.5e1,\"n\":true,\"at\":null},").repeated(26000) +
                            QStringLiteral("{\"last\":[]}]");
    // Every one of these actions runs against the same Records text.
    for (const char* Doing : {"nothing", "key in output", "key in input", "key in input once shown", "keys across input, undone",
                              "input erased whole", "replace all in input", "paste button", "scroll output", "format again",
                              "undo button"})
      QTest::newRow(Doing) << QString::fromLatin1(Doing) << Records;
    // No member replaced: the printing made beside the check is the one shown.
    const QString Plain = QStringLiteral("[") + QStringLiteral("{\"name\":\"\\u00e9t\\u00e9 \\u05e9\",\"n\":12.5e1,\"at\":null},").repeated(30000) +
                          QStringLiteral("{\"last\":[]}]");
    for (const char* Doing : {"nothing", "key in input once shown", "scroll output", "format again", "paste button"})
      QTest::newRow(qPrintable(QStringLiteral("%1, no member replaced").arg(QLatin1String(Doing)))) << QString::fromLatin1(Doing) << Plain;
    // Its output is shorter than a screen: it comes whole at the end.
    QTest::newRow("short output of a long input") << QStringLiteral("nothing") << QString(1 << 20, u' ') + QStringLiteral("[1,{}]");
  }
  void formatOnThread() {
    QFETCH(QString, doing);
    QFETCH(QString, text);
    // The expected output comes from FormatText run here on the same text in one call, so what
    // arrives from the thread is compared with the engine's own result.
    const QString Expected = QString::fromStdU16String(FormatText(text.toStdU16String()));
    pasteIntoInput(text);
    QPushButton* ReplaceAll = nullptr;
    // For the replace-all row the find bar is opened and filled before the run, and its Replace
    // all button found by accessible name, so that the click below lands while the Format runs.
    if (doing == QLatin1String("replace all in input")) {
      input()->showFindBar(true);
      input()->findBar()->findChild<QLineEdit*>(QStringLiteral("FindField"))->setText(QStringLiteral("\"n\""));
      input()->findBar()->findChild<QLineEdit*>(QStringLiteral("ReplaceField"))->setText(QStringLiteral("\"m\""));
      for (QPushButton* B : input()->findBar()->findChildren<QPushButton*>())
        if (B->accessibleName() == QLatin1String("Replace all")) ReplaceAll = B;
      QVERIFY(ReplaceAll);
    }
    part<QAction>("aFormat")->trigger();
    // Right after the trigger the Format is still running and the input holds back its reading
    // ahead, which shows the run went to the thread.
    QVERIFY(Form->formatRunning());
    QVERIFY(input()->readingAheadHeld());
    if (ReplaceAll) QTest::mouseClick(ReplaceAll, Qt::LeftButton);
    if (doing == QLatin1String("key in output")) QTest::keyClick(output(), Qt::Key_X);
    if (doing == QLatin1String("key in input")) QTest::keyClick(input(), Qt::Key_X);
    if (doing == QLatin1String("key in input once shown")) {
      // The run then reads the input a second time, and keeps only what it has still to read.
      QTRY_VERIFY_WITH_TIMEOUT(output()->length() > 0, 120000);
      QTest::keyClick(input(), Qt::Key_X);
    }
    if (doing == QLatin1String("keys across input, undone")) {
      // Before, inside and after what the run has still to read, as it reads it a second time;
      // then each taken back.
      QTRY_VERIFY_WITH_TIMEOUT(output()->length() > 0, 120000);
      // Three edits at the first unit, the middle and the last unit: "ab" is typed, then the three
      // units from two past that spot are deleted; the loop below takes back up to six steps until
      // the text is as pasted.
      for (const qint64 At : {qint64(0), input()->length() / 2, input()->length() - 1}) {
        input()->setSelection(At, At);
        QTest::keyClicks(input(), QStringLiteral("ab"));
        input()->setSelection(At + 2, At + 5);
        QTest::keyClick(input(), Qt::Key_Delete);
      }
      QVERIFY(input()->wholeText() != text);
      for (int I = 0; I < 6 && input()->wholeText() != text; ++I) QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    }
    if (doing == QLatin1String("input erased whole")) {
      input()->selectAll();
      QTest::keyClick(input(), Qt::Key_Delete);
    }
    if (doing == QLatin1String("paste button")) pasteIntoInput(QStringLiteral("[7]"));
    if (doing == QLatin1String("format again")) part<QAction>("aFormat")->trigger();
    if (doing == QLatin1String("undo button")) click("ToolButton5");
    // The output's top row the run must leave as the user set it; 0 unless the row scrolls the
    // output.
    qint64 Top = 0;
    if (doing == QLatin1String("scroll output")) {
      QTRY_VERIFY_WITH_TIMEOUT(output()->length() > 0, 120000);
      // Scrolled through the scroll bar to row 7 once output has begun to arrive; the check near
      // the end shows the rest arrives without moving the view.
      output()->verticalScrollBar()->setValue(7);
      Top = output()->topRow();
      QCOMPARE(Top, 7);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Form->formatRunning(), 120000);
    QVERIFY(!QApplication::overrideCursor());
    // The input's nesting, not read ahead while the Format ran, is read on.
    QVERIFY(!input()->readingAheadHeld());
    // Undo during the run leaves both editors empty once it stops, and nothing more is compared.
    if (doing == QLatin1String("undo button")) {
      QCOMPARE(output()->length(), 0);
      QCOMPARE(input()->length(), 0);
      return;
    }
    if (doing == QLatin1String("key in output")) {
      QCOMPARE(output()->wholeText(), QStringLiteral("x") + Expected);
      QCOMPARE(output()->modifiedLines(), QList<int>{0});
    } else {
      QCOMPARE(output()->wholeText(), Expected);
      QCOMPARE(output()->modifiedLines(), QList<int>());
    }
    // The input expected after each row: the two "key in input" rows append x where the paste left
    // the caret, at the end; the paste row gives "[7]"; erasing gives empty; replace all turns
    // each "n" name into "m"; every other row, the undone edits included, leaves the text as
    // pasted.
    const QString Input = doing.startsWith(QLatin1String("key in input")) ? text + u'x'
                          : doing == QLatin1String("paste button") ? QStringLiteral("[7]")
                          : doing == QLatin1String("input erased whole") ? QString()
                          : ReplaceAll ? QString(text).replace(QStringLiteral("\"n\""), QStringLiteral("\"m\""))
                                                                   : text;
    QCOMPARE(input()->wholeText(), Input);
    QCOMPARE(output()->topRow(), Top);
    // Equal counts of rows and lines mean the output, which never wraps, has its rows up to date
    // with all the text that arrived.
    QCOMPARE(output()->rowCount(), output()->lineCount());
    // Focus is checked only where nothing else was touched; an undisturbed run ends with focus in
    // the output.
    if (doing == QLatin1String("nothing") || doing == QLatin1String("scroll output")) QCOMPARE(Form->focusWidget(), output());
  }

  // Each Format writes its output in the room of the one before: a shorter output after a longer
  // one, and a longer after a shorter, come whole and alone.
  void formatAgainInTheOldRoom() {
    // Long is 60000 records of 25 units and Short is 300000 "true," of 5 units, both about 1.5
    // million units of input; Long and Short name their outputs.
    const QString Long = QStringLiteral("[") + QStringLiteral("{\"a\":[1,2,\"x\"],\"b\":null},").repeated(60000) + QStringLiteral("0]");
    const QString Short = QStringLiteral("{\"s\":[") + QStringLiteral("true,").repeated(300000) + QStringLiteral("1]}");
    // Long, Short, then Long again, so the output is reused first for a shorter result and then
    // for a longer one.
    for (const QString& Text : {Long, Short, Long}) {
      pasteIntoInput(Text);
      part<QAction>("aFormat")->trigger();
      QVERIFY(Form->formatRunning());
      QTRY_VERIFY_WITH_TIMEOUT(!Form->formatRunning(), 120000);
      QCOMPARE(output()->wholeText(), QString::fromStdU16String(FormatText(Text.toStdU16String())));
      QCOMPARE(output()->rowCount(), output()->lineCount());
    }
  }

  // An input that fails only near its end: nothing printed of it is shown before the failure.
  void formatFailingLateShowsNoOutput() {
    // 120000 records and then a closing brace where the array's bracket is due, so the parse fails
    // only at the last unit.
    const QString Text = QStringLiteral("[") + QStringLiteral("{\"a\":[1,2,\"x\"]},").repeated(120000) + QStringLiteral("}");
    pasteIntoInput(Text);
    part<QAction>("aFormat")->trigger();
    QVERIFY(Form->formatRunning());
    // Events are processed one wait at a time, and after each the output must still be empty, so
    // any part shown before the failure fails the test.
    while (Form->formatRunning()) {
      QCOMPARE(output()->length(), 0);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QVERIFY(output()->wholeText().startsWith(QStringLiteral("Не разобрать ничего")));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!input()->readingAheadHeld());
  }

  // Closing the window while a Format runs stops it and gives the cursor back.
  void closeWhileFormatting() {
    // 262144 (1 << 18) arrays of 8 units, about 2.1 million units, so the Format is still running
    // when the window goes.
    pasteIntoInput(QStringLiteral("[") + QStringLiteral("[1,2,3],").repeated(1 << 18) + QStringLiteral("0]"));
    part<QAction>("aFormat")->trigger();
    QVERIFY(Form->formatRunning());
    QVERIFY(QApplication::overrideCursor());
    // Destroying the window during the run must stop it and remove the wait cursor at once, before
    // any event is processed.
    Form.reset();
    QVERIFY(!QApplication::overrideCursor());
    QTest::qWait(20);  // what the thread posted before it stopped is dropped
  }

  // ---- The error spot in view --------------------------------------------------------------

  void spotInView_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");  // 0-based line of the error
    const QString Rows = QStringLiteral("1,\r\n");
    QTest::newRow("far below the top, view at the end")
        << QStringLiteral("[\r\n") + Rows.repeated(2499) + QStringLiteral("+1,\r\n") + Rows.repeated(499) + QStringLiteral("1]")
        << 2500;
    QTest::newRow("near the top, view at the end")
        << QStringLiteral("[\r\n1,\r\n+1,\r\n") + Rows.repeated(2997) + QStringLiteral("1]") << 2;
    QTest::newRow("far along a long line")
        << QStringLiteral("[") + QStringLiteral("1, ").repeated((1 << 20) / 3 + 1000) + QStringLiteral("+1]")
        << 0;
  }
  void spotInView() {
    QFETCH(QString, text);
    QFETCH(int, line);
    pasteIntoInput(text);  // the caret, and so the view, at the end
    input()->setFocus();
    QTest::qWait(50);  // the window draws the paste, as it does before the user's next key
    // The caret is noted before the run, to show afterwards that bringing the spot into view did
    // not move it.
    const int CaretLine = input()->caretLine(), CaretIndex = input()->caretCharIndex();
    part<QAction>("aFormat")->trigger();
    // A long input is formatted on a thread: its result comes between events.
    QTRY_VERIFY_WITH_TIMEOUT(!Form->formatRunning(), 120000);
    QVERIFY(output()->wholeText().startsWith(QStringLiteral("Не разобрать ничего")));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(input()->spotLine(), line);
    // spotRect is the spot's rectangle in viewport coordinates; it must lie wholly inside the
    // visible viewport.
    const QRect Spot = input()->spotRect();
    QVERIFY2(input()->viewport()->rect().contains(Spot),
             qPrintable(QStringLiteral("spot at %1,%2").arg(Spot.x()).arg(Spot.y())));
    // Only the view moved.
    QCOMPARE(input()->caretLine(), CaretLine);
    QCOMPARE(input()->caretCharIndex(), CaretIndex);
    QCOMPARE(input()->wholeText(), text);
    QVERIFY(input()->isUndoAvailable());
    QCOMPARE(Form->focusWidget(), input());
  }

  // ---- Modified lines ----------------------------------------------------------------------

  void modifiedLines() {
    // Short helpers that type into the input, press one key there, and place its caret.
    const auto Keys = [this](const QString& Typed) { QTest::keyClicks(input(), Typed); };
    const auto Key = [this](Qt::Key K, Qt::KeyboardModifiers M = {}) { QTest::keyClick(input(), K, M); };
    const auto GoTo = [this](int Line, int Index) { moveCaret(input(), Line, Index); };
    // Five lines numbered 0 to 4: "[", "a" with comma, "b" with comma, "c", "]"; being a paste
    // they start with no marks.
    pasteIntoInput(QStringLiteral("[\r\n\"a\",\r\n\"b\",\r\n\"c\"\r\n]"));
    input()->setFocus();
    QCOMPARE(input()->modifiedLines(), QList<int>());

    GoTo(1, 4);
    Keys(QStringLiteral(" 1,"));  // line 1 changed
    QCOMPARE(input()->modifiedLines(), QList<int>({1}));
    GoTo(3, 3);
    Key(Qt::Key_Return);  // a new line 4 after "c"; "c" itself reads as before
    Keys(QStringLiteral("\"d\""));
    QCOMPARE(input()->wholeText(), QStringLiteral("[\r\n\"a\", 1,\r\n\"b\",\r\n\"c\"\r\n\"d\"\r\n]"));
    QCOMPARE(input()->modifiedLines(), QList<int>({1, 4}));

    // Undo brings line 4 away and line 1 back: each loses its mark.
    while (input()->modifiedLines().contains(4)) input()->undoStep();
    QCOMPARE(input()->modifiedLines(), QList<int>({1}));
    while (input()->isUndoAvailable() && input()->modifiedLines() != QList<int>()) input()->undoStep();
    QCOMPARE(input()->wholeText(), QStringLiteral("[\r\n\"a\",\r\n\"b\",\r\n\"c\"\r\n]"));
    QCOMPARE(input()->modifiedLines(), QList<int>());

    // Typing a line back as it was also clears its mark; a line deleted whole leaves none.
    GoTo(2, 3);
    Key(Qt::Key_Backspace);
    QCOMPARE(input()->modifiedLines(), QList<int>({2}));
    Keys(QStringLiteral("\""));
    QCOMPARE(input()->modifiedLines(), QList<int>());
    GoTo(2, 0);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    QCOMPARE(input()->wholeText(), QStringLiteral("[\r\n\"a\",\r\n\"c\"\r\n]"));
    QCOMPARE(input()->modifiedLines(), QList<int>());
  }

  void modifiedLinesStartAfresh_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("paste") << "ToolButton1";
    QTest::newRow("remove escapes") << "ToolButton3";
  }
  void modifiedLinesStartAfresh() {
    QFETCH(QString, command);
    pasteIntoInput(QStringLiteral("\"[\\\"x\\\",\r\n\\\"y\\\"]\""));
    input()->setFocus();
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(input(), QStringLiteral(" "));
    QCOMPARE(input()->modifiedLines(), QList<int>({1}));
    // The paste button pastes the same text again, still on the clipboard, and removing escapes
    // rewrites the text; either way the marks start afresh.
    click(qPrintable(command));
    QCOMPARE(input()->modifiedLines(), QList<int>());
    // The output, set by Format, starts unmarked too; editing it marks its lines.
    input()->setWholeText(u"[1,2]");
    click("Button1");
    QCOMPARE(output()->modifiedLines(), QList<int>());
    moveCaret(output(), 1, 0);
    QTest::keyClicks(output(), QStringLiteral("0"));
    QCOMPARE(output()->modifiedLines(), QList<int>({1}));
  }

  void longLineMarkGoesOnUndo() {
    // A line far too long to hash on every key is marked when typed in and unmarked again when
    // undo brings its text back; redo marks it again.
    const QString Long = QStringLiteral("[") + QString(200000, u'7') + QStringLiteral("]");
    pasteIntoInput(Long + QStringLiteral("\r\n[2]"));
    input()->setFocus();
    input()->setSelection(100000, 100000);
    QTest::keyClicks(input(), QStringLiteral("8"));
    QCOMPARE(input()->modifiedLines(), QList<int>({0}));
    QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(input()->wholeText(), Long + QStringLiteral("\r\n[2]"));
    QCOMPARE(input()->modifiedLines(), QList<int>());
    QTest::keyClick(input(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(input()->modifiedLines(), QList<int>({0}));
    // Lines split off the long one are new; undo joins them back into the base line.
    input()->setSelection(50000, 50000);
    QTest::keyClick(input(), Qt::Key_Return);
    QCOMPARE(input()->modifiedLines(), QList<int>({0, 1}));
    QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(input()->modifiedLines(), QList<int>());
  }

  // ---- Theme -------------------------------------------------------------------------------

  // The light colours JSON has always been shown in, as both editors paint them.
  void lightThemePaintsTheJsonColours() {
    // One line holding member names, a string, a number, a keyword, and colons, commas and braces.
    pasteIntoInput(QStringLiteral(R"({"name": "value", "count": 12345, "flag": true})"));
    click("Button1");
    // Each token kind with its light colour as 0xRRGGBB; each must be the editor's colour for that
    // kind and must also appear among the pixels it painted.
    const struct {
      TToken Kind;
      QRgb Colour;
    } Cases[] = {
        {TToken::String, 0x7f0000},   {TToken::MemberName, 0x880ae8}, {TToken::Keyword, 0x0bcea7},
        {TToken::Number, 0x007f7f},   {TToken::Operator, 0x18644a},
    };
    const auto Check = [&Cases](TSynMemo* Editor) {
      // Plain text takes the palette's own Base and Text, and an unclosed string has a paper of
      // its own, 0xff0000.
      QCOMPARE(Editor->tokenPaper(TToken::Plain), Editor->palette().color(QPalette::Base));
      QCOMPARE(Editor->tokenColour(TToken::Plain), Editor->palette().color(QPalette::Text));
      QCOMPARE(Editor->tokenPaper(TToken::UnclosedString), QColor(0xff0000));
      // The viewport is grabbed and converted to RGB32; masking each pixel with 0xffffff drops its
      // alpha byte, so pixels compare with the plain colours in Cases.
      const QImage Shown = Editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QSet<QRgb> Painted;
      for (int Y = 0; Y < Shown.height(); ++Y) {
        for (int X = 0; X < Shown.width(); ++X) Painted.insert(Shown.pixel(X, Y) & 0xffffff);
      }
      for (const auto& Case : Cases) {
        QCOMPARE(Editor->tokenColour(Case.Kind), QColor(Case.Colour));
        QVERIFY2(Painted.contains(Case.Colour), qPrintable(QString::number(Case.Colour, 16)));
      }
    };
    Check(input());
    Check(output());
  }

  // Four dark papers, from black to a dark blue, each with a light text colour.
  void darkPaletteIsReadable_data() {
    QTest::addColumn<QColor>("paper");
    QTest::addColumn<QColor>("text");
    QTest::newRow("dark grey paper") << QColor(36, 36, 36) << QColor(238, 238, 236);
    QTest::newRow("black paper") << QColor(0, 0, 0) << QColor(255, 255, 255);
    QTest::newRow("lighter grey paper") << QColor(80, 80, 84) << QColor(250, 250, 250);
    QTest::newRow("dark blue paper") << QColor(25, 30, 60) << QColor(220, 220, 230);
  }
  void darkPaletteIsReadable() {
    QFETCH(QColor, paper);
    QFETCH(QColor, text);
    // The palette in force before, set again once the dark checks pass.
    const QPalette Light = QApplication::palette();
    QPalette Dark = Light;
    Dark.setColor(QPalette::Base, paper);
    Dark.setColor(QPalette::Text, text);
    // Window and Button get the paper made 20% lighter (lighter(120)); Base and Text carry the
    // row's own colours.
    Dark.setColor(QPalette::Window, paper.lighter(120));
    Dark.setColor(QPalette::WindowText, text);
    Dark.setColor(QPalette::Button, paper.lighter(120));
    Dark.setColor(QPalette::ButtonText, text);
    // Set on the running window, as a desktop switching its theme does.
    QApplication::setPalette(Dark);
    const auto Check = [&](auto* Editor) {
      // QTRY_ waits for the editor to take up the new palette; Plain then has the row's paper and
      // text, and the theme reads dark.
      QTRY_COMPARE(Editor->tokenPaper(TToken::Plain), paper);
      QVERIFY(Editor->theme().Dark);
      QCOMPARE(Editor->tokenColour(TToken::Plain), text);
      // Every token kind, from 0 to TokenCount − 1, must reach a contrast ratio of at least 4.5
      // against its own paper.
      for (int I = 0; I < TokenCount; ++I) {
        const auto Kind = TToken(I);
        const double Ratio = ContrastRatio(Editor->tokenColour(Kind), Editor->tokenPaper(Kind));
        QVERIFY2(Ratio >= 4.5, qPrintable(QStringLiteral("token %1: %2:1").arg(I).arg(Ratio)));
      }
    };
    Check(input());
    Check(output());
    // A failing QVERIFY or QTRY_ inside Check returns only from the lambda, so the test asks
    // whether it has failed before going on.
    if (QTest::currentTestFailed()) return;
    // And back to light when the desktop switches back.
    QApplication::setPalette(Light);
    // Switching back returns the editors to light; the light keyword colour shows the light set is
    // in use again.
    QTRY_VERIFY(!input()->theme().Dark);
    QCOMPARE(input()->tokenColour(TToken::Keyword), QColor(0x0bcea7));
  }

  // ---- Open a file -------------------------------------------------------------------------

  void openFile_data() {
    // The bytes written to a file, what the input must hold after opening it, and for failing rows
    // the message; rows meant to succeed have a null message.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("opened");   // the input afterwards; a null string: as it was
    QTest::addColumn<QString>("message");  // the output's second line; %1 stands for the path
    QTest::newRow("breaks of every kind made CR LF")
        << QByteArray("[1,\n2,\r3,\r\n4]") << QStringLiteral("[1,\r\n2,\r\n3,\r\n4]") << QString();
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBF[\"\xD0\x94\"]") << QStringLiteral("[\"Д\"]") << QString();
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("") << QString();
    // In [ " then the bad byte, that byte is the third, offset 2; after the three-byte mark, [ is
    // at 3, the quote at 4 and the bad byte at 5, so offsets count the file's bytes, mark
    // included.
    QTest::newRow("not UTF-8")
        << QByteArray("[\"\xFF\"]") << QString() << QStringLiteral("invalid UTF-8 in '%1' at byte offset 2");
    QTest::newRow("not UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[\"\xC3\"]") << QString() << QStringLiteral("invalid UTF-8 in '%1' at byte offset 5");
  }
  void openFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("in.json"));
    QVERIFY(writeFile(Path, bytes));
    // The paste gives the input an undo step: on success one undo gives "old input" back, on
    // failure the input is never touched, so both branches end at "old input".
    pasteIntoInput(QStringLiteral("old input"));
    output()->setWholeText(u"old output");
    Form->openFile(Path);
    if (message.isNull()) {
      QCOMPARE(input()->wholeText(), opened);
      QCOMPARE(output()->wholeText(), QStringLiteral("old output"));
      QCOMPARE(input()->modifiedLines(), QList<int>());
      click("ToolButton5");  // one change: undo gives the old input back
    } else {
      // The output is the file heading line followed by the message with the path put in for %1,
      // and no line of it is marked.
      QCOMPARE(output()->wholeText(), Lines({"Не прочитать файл", message.arg(Path)}));
      QCOMPARE(output()->modifiedLines(), QList<int>());
    }
    QCOMPARE(input()->wholeText(), QStringLiteral("old input"));
  }

  void openFileThatCannotBeRead() {
    QTemporaryDir Dir;
    pasteIntoInput(QStringLiteral("old input"));
    const QString Missing = Dir.filePath(QStringLiteral("missing.json"));
    // A path that does not exist fails at opening with the system's message; a folder opens but
    // fails at reading with a message of its own.
    Form->openFile(Missing);
    QCOMPARE(output()->wholeText(),
             Lines({"Не прочитать файл", QStringLiteral("cannot open '%1': No such file or directory").arg(Missing)}));
    Form->openFile(Dir.path());  // a folder opens but cannot be read
    QCOMPARE(output()->wholeText(),
             Lines({"Не прочитать файл", QStringLiteral("cannot read '%1': Is a directory").arg(Dir.path())}));
    QCOMPARE(input()->wholeText(), QStringLiteral("old input"));
    // After both failures the input still has its paste to take back.
    QVERIFY(input()->isUndoAvailable());
  }

  // What is not a regular file, or holds more than the memory can, is refused before a byte is
  // read: /dev/zero never ends, a FIFO without a writer never answers, and 4 GB of blanks would
  // end the program part way. The input stays as it was, with its history.
  void openRefusesWhatCannotBeHeld_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a device") << "device" << "cannot read '%1': a device, not a regular file";
    QTest::newRow("a FIFO") << "fifo" << "cannot read '%1': a FIFO, not a regular file";
    QTest::newRow("a folder") << "folder" << "cannot read '%1': Is a directory";
    QTest::newRow("4 GB of blanks, sparse") << "sparse" << "cannot read '%1': 4294967296 bytes, more than the memory can hold";
  }
  void openRefusesWhatCannotBeHeld() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir Dir;
    // A file named in inside the temporary folder, made a FIFO or a sparse file below; the device
    // and folder rows use other paths instead.
    QString Path = Dir.filePath(QStringLiteral("in"));
    if (kind == QLatin1String("device")) {
      Path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("fifo")) {
      QCOMPARE(mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
      Path = Dir.path();
    } else {
      QFile F(Path);
      QVERIFY(F.open(QIODevice::WriteOnly));
      // Larger than a tenth of this machine's memory, or the file is not refused for its size.
      if (qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 10 >= (qint64(1) << 32))
        QSKIP("this machine could hold a text of 4 GB");
      // resize to 1 << 32 gives a file of 4294967296 bytes, the number the message reports. The
      // check above skips machines where a tenth of memory reaches 4 GiB: with 16 GiB a tenth is
      // 1.6 GiB and the row runs, with 64 GiB it is 6.4 GiB and the row is skipped.
      if (!F.resize(qint64(1) << 32)) QSKIP("no sparse file of 4 GB here");
    }
    pasteIntoInput(QStringLiteral("old input"));
    // Each kind is refused with a message saying what it is, and the input keeps its old text and
    // its history.
    Form->openFile(Path);
    QCOMPARE(output()->wholeText(), Lines({"Не прочитать файл", message.arg(Path)}));
    QCOMPARE(input()->wholeText(), QStringLiteral("old input"));
    QVERIFY(input()->isUndoAvailable());
  }

  void dropFile_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("on the input") << "SynMemo2";
    QTest::newRow("on the output") << "SynMemo1";
  }
  void dropFile() {
    QFETCH(QString, target);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("dropped.json"));
    QVERIFY(writeFile(Path, "{\"dropped\": true}\n"));
    pasteIntoInput(QStringLiteral("old input"));
    // The file is dropped on either editor, and its text goes into the input in both cases.
    auto* Editor = Form->findChild<QAbstractScrollArea*>(target);
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path)});
    Data.setText(Path);  // file managers offer the name as text as well; it must not be inserted
    const QPoint At = Editor->viewport()->rect().center();
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor->viewport(), &Enter);
    // The editor accepts the drag on entry for a list of file URLs.
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor->viewport(), &Drop);
    // The file's trailing LF arrives as CR LF, and the path also offered as text is nowhere in the
    // input.
    QCOMPARE(input()->wholeText(), QStringLiteral("{\"dropped\": true}\r\n"));
    // One Ctrl+Z brings the old input back, so opening by a drop is a single change.
    QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(input()->wholeText(), QStringLiteral("old input"));
  }

  // ---- Hostile input ---------------------------------------------------------------------

  void deepNesting() {
    // 10,000 levels format: 20,001 lines, 300 million characters, the root's brackets at the ends.
    input()->setWholeText(QString(10000, u'[') + QString(10000, u']'));
    // 20001 lines are 10000 opening lines, one empty line for the innermost [] (as {} prints with
    // an empty middle line in format_data) and 10000 closing lines.
    click("Button1");
    QCOMPARE(output()->lineCount(), 20001);
    QCOMPARE(output()->length(), 300030000);
    // The output starts with the outer "[" and its CR LF, and its last line, from lineStart(20000)
    // to the end, is the outer "]" alone.
    QCOMPARE(output()->text(0, 3), QStringLiteral("[\r\n"));
    QCOMPARE(output()->text(output()->lineStart(20000), output()->length()), QStringLiteral("]"));
    // Deeper text is refused where the limit is crossed, unclosed or not.
    for (const int Depth : {100000, 1000000}) {
      // 100000 brackets, closed, and 1000000, left open, fail with the same message at the same
      // column, so the refusal does not depend on the text's length or its end.
      input()->setWholeText(QString(Depth, u'[') + QString(Depth == 100000 ? Depth : 0, u']'));
      click("Button1");
      QCOMPARE(output()->wholeText(), Lines({"Не разобрать ничего", "Nesting too deep. (Line: 1 Col: 10001)"}));
    }
  }
};

int main(int argc, char* argv[]) {
  // Tests run offscreen unless QT_QPA_PLATFORM already names a platform, so no display is needed;
  // it is set before QApplication is made, which picks its platform when constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  // qExec runs each private slot as a test, filling its rows from the matching _data slot first,
  // with init() before each test and cleanup() after it.
  TAppTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "app_test.moc"

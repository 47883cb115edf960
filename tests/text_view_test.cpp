// The editor view driven as a user drives it: keys, mouse, clipboard, input methods and screen
// readers, under the offscreen platform.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "editor/TextView.h"
#include "tests/FailingNew.h"

using brakolin::editor::TTextView;

namespace {

QString Crlf(const char* S) { return QString::fromUtf8(S).replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// A key and its modifiers, for the case tables.
struct TKey {
  Qt::Key Key;
  Qt::KeyboardModifiers Mods;
};

}  // namespace

Q_DECLARE_METATYPE(QList<int>)

class TTextViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTextView> View;

  // A cell's centre in viewport coordinates (row on screen, cell from the left).
  QPoint cellCentre(int Row, int Cell) const {
    const QFontMetricsF M(QFont(QStringLiteral("Courier New"), 10));
    const qreal W = M.horizontalAdvance(QLatin1Char('M'));
    return QPoint(int(4 + (Cell + 0.5) * W), int((Row + 0.5) * std::ceil(M.lineSpacing())));
  }

 private Q_SLOTS:
  void init() {
    View = std::make_unique<TTextView>();
    View->resize(400, 200);
    View->show();
    QVERIFY(QTest::qWaitForWindowExposed(View.get()));
    View->setFocus();
  }
  void cleanup() {
    View.reset();
    QApplication::clipboard()->clear();
  }

  void keys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");  // typed after the keys
    QTest::addColumn<QList<int>>("keys");  // key, modifiers, key, modifiers, ...
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    const auto K = [](std::initializer_list<TKey> L) {
      QList<int> Out;
      for (const TKey& X : L) Out << X.Key << int(X.Mods);
      return Out;
    };
    const Qt::KeyboardModifiers N = Qt::NoModifier, C = Qt::ControlModifier, S = Qt::ShiftModifier;
    QTest::newRow("typing and Return") << "" << "" << K({{Qt::Key_A, N}, {Qt::Key_B, N}, {Qt::Key_Return, N}, {Qt::Key_C, N}})
                                       << Crlf("ab\nc") << 5 << 5;
    QTest::newRow("backspace takes a surrogate pair") << "x😀" << "" << K({{Qt::Key_End, N}, {Qt::Key_Backspace, N}}) << "x" << 1 << 1;
    QTest::newRow("left steps over CR LF") << Crlf("a\nb") << "" << K({{Qt::Key_End, C}, {Qt::Key_Left, N}, {Qt::Key_Left, N}})
                                           << Crlf("a\nb") << 1 << 1;
    QTest::newRow("backspace joins lines") << Crlf("a\nb") << "" << K({{Qt::Key_End, C}, {Qt::Key_Left, N}, {Qt::Key_Backspace, N}})
                                           << "ab" << 1 << 1;
    QTest::newRow("delete joins lines") << Crlf("a\nb") << "" << K({{Qt::Key_End, N}, {Qt::Key_Delete, N}}) << "ab" << 1 << 1;
    QTest::newRow("ctrl+right by words") << "{\"name\": 12}" << "" << K({{Qt::Key_Right, C}, {Qt::Key_Right, C}, {Qt::Key_Right, C}})
                                         << "{\"name\": 12}" << 9 << 9;
    QTest::newRow("shift+end selects, typing replaces") << "abc def" << "X" << K({{Qt::Key_Right, C}, {Qt::Key_End, S}})
                                                        << "abc X" << 5 << 5;
    QTest::newRow("home goes to the first non-blank, then the start") << "   [1]" << "" << K({{Qt::Key_End, N}, {Qt::Key_Home, N}})
                                                                      << "   [1]" << 3 << 3;
    QTest::newRow("home twice") << "   [1]" << "" << K({{Qt::Key_End, N}, {Qt::Key_Home, N}, {Qt::Key_Home, N}}) << "   [1]" << 0 << 0;
    QTest::newRow("select all and delete") << Crlf("a\nb") << "" << K({{Qt::Key_A, C}, {Qt::Key_Delete, N}}) << "" << 0 << 0;
    QTest::newRow("tab is typed") << "ab" << "" << K({{Qt::Key_Right, N}, {Qt::Key_Tab, N}}) << "a\tb" << 2 << 2;
    QTest::newRow("ctrl+shift+end selects to the end") << Crlf("a\nbc") << "" << K({{Qt::Key_Right, N}, {Qt::Key_End, C | S}})
                                                       << Crlf("a\nbc") << 5 << 1;
    QTest::newRow("down keeps the column") << Crlf("abcd\nx\nabcd") << "" << K({{Qt::Key_End, N}, {Qt::Key_Down, N}, {Qt::Key_Down, N}})
                                           << Crlf("abcd\nx\nabcd") << 13 << 13;
    QTest::newRow("insert overwrites") << "abc" << "XY" << K({{Qt::Key_Insert, N}}) << "XYc" << 2 << 2;
    QTest::newRow("overwriting stops at the line break") << Crlf("ab\ncd") << "XYZ" << K({{Qt::Key_Right, N}, {Qt::Key_Insert, N}})
                                                         << Crlf("aXYZ\ncd") << 4 << 4;
    QTest::newRow("insert twice inserts") << "abc" << "X" << K({{Qt::Key_Insert, N}, {Qt::Key_Insert, N}}) << "Xabc" << 1 << 1;
    QTest::newRow("ctrl+backspace takes a word") << "abc def" << "" << K({{Qt::Key_End, N}, {Qt::Key_Backspace, C}}) << "abc " << 4 << 4;
  }
  void keys() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    View->setWholeText(text);
    for (qsizetype I = 0; I + 1 < keys.size(); I += 2) {
      QTest::keyClick(View.get(), Qt::Key(keys[I]), Qt::KeyboardModifiers(keys[I + 1]));
    }
    if (!typed.isEmpty()) QTest::keyClicks(View.get(), typed);
    QCOMPARE(View->wholeText(), expected);
    QCOMPARE(int(View->caretPosition()), caret);
    QCOMPARE(int(View->anchorPosition()), anchor);
  }

  void keyTextWithABreak() {
    // Key text of several units (as some input tools send) keeps line breaks CR LF.
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("a\nb"));
    QApplication::sendEvent(View.get(), &Key);
    QCOMPARE(View->wholeText(), QStringLiteral("a\r\nb"));
    QCOMPARE(View->lineCount(), 2);
    QCOMPARE(View->caretPosition(), 4);
  }
  void folding() {
    const QString Text = Crlf("{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\n    \"c\": \"x]\"\n  },\n  \"d\": []\n}");
    View->setWholeText(Text);
    View->setWordWrap(false);
    // Fold at the caret from the keys: the line stays, the three under it go; numbers still
    // count the text's lines.
    View->setSelection(View->lineStart(1) + 3, View->lineStart(1) + 3);
    QTest::keyClick(View.get(), Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(View->isFolded(1));
    QCOMPARE(View->rowCount(), 7);
    QCOMPARE(View->lineCount(), 10);
    QVERIFY(View->isLineHidden(3));
    // The caret steps over the fold, down and right alike.
    QTest::keyClick(View.get(), Qt::Key_Down);
    QCOMPARE(View->caretLine(), 6);
    QTest::keyClick(View.get(), Qt::Key_Up);
    QTest::keyClick(View.get(), Qt::Key_End);
    QTest::keyClick(View.get(), Qt::Key_Right);
    QCOMPARE(View->caretPosition(), View->lineStart(5));
    QTest::keyClick(View.get(), Qt::Key_Left);
    QCOMPARE(View->caretPosition(), View->lineEnd(1));
    // Copying over the fold copies what it hides.
    View->setSelection(View->lineStart(1), View->lineEnd(5));
    View->copy();
    QCOMPARE(QApplication::clipboard()->text(), Text.mid(int(View->lineStart(1)), int(View->lineEnd(5) - View->lineStart(1))));
    // Inside the fold, the caret would rest at its opening line.
    View->setSelection(View->lineStart(3), View->lineStart(3));
    QVERIFY(!View->isLineHidden(View->caretLine() - 1));
    // A paint with the fold's count.
    QImage Image(View->viewport()->size(), QImage::Format_RGB32);
    View->viewport()->render(&Image);
    // Fold the innermost block holding the caret from inside it; unfold from the keys.
    View->setSelection(View->lineStart(6) + 4, View->lineStart(6) + 4);
    View->foldAtCaret();
    QVERIFY(View->isFolded(5));
    QCOMPARE(View->caretLine(), 6);
    QTest::keyClick(View.get(), Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!View->isFolded(5));
    // All, none, to a level.
    View->foldAll();
    QCOMPARE(View->rowCount(), 1);
    QCOMPARE(View->caretPosition(), View->lineEnd(0));
    View->unfoldAll();
    QCOMPARE(View->rowCount(), 10);
    QTest::keyClick(View.get(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(View->foldCount(), 2);
    QCOMPARE(View->rowCount(), 5);
    // Going to a hidden line opens its fold.
    View->goToLine(7);
    QVERIFY(!View->isFolded(5));
    QVERIFY(View->isFolded(1));
    // An edit that reaches into a fold opens it, and undo keeps the text whole.
    View->setSelection(View->lineEnd(0), View->lineStart(2));
    View->insertText(QStringLiteral("["));
    QCOMPARE(View->foldCount(), 0);
    View->undoStep();
    QCOMPARE(View->wholeText(), Text);
  }
  void undoRedo() {
    View->setWholeText(u"[]");
    QTest::keyClick(View.get(), Qt::Key_Right);
    QTest::keyClicks(View.get(), "123");  // one step of typing
    QTest::keyClick(View.get(), Qt::Key_Left);
    QTest::keyClicks(View.get(), "x");  // the caret moved: a step of its own
    QCOMPARE(View->wholeText(), QStringLiteral("[12x3]"));
    QTest::keyClick(View.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("[123]"));
    QTest::keyClick(View.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("[]"));
    QCOMPARE(View->caretPosition(), 1);
    QVERIFY(!View->isUndoAvailable());
    QTest::keyClick(View.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("[123]"));
    QTest::keyClick(View.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("[12x3]"));
    // A new change drops what waited for a redo.
    QTest::keyClick(View.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClicks(View.get(), "y");
    QVERIFY(!View->isRedoAvailable());
  }

  void pasteIsOneStep() {
    View->setWholeText(u"ab");
    QTest::keyClick(View.get(), Qt::Key_End);
    QApplication::clipboard()->setText(QStringLiteral("1\n2\r3\r\n4"));
    QTest::keyClick(View.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(View->wholeText(), Crlf("ab1\n2\n3\n4"));
    QCOMPARE(View->caretLine(), 4);
    View->undoStep();
    QCOMPARE(View->wholeText(), QStringLiteral("ab"));
    View->redoStep();
    QCOMPARE(View->wholeText(), Crlf("ab1\n2\n3\n4"));
  }

  void largeUndoneTextComesBack() {
    // Text set aside for a redo goes to a file when large; it must come back whole.
    QString Big;
    for (int I = 0; I < 300000; ++I) Big += QStringLiteral("{\"k\":%1},").arg(I);
    View->insertText(Big);
    View->undoStep();
    QCOMPARE(View->length(), 0);
    View->redoStep();
    QCOMPARE(View->wholeText(), Big);
  }

  // Edits under memory faults: each allocation of an edit made to fail in turn (then every large
  // one; for undo and redo, every one from the Nth on, so that putting the text back after a
  // failure may not ask for memory). A try that fails leaves the text and the history as they
  // were; the one that gets through leaves the whole result, and undo and redo give back the
  // texts before and after.
  void editsUnderMemoryFaults_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("faults");  // 0 the Nth allocation, 1 large ones, 2 all from the Nth
    const char* const Names[] = {"paste over everything", "insert in the middle", "replace the whole text",
                                 "text set as pasted",    "undo of a paste",      "redo of a paste",
                                 "typing joined to a step"};
    for (int Op = 0; Op < 7; ++Op) {
      QTest::addRow("%s, Nth allocation", Names[Op]) << Op << 0;
      QTest::addRow("%s, large allocations", Names[Op]) << Op << 1;
      if (Op == 4 || Op == 5) QTest::addRow("%s, all from the Nth allocation", Names[Op]) << Op << 2;
    }
  }
  void editsUnderMemoryFaults() {
    QFETCH(int, op);
    QFETCH(int, faults);
    const bool bySize = faults == 1;
    QString Before;
    for (int I = 0; I < 3000; ++I) Before += QStringLiteral("{\"k\": %1, \"😀\": \"\t\"},\r\n").arg(I);
    Before += QString(5000, QChar(u'x'));
    QString Pasted;
    for (int I = 0; I < 40000; ++I) Pasted += QStringLiteral("[%1,\n\"漢字\"]").arg(I);
    const QString PastedCrLf = QString(Pasted).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The text before and after the operation, and the operation.
    QString Start, After;
    std::function<void()> Op;
    const auto Setup = [&] {
      View->setWholeText(Before);
      switch (op) {
        case 0:
          View->selectAll();
          QApplication::clipboard()->setText(Pasted);
          Op = [&] { View->pasteClipboard(); };
          After = PastedCrLf;
          break;
        case 1:
          View->setSelection(1000, 1000);
          Op = [&] { View->insertText(Pasted); };
          After = Before.left(1000) + PastedCrLf + Before.mid(1000);
          break;
        case 2:
          Op = [&] { View->replaceWholeText(Pasted); };
          After = PastedCrLf;
          break;
        case 3:
          Op = [&] { View->setTextAsPasted(Pasted); };
          After = PastedCrLf;
          break;
        case 4:
          View->selectAll();
          View->insertText(Pasted);
          Op = [&] { View->undoStep(); };
          After = Before;
          break;
        case 5:
          View->selectAll();
          View->insertText(Pasted);
          View->undoStep();
          Op = [&] { View->redoStep(); };
          After = PastedCrLf;
          break;
        case 6:
          View->setSelection(10, 10);
          QTest::keyClicks(View.get(), "ab");
          View->setSelection(12, 12);
          Op = [&] { QTest::keyClicks(View.get(), "c"); };
          After = Before.left(10) + QStringLiteral("abc") + Before.mid(10);
          break;
      }
      Start = View->wholeText();
    };
    bool Through = false;
    // Every one of the first allocations, then ever sparser ones, to the end of the longest.
    for (long N = 0; N < 10000000 && !Through; N += 1 + N / 16) {
      Setup();
      const bool HadUndo = View->isUndoAvailable(), HadRedo = View->isRedoAvailable();
      if (bySize) {
        test::FailFrom(std::size_t(1) << 16);
      } else if (faults == 2) {
        test::FailAllAfter(N);
      } else {
        test::FailAfter(N);
      }
      const long Failures = test::GFailures;
      bool Failed = false;
      try {
        Op();
      } catch (const std::bad_alloc&) {
        Failed = true;
      }
      test::StopFailing();
      if (Failed || (test::GFailures > Failures && View->wholeText() == Start)) {
        QCOMPARE(View->wholeText(), Start);
        QCOMPARE(View->isUndoAvailable(), HadUndo);
        QCOMPARE(View->isRedoAvailable(), HadRedo);
        // The history as it was: the steps before still undo and redo.
        if (HadUndo) {
          View->undoStep();
          View->redoStep();
          QCOMPARE(View->wholeText(), Start);
        }
        if (bySize) break;
        continue;
      }
      Through = true;
      QCOMPARE(View->wholeText(), After);
      // Taken back and made again; an undo is taken back by a redo. A text set as pasted
      // undoes to an empty editor.
      const bool Undid = op == 4;
      Undid ? View->redoStep() : View->undoStep();
      QCOMPARE(View->wholeText(), op == 3 ? QString() : Start);
      Undid ? View->undoStep() : View->redoStep();
      QCOMPARE(View->wholeText(), After);
    }
    if (!bySize) QVERIFY(Through);
  }

  // Screen readers are told the text an edit removed, not blanks in its place: for a deleted
  // selection, a typed replacement and a whole text replaced (as Format does).
  void removedTextReachesScreenReaders() {
    static QStringList Removed;
    Removed.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* E) {
      if (E->type() == QAccessible::TextRemoved) Removed << static_cast<QAccessibleTextRemoveEvent*>(E)->textRemoved();
    });
    QAccessible::setActive(true);
    // The bridge connects to the accessibility bus between events: given a moment where it must.
    if (qEnvironmentVariableIsSet("BRAKOLIN_A11Y_REQUIRED")) (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    if (!QAccessible::isActive()) {
      QAccessible::installUpdateHandler(nullptr);
      // Offscreen there is no bridge; tests/a11y_session.sh runs this where there is one.
      if (qEnvironmentVariableIsSet("BRAKOLIN_A11Y_REQUIRED")) QFAIL("the accessibility bridge did not become active");
      QSKIP("no accessibility bridge to make active here");
    }
    View->setWholeText(u"alpha beta");
    Removed.clear();
    View->setSelection(6, 10);
    QTest::keyClick(View.get(), Qt::Key_Delete);
    View->setSelection(0, 2);
    QTest::keyClicks(View.get(), QStringLiteral("x"));
    View->setWholeText(u"[1]");
    QAccessible::installUpdateHandler(nullptr);
    QCOMPARE(Removed, QStringList({QStringLiteral("beta"), QStringLiteral("al"), QStringLiteral("xpha ")}));
  }

  void cutCopyPaste() {
    View->setWholeText(u"abc");
    View->setSelection(1, 3);
    QTest::keyClick(View.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc"));
    QTest::keyClick(View.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(View->wholeText(), QStringLiteral("a"));
    QTest::keyClick(View.get(), Qt::Key_Home);
    View->pasteClipboard();
    QCOMPARE(View->wholeText(), QStringLiteral("bca"));
  }

  // UTF-8 pasted in pieces goes straight into the text; the result, the caret and the history
  // must be those of the toolkit's road (QString::fromUtf8 of the joined pieces, then
  // insertText or setTextAsPasted) however the pieces are cut.
  void insertUtf8AsTheToolkitDecodes_data() {
    QTest::addColumn<QByteArrayList>("Pieces");
    QTest::addColumn<bool>("Fresh");
    const QList<std::pair<const char*, QByteArrayList>> Cases = {
        {"empty", {}},
        {"empty piece", {""}},
        {"ascii", {"[1,2]"}},
        {"crlf", {"a\r\nb\r\n"}},
        {"lone cr and lf", {"a\rb\nc\n\r\r\n"}},
        {"cr lf cut between pieces", {"a\r", "\nb\r", "", "\n"}},
        {"cr at the very end", {"ab\r"}},
        {"invalid bytes", {"a\xff\xfe b \xc3( \xe2\x82x \xed\xa0\x80 \xc0\xaf \xf8\x88\x80\x80\x80 \x80"}},
        {"four-byte character cut into pieces", {"x\xf0\x9f", "\x98\x80y\xf0", "\x9f", "\x98", "\x80"}},
        {"cut sequence at the end", {"ab\xf0\x9f\x98"}},
        {"cut sequence before a break", {"ab\xe2\x82", "\r\n"}},
        {"invalid bytes one at a time", {"\xed", "\xa0", "\x80", "\xc0", "\xaf", "\xf8\x88", "\x80", "\xe2", "\x82"}},
        {"byte order mark", {"\xef\xbb\xbf{}"}},
        {"byte order mark cut", {"\xef", "\xbb", "\xbf{}"}},
        {"byte order mark later on", {"ab", "\xef\xbb\xbf" "c", "\xef\xbb", "\xbf"}},
        {"NUL", {QByteArray("a\0b", 3)}},
    };
    for (const auto& [Name, Pieces] : Cases) {
      QTest::addRow("%s, inserted", Name) << Pieces << false;
      QTest::addRow("%s, fresh", Name) << Pieces << true;
    }
    // Long enough to cross the decoder's blocks, with characters and breaks cut at odd places.
    QByteArray Long;
    for (int I = 0; Long.size() < 200000; ++I) Long += I % 7 == 0 ? "é😀\r" : I % 5 == 0 ? "\n€\xff" : "ab";
    QByteArrayList Cut;
    for (qsizetype At = 0; At < Long.size(); At += 16381) Cut << Long.mid(At, 16381);
    QTest::addRow("long, cut at odd places, inserted") << Cut << false;
    QTest::addRow("long, cut at odd places, fresh") << Cut << true;
    // Lone line feeds make more units than bytes, past the room made for the bytes: the pieces
    // are copied out of their blocks (by two threads, at this size) instead of taken as they lie.
    const QByteArray Feeds = QByteArray("ab\n").repeated(1600000);
    QByteArrayList Parts;
    for (qsizetype At = 0; At < Feeds.size(); At += 1 << 20) Parts << Feeds.mid(At, 1 << 20);
    QTest::addRow("more units than bytes, inserted") << Parts << false;
    QTest::addRow("more units than bytes, fresh") << Parts << true;
  }
  void insertUtf8AsTheToolkitDecodes() {
    QFETCH(QByteArrayList, Pieces);
    QFETCH(bool, Fresh);
    const QString Decoded = QString::fromUtf8(Pieces.join());
    TTextView Road;
    for (TTextView* V : {View.get(), &Road}) {
      V->setWholeText(u"old\r\ntext");
      V->setSelection(1, 6);
    }
    std::vector<std::string_view> Views;
    for (const QByteArray& Piece : Pieces) Views.emplace_back(Piece.data(), std::size_t(Piece.size()));
    View->insertUtf8(Views, Fresh);
    if (Fresh) {
      Road.setTextAsPasted(Decoded);
    } else {
      Road.insertText(Decoded);
    }
    QCOMPARE(View->wholeText(), Road.wholeText());
    QCOMPARE(View->lineCount(), Road.lineCount());
    QCOMPARE(View->caretPosition(), Road.caretPosition());
    QCOMPARE(View->hasContent(), Road.hasContent());
    // Typed on at the end: a text taken over with its room must grow as a copied one does.
    for (TTextView* V : {View.get(), &Road}) V->insertText(u"z\n");
    QCOMPARE(View->wholeText(), Road.wholeText());
    QCOMPARE(View->lineCount(), Road.lineCount());
    for (TTextView* V : {View.get(), &Road}) V->undoStep();
    for (TTextView* V : {View.get(), &Road}) V->undoStep();
    QCOMPARE(View->wholeText(), Road.wholeText());
    QCOMPARE(View->isUndoAvailable(), Road.isUndoAvailable());
  }

  void mouse() {
    View->setWholeText(Crlf("first line\nsecond line"));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 3) - QPoint(2, 0));
    QCOMPARE(View->caretPosition(), 12 + 3);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(0, 6) - QPoint(2, 0));
    QCOMPARE(View->selectedText(), Crlf("line\nsec"));
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 8));
    QCOMPARE(View->selectedText(), QStringLiteral("line"));
    // A drag from one cell to another.
    QTest::mousePress(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 0) - QPoint(2, 0));
    QMouseEvent Move(QEvent::MouseMove, cellCentre(0, 5) - QPoint(2, 0), View->viewport()->mapToGlobal(cellCentre(0, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Move);
    QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 5) - QPoint(2, 0));
    QCOMPARE(View->selectedText(), QStringLiteral("first"));
  }

  void homeAndEndOnWrappedRows() {
    // A line of words over several rows: the row's edges first, the line's next.
    QString Line;
    for (int I = 0; I < 40; ++I) Line += QStringLiteral("word ");
    View->setWholeText(QStringLiteral("  ") + Line);
    QVERIFY(View->rowCount() > 2);
    const qint64 Second = View->rowOf(View->caretPosition()) + 1;
    QTest::keyClick(View.get(), Qt::Key_Down);
    QCOMPARE(View->rowOf(View->caretPosition()), Second);
    QTest::keyClick(View.get(), Qt::Key_End);
    const qint64 RowEnd = View->caretPosition();
    QCOMPARE(View->rowOf(RowEnd), Second);
    QVERIFY(RowEnd < View->length());
    QTest::keyClick(View.get(), Qt::Key_End);
    QCOMPARE(View->caretPosition(), View->length());
    View->setSelection(RowEnd - 3, RowEnd - 3);
    QTest::keyClick(View.get(), Qt::Key_Home);
    const qint64 RowStart = View->caretPosition();
    QCOMPARE(View->rowOf(RowStart), Second);
    QVERIFY(RowStart > 2);
    QCOMPARE(View->rowOf(RowStart - 1), Second - 1);
    QTest::keyClick(View.get(), Qt::Key_Home);
    QCOMPARE(View->caretPosition(), 2);  // the line's first non-blank
    QTest::keyClick(View.get(), Qt::Key_Home);
    QCOMPARE(View->caretPosition(), 0);
  }

  void keysThatLeaveOrOpenTheMenu() {
    // ctrl+Tab and ctrl+shift+Tab move the focus out (Tab is typed); shift+F10 opens the menu.
    QWidget Window;
    auto* First = new TTextView(&Window);
    auto* Second = new TTextView(&Window);
    First->setGeometry(0, 0, 200, 100);
    Second->setGeometry(0, 100, 200, 100);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    First->setFocus();
    QTRY_VERIFY(First->hasFocus());
    QTest::keyClick(First, Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(Second->hasFocus());
    QTest::keyClick(Second, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(First->hasFocus());
    QCOMPARE(First->length() + Second->length(), 0);
    QTest::keyClick(First, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QApplication::activePopupWidget()->close();
  }

  void clicksSelectUnits() {
    View->setWholeText(Crlf("{\"a\": [-12.5e3, 7], \"b\": \"ab-12.5 cd\"}\nfirst second third"));
    // A number whole; inside a string, the word.
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 11));
    QCOMPARE(View->selectedText(), QStringLiteral("-12.5e3"));
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 32));
    QCOMPARE(View->selectedText(), QStringLiteral("5"));
    // A third click takes the line with its break.
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    QCOMPARE(View->selectedText(), QStringLiteral("first second third"));
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
    QVERIFY(View->selectedText().endsWith(QStringLiteral("}\r\n")));
    // A double click, then a drag: whole words.
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 8));
    QCOMPARE(View->selectedText(), QStringLiteral("second"));
    QMouseEvent Move(QEvent::MouseMove, cellCentre(1, 15), View->viewport()->mapToGlobal(cellCentre(1, 15)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Move);
    QCOMPARE(View->selectedText(), QStringLiteral("second third"));
    QMouseEvent Back(QEvent::MouseMove, cellCentre(1, 1), View->viewport()->mapToGlobal(cellCentre(1, 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Back);
    QCOMPARE(View->selectedText(), QStringLiteral("first second"));
    QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
    // A click on the selection without a drag puts the caret there.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cellCentre(1, 3) - QPoint(2, 0));
    QVERIFY(!View->hasSelection());
    QCOMPARE(View->caretPosition(), View->lineStart(1) + 3);
  }

  void wrapsBetweenWords() {
    // Rows break after blanks and JSON punctuation, never inside a word that fits on a row.
    for (const QString& Text : {QStringLiteral("[\"") + QString(QStringLiteral("word ")).repeated(120) + QStringLiteral("\"]"),
                                QString(QStringLiteral("{\"key\":[12345,67890],")).repeated(40)}) {
      View->setWholeText(Text);
      QVERIFY(View->rowCount() > 5);
      for (qint64 I = 1; I < Text.size(); ++I) {
        if (Text.at(I - 1).isLetterOrNumber() && Text.at(I).isLetterOrNumber()) QCOMPARE(View->rowOf(I), View->rowOf(I - 1));
      }
    }
  }

  void wrapsLongLinesAndCountsLinesOfText() {
    View->setWholeText(QString(1000, u'x') + QStringLiteral("\r\nend"));
    QVERIFY(View->rowCount() > 10);
    // End goes to the end of the display row first, then of the line.
    QTest::keyClick(View.get(), Qt::Key_End);
    QCOMPARE(View->rowOf(View->caretPosition()), 0);
    QTest::keyClick(View.get(), Qt::Key_End);
    QCOMPARE(View->caretLine(), 1);
    QCOMPARE(View->caretCharIndex(), 1001);
    const qint64 Row = View->rowOf(View->caretPosition());
    QTest::keyClick(View.get(), Qt::Key_Down);
    QCOMPARE(View->caretLine(), 2);
    QCOMPARE(View->rowOf(View->caretPosition()), Row + 1);
    // A narrower view wraps into more rows; the text stays as it is.
    const qint64 Rows = View->rowCount();
    View->resize(200, 200);
    QTRY_VERIFY(View->rowCount() > Rows);
    QCOMPARE(View->length(), 1005);
  }

  void unwrappedLinesScrollSideways() {
    // Each line one row; the caret drags the view sideways, clicks and paint follow the scroll.
    View->setWordWrap(false);
    const QString Long = QString(300, u'a') + QStringLiteral("XYZ") + QString(200, u'b');
    View->setWholeText(Long + QStringLiteral("\r\nshort"));
    QCOMPARE(View->rowCount(), 2);
    QTRY_VERIFY(View->horizontalScrollBar()->isVisible());
    QVERIFY(View->horizontalScrollBar()->maximum() >= 504 - View->visibleColumns());
    View->setSelection(300, 300);
    QVERIFY(View->leftCell() > 300 - View->visibleColumns());
    QVERIFY(View->leftCell() <= 300);
    QVERIFY(View->viewport()->rect().contains(View->cellRect(300)));
    // A click lands on the cell under the pointer, counted from the first cell shown.
    const qint64 Left = View->leftCell();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cellCentre(0, int(300 - Left + 1)) - QPoint(2, 0));
    QCOMPARE(View->caretPosition(), 301);
    QCOMPARE(View->selectedText(), QString());
    QTest::keyClick(View.get(), Qt::Key_End);
    QVERIFY(View->viewport()->rect().contains(View->cellRect(View->caretPosition())));
    QTest::keyClick(View.get(), Qt::Key_Home);
    QCOMPARE(View->leftCell(), 0);
    // The scroll bar moves the text.
    View->horizontalScrollBar()->setValue(290);
    QCOMPARE(View->leftCell(), 290);
    QCOMPARE(View->cellRect(290).left(), 4);  // the first cell shown starts after the padding
    // Typing on the long line keeps it one row; back to wrapping, it takes many.
    QTest::keyClick(View.get(), Qt::Key_End);
    QTest::keyClicks(View.get(), "!");
    QCOMPARE(View->rowCount(), 2);
    View->setWordWrap(true);
    QVERIFY(View->rowCount() > 3);
    QCOMPARE(View->leftCell(), 0);
    QCOMPARE(View->wholeText(), Long + QStringLiteral("!\r\nshort"));
  }

  void hashDependsOnTheUnitsAlone() {
    // Wherever the store's gap cuts the text, the same units hash alike; any change shows.
    const QString Text = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz Ωmega 😀");
    View->setWholeText(Text);
    const quint64 Whole = View->textHash(0, View->length());
    const quint64 Part = View->textHash(3, 30);
    for (const qint64 At : {1, 7, 8, 9, 17, 30, 44}) {
      View->setSelection(At, At);
      QTest::keyClicks(View.get(), "#");
      QTest::keyClick(View.get(), Qt::Key_Backspace);
      QCOMPARE(View->wholeText(), Text);
      QCOMPARE(View->textHash(0, View->length()), Whole);
      QCOMPARE(View->textHash(3, 30), Part);
    }
    QVERIFY(View->textHash(0, View->length() - 1) != Whole);
    QVERIFY(View->textHash(1, View->length()) != Whole);
    View->setSelection(20, 21);
    QTest::keyClicks(View.get(), "K");
    QVERIFY(View->textHash(0, View->length()) != Whole);
  }

  void textFromPieces_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("text");
    QTest::newRow("pairs whole") << QStringList{"[\r\n", "1\r\n", "]"} << "[\r\n1\r\n]";
    QTest::newRow("pair split between pieces") << QStringList{"[\r", "\n1\r", "\n]"} << "[\r\n1\r\n]";
    QTest::newRow("lone breaks mended") << QStringList{"a\nb", "\r", "c\r"} << "a\r\nb\r\nc\r\n";
    QTest::newRow("CR then CR LF") << QStringList{"a\r", "\r\nb"} << "a\r\n\r\nb";
    QTest::newRow("empty pieces") << QStringList{"", "x", ""} << "x";
    const QString Pair = QString::fromUtf8("😀");
    QTest::newRow("surrogate pair split between pieces") << QStringList{"[\"" + Pair.left(1), Pair.right(1) + "\"]"}
                                                         << "[\"" + Pair + "\"]";
  }
  void textFromPieces() {
    QFETCH(QStringList, pieces);
    QFETCH(QString, text);
    View->setWholeText(u"old");
    QTest::keyClicks(View.get(), "z");
    View->setWholeTextFrom([&](const TTextView::TTextSink& Sink) {
      for (const QString& P : pieces) Sink(std::u16string_view(reinterpret_cast<const char16_t*>(P.utf16()), size_t(P.size())));
    }, 4);
    QCOMPARE(View->wholeText(), text);
    QCOMPARE(View->caretPosition(), 0);
    QVERIFY(!View->isUndoAvailable());
    QCOMPARE(View->lineCount(), text.count(QStringLiteral("\r\n")) + 1);
  }

  // The same pieces built apart, on a thread of their own, then shown at once.
  void textBuiltFromPieces_data() { textFromPieces_data(); }
  void textBuiltFromPieces() {
    QFETCH(QStringList, pieces);
    QFETCH(QString, text);
    View->setWholeText(u"old");
    QTest::keyClicks(View.get(), "z");
    TTextView::TTextBuilder Built(4);
    // What was built before and cleared leaves nothing behind, not even a CR waiting for its LF.
    Built.append(u"[\r\n  \"dropped\"\r");
    Built.clear();
    QCOMPARE(Built.length(), 0);
    std::thread([&] {
      for (const QString& P : pieces) Built.append(std::u16string_view(reinterpret_cast<const char16_t*>(P.utf16()), size_t(P.size())));
    }).join();
    QCOMPARE(Built.length(), text.size());
    QCOMPARE(Built.text(0, 3), text.left(3));
    View->setWholeTextBuilt(Built, false);
    QCOMPARE(View->wholeText(), text);
    QCOMPARE(View->caretPosition(), 0);
    QVERIFY(!View->isUndoAvailable());
    QCOMPARE(View->lineCount(), text.count(QStringLiteral("\r\n")) + 1);
    QCOMPARE(Built.length(), 0);
  }

  // Built in the room of the view's text, which goes at once as with clearAll(): a shorter text
  // shows whole, and typing goes on past its end, in room the old text had filled.
  void textBuiltInTheOldRoom() {
    QString Old, New;
    for (int I = 0; I < 40000; ++I) Old += QStringLiteral("old line %1\r\n").arg(I);
    for (int I = 0; I < 9000; ++I) New += QStringLiteral("[%1]\r\n").arg(I);
    View->setWholeText(Old);
    QTest::keyClicks(View.get(), "z");
    QSignalSpy Changed(View.get(), &TTextView::textChanged);
    TTextView::TTextBuilder Built(*View, 4);
    QCOMPARE(View->length(), 0);
    QCOMPARE(Changed.count(), 1);
    QVERIFY(!View->isUndoAvailable());
    std::thread([&] {
      Built.append(std::u16string_view(reinterpret_cast<const char16_t*>(New.utf16()), size_t(New.size())));
    }).join();
    View->setWholeTextBuilt(Built, false);
    QCOMPARE(View->wholeText(), New);
    QCOMPARE(View->lineCount(), 9001);
    View->setSelection(View->length(), View->length());
    QTest::keyClicks(View.get(), "end");
    QCOMPARE(View->wholeText(), New + QStringLiteral("end"));
  }

  // A whole text that follows its shown beginning keeps the caret, selection and scroll the user
  // made there; without KeepView they start afresh.
  void builtTextKeepsTheView() {
    QString Text;
    for (int I = 0; I < 3000; ++I) Text += QStringLiteral("line %1\r\n").arg(I);
    for (const bool Keep : {true, false}) {
      View->setWordWrap(false);
      View->setWholeText(Text.left(Text.size() / 3));
      View->setSelection(2000, 2010);
      // Scrolled away from the caret, as the user may.
      View->verticalScrollBar()->setValue(200);
      TTextView::TTextBuilder Built(Text.size());
      Built.append(std::u16string_view(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size())));
      View->setWholeTextBuilt(Built, Keep);
      QCOMPARE(View->wholeText(), Text);
      QCOMPARE(View->topRow(), Keep ? 200 : 0);
      QCOMPARE(View->verticalScrollBar()->value(), Keep ? 200 : 0);
      QCOMPARE(View->anchorPosition(), Keep ? 2000 : 0);
      QCOMPARE(View->caretPosition(), Keep ? 2010 : 0);
      // The scroll range is the whole text's.
      QCOMPARE(View->verticalScrollBar()->maximum(), View->rowCount() - View->visibleRows());
    }
  }

  void textFromPiecesThatFail() {
    View->setWholeText(u"old");
    bool Raised = false;
    try {
      View->setWholeTextFrom([](const TTextView::TTextSink& Sink) {
        Sink(u"[\r\n1,");
        throw std::runtime_error("bad");
      }, 0);
    } catch (const std::runtime_error&) {
      Raised = true;
    }
    QVERIFY(Raised);
    QCOMPARE(View->length(), 0);
    QCOMPARE(View->lineCount(), 1);
  }

  // Far into a text just set, the caret's path is not held up by a reading from the start: it
  // comes between events, announced, and equals the full reading's; the output's text handed
  // over in pieces has its path at once, a text built apart soon after it is shown.
  void farPathComesSoon() {
    QString Text = QStringLiteral("{\"list\": [");
    while (Text.size() < (3 << 20)) Text += QStringLiteral("{\"k\": \"value\"},\r\n");
    Text += QStringLiteral("{\"last\": 1}]}");
    View->setWholeText(Text);
    View->setSelection(Text.size() - 4, Text.size() - 4);
    // The context menu does not read that far to offer "Copy path"; chosen, it copies the path.
    std::unique_ptr<QMenu> Menu(View->createContextMenu(nullptr));
    QAction* Copy = nullptr;
    for (QAction* A : Menu->actions()) {
      if (A->text() == QStringLiteral("Copy &Path")) Copy = A;
    }
    QVERIFY(Copy && Copy->isEnabled());
    QVERIFY(!View->caretPathSoon().has_value());
    Copy->trigger();
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("].last")));
    View->setWholeText(Text);
    View->setSelection(Text.size() - 4, Text.size() - 4);
    QVERIFY(!View->caretPathSoon().has_value());
    QSignalSpy Told(View.get(), &TTextView::statusChange);
    QVERIFY(Told.wait(20000));
    const std::optional<QString> Soon = View->caretPathSoon();
    QVERIFY(Soon.has_value());
    QVERIFY(Soon->endsWith(QStringLiteral("].last")));
    QCOMPARE(*Soon, View->pathAt(Text.size() - 4));
    View->setWholeTextFrom([&Text](const TTextView::TTextSink& Sink) {
      for (qsizetype At = 0; At < Text.size(); At += 10000) {
        Sink(std::u16string_view(reinterpret_cast<const char16_t*>(Text.utf16()) + At, size_t(std::min<qsizetype>(10000, Text.size() - At))));
      }
    }, Text.size());
    View->setSelection(Text.size() - 4, Text.size() - 4);
    QCOMPARE(View->caretPathSoon(), Soon);
    // A text built apart replaces one whose nesting was read: asked at once, at its end, the
    // path is the new text's, whether taken whole or as it comes between events.
    const QString Other = u'[' + Text + u']';
    const auto Build = [](TTextView::TTextBuilder& Built, const QString& From) {
      for (qsizetype At = 0; At < From.size(); At += 10000) {
        Built.append(std::u16string_view(reinterpret_cast<const char16_t*>(From.utf16()) + At, size_t(std::min<qsizetype>(10000, From.size() - At))));
      }
    };
    TTextView::TTextBuilder Built(Other.size());
    Build(Built, Other);
    View->setWholeTextBuilt(Built, false);
    const qint64 End = Other.size() - 5;
    QCOMPARE(View->pathAt(End), QStringLiteral("[0].") + *Soon);
    TTextView::TTextBuilder Again(Other.size());
    Build(Again, Other);
    View->setWholeTextBuilt(Again, false);
    View->setSelection(End, End);
    QTRY_VERIFY_WITH_TIMEOUT(View->caretPathSoon().has_value(), 20000);
    QCOMPARE(*View->caretPathSoon(), QStringLiteral("[0].") + *Soon);
  }

  // Held, the reading of the nesting ahead stops where it stands, so that a far path asked for
  // does not come; let go, it goes on and the path is the full reading's.
  void readingAheadWaitsWhileHeld() {
    QString Text = QStringLiteral("{\"list\": [");
    while (Text.size() < (3 << 20)) Text += QStringLiteral("{\"k\": \"value\"},\r\n");
    Text += QStringLiteral("{\"last\": 1}]}");
    View->setWholeText(Text);
    View->holdReadingAhead(true);
    View->setSelection(Text.size() - 4, Text.size() - 4);
    QSignalSpy Told(View.get(), &TTextView::statusChange);
    QVERIFY(!View->caretPathSoon().has_value());
    Told.clear();
    // Each pass runs the timers due: unheld, a few of them read the whole text.
    for (int I = 0; I < 100; ++I) QCoreApplication::processEvents();
    QCOMPARE(Told.count(), 0);
    View->holdReadingAhead(false);
    QTRY_VERIFY_WITH_TIMEOUT(Told.count() > 0, 20000);
    const std::optional<QString> Path = View->caretPathSoon();
    QVERIFY(Path.has_value());
    QCOMPARE(*Path, View->pathAt(Text.size() - 4));
    QVERIFY(Path->endsWith(QStringLiteral("].last")));
  }

  void inputMethod() {
    View->setWholeText(u"ab");
    QTest::keyClick(View.get(), Qt::Key_End);
    // Composing shows a preedit; the commit types it.
    QInputMethodEvent Compose(QStringLiteral("e"), {});
    QApplication::sendEvent(View.get(), &Compose);
    QCOMPARE(View->wholeText(), QStringLiteral("ab"));
    QInputMethodEvent Commit;
    Commit.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(View.get(), &Commit);
    QCOMPARE(View->wholeText(), QStringLiteral("abé"));
    // A correction takes back the unit before the caret.
    QInputMethodEvent Replace;
    Replace.setCommitString(QStringLiteral("漢字"), -1, 1);
    QApplication::sendEvent(View.get(), &Replace);
    QCOMPARE(View->wholeText(), QStringLiteral("ab漢字"));
    QCOMPARE(View->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab漢字"));
    QCOMPARE(View->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    QVERIFY(View->inputMethodQuery(Qt::ImEnabled).toBool());
    // Key text of several units, as some input tools send it: its line breaks become CR LF.
    View->setWholeText(u"");
    QKeyEvent Several(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("a\nb\rc\r\nd"));
    QApplication::sendEvent(View.get(), &Several);
    QCOMPARE(View->wholeText(), Crlf("a\nb\nc\nd"));
    QCOMPARE(View->lineCount(), 4);
  }

  void accessibility() {
    View->setWholeText(Crlf("[1,\n2]"));
    View->setSelection(1, 5);
    QAccessibleInterface* A = QAccessible::queryAccessibleInterface(View.get());
    QVERIFY(A);
    QCOMPARE(A->role(), QAccessible::EditableText);
    QVERIFY(A->state().editable && A->state().multiLine);
    QAccessibleTextInterface* T = A->textInterface();
    QVERIFY(T);
    QCOMPARE(T->characterCount(), 7);
    QCOMPARE(T->text(0, 3), QStringLiteral("[1,"));
    QCOMPARE(T->cursorPosition(), 5);
    int From = -1, To = -1;
    T->selection(0, &From, &To);
    QCOMPARE(From, 1);
    QCOMPARE(To, 5);
    int S = 0, E = 0;
    QCOMPARE(T->textAtOffset(5, QAccessible::LineBoundary, &S, &E), QStringLiteral("2]"));
    QCOMPARE(S, 5);
    // Words and characters on later lines: offsets are the document's, both ways.
    View->setWholeText(Crlf("alpha beta\ngamma delta\n😀 x"));
    const struct {
      int Offset;
      QAccessible::TextBoundaryType Boundary;
      const char* At;
      int Start;
    } Cases[] = {{18, QAccessible::WordBoundary, "delta", 18}, {14, QAccessible::WordBoundary, "gamma", 12},
                 {19, QAccessible::CharBoundary, "e", 19},    {25, QAccessible::CharBoundary, "😀", 25},
                 {2, QAccessible::WordBoundary, "alpha", 0}, {28, QAccessible::WordBoundary, "x", 28}};
    for (const auto& C : Cases) {
      S = E = -1;
      QCOMPARE(T->textAtOffset(C.Offset, C.Boundary, &S, &E), QString::fromUtf8(C.At));
      QCOMPARE(S, C.Start);
      QCOMPARE(E, C.Start + int(QString::fromUtf8(C.At).size()));
    }
    QCOMPARE(T->textAfterOffset(13, QAccessible::WordBoundary, &S, &E), QStringLiteral(" "));
    QCOMPARE(S, 17);
    QCOMPARE(T->textAfterOffset(17, QAccessible::WordBoundary, &S, &E), QStringLiteral("delta"));
    QCOMPARE(S, 18);
    QCOMPARE(T->textBeforeOffset(17, QAccessible::WordBoundary, &S, &E), QStringLiteral("gamma"));
    QCOMPARE(S, 12);
    View->setWholeText(Crlf("[1,\n2]"));
    T->setCursorPosition(0);
    QCOMPARE(View->caretPosition(), 0);
    A->editableTextInterface()->insertText(0, QStringLiteral("x"));
    QCOMPARE(View->wholeText(), Crlf("x[1,\n2]"));
  }

  void contextMenu() {
    View->setWholeText(u"abc");
    std::unique_ptr<QMenu> Menu(View->createContextMenu(nullptr));
    QStringList Enabled;
    for (QAction* A : Menu->actions()) {
      if (!A->isSeparator() && A->isEnabled()) Enabled << A->text().remove(u'&');
    }
    // Finding one's way is offered whatever the selection.
    QCOMPARE(Enabled, (QStringList{QStringLiteral("Select All"), QStringLiteral("Find..."), QStringLiteral("Replace..."),
                                   QStringLiteral("Find Next"), QStringLiteral("Find Previous"), QStringLiteral("Go to Line..."),
                                   QStringLiteral("Folding")}));
    View->setSelection(0, 2);
    Menu.reset(View->createContextMenu(nullptr));
    for (QAction* A : Menu->actions()) {
      if (A->text().remove(u'&') == QStringLiteral("Cut")) A->trigger();
    }
    QCOMPARE(View->wholeText(), QStringLiteral("c"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab"));
  }

  void content() {
    View->setWholeText(Crlf(" \n\t\n "));
    QVERIFY(!View->hasContent());
    QTest::keyClicks(View.get(), "1");
    QVERIFY(View->hasContent());
    QTest::keyClick(View.get(), Qt::Key_Backspace);
    QVERIFY(!View->hasContent());
  }

  void dropText() {
    View->setWholeText(u"ab");
    QMimeData Data;
    Data.setText(QStringLiteral("1\n2"));
    const QPoint At = cellCentre(0, 1) - QPoint(2, 0);
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View->viewport(), &Drop);
    QCOMPARE(View->wholeText(), Crlf("a1\n2b"));
    View->undoStep();
    QCOMPARE(View->wholeText(), QStringLiteral("ab"));
  }

  void paintsSpotAndSelection() {
    View->setWholeText(u"[1,+2]");
    View->markSpot(0, 3);
    QCOMPARE(View->spotRange(), (std::pair<long, long>(3, 4)));
    View->setSelection(0, 1);
    const QImage Shot = View->viewport()->grab().toImage();
    const auto Has = [&Shot](const QColor& C, QRect R) {
      R = R.intersected(Shot.rect());
      for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
          if (Shot.pixelColor(X, Y) == C) return true;
      return false;
    };
    const QPoint Spot = cellCentre(0, 3);
    QVERIFY(Has(View->colours().Spot, QRect(Spot - QPoint(8, 9), Spot + QPoint(8, 9))));
    QVERIFY(!Has(View->colours().Spot, QRect(cellCentre(0, 0) - QPoint(3, 5), cellCentre(0, 0) + QPoint(3, 5))));
    QVERIFY(Has(View->colours().Selection, QRect(cellCentre(0, 0) - QPoint(3, 5), cellCentre(0, 0) + QPoint(3, 5))));
    // An edit takes the spot away.
    QTest::keyClicks(View.get(), "x");
    QCOMPARE(View->spotRange(), (std::pair<long, long>(0, 0)));
  }

  void farStretchOfALongLineGetsItsColours() {
    // The end of a line of millions of units: plain at first, coloured once the lexer has
    // caught up between paints. The first paint shares one lexing budget among all its rows of
    // the line, not one each, so that it stays within a frame.
    TTextView::TColours C = View->colours();
    C.Styles[1] = QColor(0, 170, 0);  // numbers
    View->setColours(C);
    View->setWholeText(QStringLiteral("[") + QString(3 << 20, u'7') + QStringLiteral("]"));
    QTest::keyClick(View.get(), Qt::Key_End, Qt::ControlModifier);
    const auto Green = [this] {
      const QImage Shot = View->viewport()->grab().toImage();
      for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
          if (Shot.pixelColor(X, Y) == QColor(0, 170, 0)) return true;
      return false;
    };
    QVERIFY(View->visibleRows() >= 4);
    QVERIFY(!Green());
    QTRY_VERIFY_WITH_TIMEOUT(Green(), 20000);
  }

  void largeOneLineDocument() {
    // Ten megabytes on one line: the text stays exact through a paste, a keystroke in the middle
    // and a jump to the end.
    QString Big;
    Big.reserve(10 << 20);
    while (Big.size() < (10 << 20)) Big += QStringLiteral("{\"id\":12345,\"name\":\"Ωmega 😀\",\"ok\":true},");
    QApplication::clipboard()->setText(Big);
    View->pasteClipboard();
    QCOMPARE(View->length(), Big.size());
    View->setSelection(Big.size() / 2, Big.size() / 2);
    QTest::keyClicks(View.get(), "Z");
    Big.insert(Big.size() / 2, u'Z');
    QCOMPARE(View->wholeText(), Big);
    QTest::keyClick(View.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(View->caretPosition(), Big.size());
    QCOMPARE(View->caretLine(), 1);
    QCOMPARE(View->rowOf(View->caretPosition()), View->rowCount() - 1);
    QCOMPARE(View->verticalScrollBar()->value(), View->verticalScrollBar()->maximum());
    QCOMPARE(View->verticalScrollBar()->maximum(), View->rowCount() - View->visibleRows());
    QTRY_VERIFY(View->verticalScrollBar()->isVisible());
  }
};

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  TTextViewTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "text_view_test.moc"

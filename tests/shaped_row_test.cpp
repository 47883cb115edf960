// Rows of every script drawn by the editor view as Qt's text layout draws them: the glyphs, the
// caret stops, the clicks, Backspace and Delete, and the extents told to screen readers.
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QtTest>

#include <cmath>
#include <memory>

#include "editor/TextView.h"

using brakolin::editor::TTextView;

namespace {

constexpr int Pad = 4;  // the view's margin left of the text

// The sample lines: each script, JSON lines with right-to-left values, emoji sequences, marks.
void SampleLines() {
  QTest::addColumn<QString>("text");
  const auto Add = [](const char* Name, const char* Utf8) { QTest::newRow(Name) << QString::fromUtf8(Utf8); };
  Add("combining marks", "[\"e\u0301|\", \"a\u0308\u0304o\u0328\"]");
  Add("hebrew", "[\"שלום עולם\"]");
  Add("arabic joined", "{\"name\": \"سلام\"}");
  Add("json with right-to-left values", "{\"he\": \"עברית\", \"n\": 12, \"ar\": \"مرحبا بالعالم\"}");
  Add("right-to-left name", "{\"مفتاح\": [1, 2]}");
  Add("devanagari", "[\"नमस्ते\", \"क्षत्रिय\"]");
  Add("bengali", "[\"ছবি\", \"বাংলা\"]");
  Add("thai", "[\"สวัสดีครับ\"]");
  Add("emoji zwj family", "[\"👨‍👩‍👧‍👦\"]");
  Add("flags", "[\"🇫🇷🇯🇵\"]");
  Add("skin tones", "[\"👍🏽👋🏿\"]");
  Add("keycap and variation selector", "[\"1️⃣ ❤️ ☺︎\"]");
}

// The reference: the line laid out by Qt's text layout alone, in the view's font, left to right,
// ASCII that no mark follows held to that font (as the view holds it, to line up with its rows of
// cells).
struct TReference {
  QTextLayout Layout;
  explicit TReference(const QString& Text, const QFont& Font) : Layout(Text, Font) {
    QTextCharFormat Ascii;
    QFont Own = Font;
    Own.setStyleStrategy(QFont::NoFontMerging);
    Ascii.setFont(Own);
    QList<QTextLayout::FormatRange> Ranges;
    for (int I = 0; I < Text.size(); ++I) {
      const bool Marked = I + 1 < Text.size() && Text.at(I + 1).unicode() >= 0x300;
      if (Text.at(I).unicode() >= 0x20 && Text.at(I).unicode() < 0x7F && !Marked) Ranges.append({I, 1, Ascii});
    }
    Layout.setFormats(Ranges);
    QTextOption Option;
    Option.setWrapMode(QTextOption::NoWrap);
    Option.setTextDirection(Qt::LeftToRight);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    Layout.createLine().setLineWidth(1e6);
    Layout.endLayout();
  }
  QTextLine line() const { return Layout.lineAt(0); }
};

}  // namespace

class TShapedRowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTextView> View;

  int rowCentre() const { return std::ceil(QFontMetricsF(View->textFont()).lineSpacing()) / 2; }

 private Q_SLOTS:
  void init() {
    View = std::make_unique<TTextView>();
    View->resize(900, 120);
    View->show();
    QVERIFY(QTest::qWaitForWindowExposed(View.get()));
  }
  void cleanup() { View.reset(); }

  void glyphsMatchTheTextLayout_data() { SampleLines(); }
  void glyphsMatchTheTextLayout() {
    QFETCH(QString, text);
    // One colour for every style, no caret: what is left to compare is where glyphs are drawn.
    TTextView::TColours Colours = View->colours();
    Colours.Styles.fill(Qt::black);
    Colours.StylePapers.fill(QColor());
    Colours.Text = Qt::black;
    Colours.Paper = Qt::white;
    View->setColours(Colours);
    View->setWholeText(text);
    View->clearFocus();
    const QImage Shot = View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage Expected(Shot.size(), QImage::Format_RGB32);
    Expected.fill(Qt::white);
    {
      const QFont Font = View->textFont();
      TReference Ref(text, Font);
      QPainter P(&Expected);
      P.setPen(Qt::black);
      const qreal Baseline = std::ceil(QFontMetricsF(Font).ascent());
      Ref.Layout.draw(&P, QPointF(Pad, Baseline - Ref.line().ascent()));
    }
    int Ink = 0, Differ = 0;
    for (int Y = 0; Y < Shot.height(); ++Y) {
      for (int X = 0; X < Shot.width(); ++X) {
        const QColor A = Shot.pixelColor(X, Y), B = Expected.pixelColor(X, Y);
        if (A != Qt::white || B != Qt::white) ++Ink;
        const int Gap = std::max({std::abs(A.red() - B.red()), std::abs(A.green() - B.green()), std::abs(A.blue() - B.blue())});
        if (Gap > 48) ++Differ;
      }
    }
    QVERIFY(Ink > 50);
    if (Differ * 50 > Ink) {
      Shot.save(QStringLiteral("shaped-view.png"));
      Expected.save(QStringLiteral("shaped-expected.png"));
    }
    QVERIFY2(Differ * 50 <= Ink, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(Differ).arg(Ink)));
  }

  void selectionMatchesTheTextLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");  // the selection runs from the first unit of this
    QTest::addColumn<QString>("to");    // to the end of this
    const auto Add = [](const char* Name, const char* Text, const char* From, const char* To) {
      QTest::newRow(Name) << QString::fromUtf8(Text) << QString::fromUtf8(From) << QString::fromUtf8(To);
    };
    Add("inside a right-to-left word", "{\"he\": \"עברית\", \"n\": 12}", "ב", "י");
    Add("across the turn of direction", "{\"he\": \"עברית\", \"n\": 12}", "ר", "\"n");
    Add("arabic into json", "[\"مرحبا بالعالم\", 1]", "بال", "\", 1");
    Add("through a ligature", "[\"سلام\"]", "ل", "ا");
  }
  void selectionMatchesTheTextLayout() {
    // The highlight covers the columns Qt's text layout highlights for the same units.
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const int A = int(text.indexOf(from));
    const int B = int(text.indexOf(to, A)) + int(to.size());
    QVERIFY(A >= 0 && B > A);
    const QColor Selection(0, 0, 255);
    TTextView::TColours Colours = View->colours();
    Colours.Selection = Selection;
    View->setColours(Colours);
    View->setWholeText(text);
    View->setSelection(A, B);
    View->clearFocus();
    const QImage Shot = View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage Expected(Shot.size(), QImage::Format_RGB32);
    Expected.fill(Qt::white);
    {
      TReference Ref(text, View->textFont());
      QPainter P(&Expected);
      QTextLayout::FormatRange Range;
      Range.start = A;
      Range.length = B - A;
      Range.format.setBackground(Selection);
      Ref.Layout.draw(&P, QPointF(Pad, 0), {Range});
    }
    // Along the row's top, above the glyphs.
    int Differ = 0, Selected = 0;
    for (int X = 0; X < Shot.width(); ++X) {
      const bool Mine = Shot.pixelColor(X, 1) == Selection;
      Selected += Mine;
      Differ += Mine != (Expected.pixelColor(X, 1) == Selection);
    }
    QVERIFY(Selected > 4);
    QVERIFY2(Differ <= 4, qPrintable(QStringLiteral("%1 columns differ").arg(Differ)));
  }

  void caretStopsAtClusters_data() { SampleLines(); }
  void caretStopsAtClusters() {
    QFETCH(QString, text);
    View->setWholeText(text);
    View->setFocus();
    TReference Ref(text, View->textFont());
    QList<int> Forward{0}, Expected{0};
    for (int I = 0; I < text.size(); I = Ref.Layout.nextCursorPosition(I)) Expected << Ref.Layout.nextCursorPosition(I);
    while (View->caretPosition() < text.size() && Forward.size() <= text.size()) {
      QTest::keyClick(View.get(), Qt::Key_Right);
      Forward << int(View->caretPosition());
    }
    QCOMPARE(Forward, Expected);
    QList<int> Backward{int(text.size())};
    while (View->caretPosition() > 0 && Backward.size() <= text.size()) {
      QTest::keyClick(View.get(), Qt::Key_Left);
      Backward << int(View->caretPosition());
    }
    std::reverse(Expected.begin(), Expected.end());
    QCOMPARE(Backward, Expected);
    // The caret stands where the layout puts it; its readout still counts UTF-16 units.
    for (int Stop : Expected) {
      View->setSelection(Stop, Stop);
      const QRectF Caret = View->inputMethodQuery(Qt::ImCursorRectangle).toRectF().translated(-View->viewport()->pos());
      QVERIFY2(std::abs(Caret.x() - (Pad + Ref.line().cursorToX(Stop))) <= 1, qPrintable(QString::number(Stop)));
      QCOMPARE(View->caretCharIndex(), Stop + 1);
    }
  }

  void clicksLandWhereTheLayoutSays_data() { SampleLines(); }
  void clicksLandWhereTheLayoutSays() {
    QFETCH(QString, text);
    View->setWholeText(text);
    TReference Ref(text, View->textFont());
    for (int X = Pad; X < Pad + Ref.line().naturalTextWidth() + 8; X += 3) {
      QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, QPoint(X, rowCentre()));
      // The layout may answer inside a cluster drawn as one glyph; the caret stands before it.
      int Expected = Ref.line().xToCursor(X - Pad);
      if (!Ref.Layout.isValidCursorPosition(Expected)) Expected = Ref.Layout.previousCursorPosition(Expected);
      QCOMPARE(int(View->caretPosition()), Expected);
    }
  }

  void backspaceAndDeleteAsThePlainEditor_data() { SampleLines(); }
  void backspaceAndDeleteAsThePlainEditor() {
    // The platform's plain text editor is the measure: Backspace takes a code point, Delete a
    // cluster.
    QFETCH(QString, text);
    QPlainTextEdit Plain;
    TReference Ref(text, View->textFont());
    for (const Qt::Key Key : {Qt::Key_Backspace, Qt::Key_Delete}) {
      for (int At = 0; At <= text.size(); At = Ref.Layout.nextCursorPosition(At)) {
        Plain.setPlainText(text);
        QTextCursor Cursor = Plain.textCursor();
        Cursor.setPosition(At);
        Plain.setTextCursor(Cursor);
        QTest::keyClick(&Plain, Key);
        View->setWholeText(text);
        View->setSelection(At, At);
        QTest::keyClick(View.get(), Key);
        QCOMPARE(View->wholeText(), Plain.toPlainText());
        QCOMPARE(int(View->caretPosition()), Plain.textCursor().position());
        if (At == text.size()) break;
      }
    }
  }

  void screenReaderExtentsMatchClicks_data() { SampleLines(); }
  void screenReaderExtentsMatchClicks() {
    // A character's extents hold it on screen, and the point in their middle reads it back;
    // also when an unwrapped line is scrolled sideways.
    QFETCH(QString, text);
    for (const bool Wrap : {true, false}) {
      View->setWordWrap(Wrap);
      const QString Line = Wrap ? text : QString(150, u'x') + text;
      View->setWholeText(Line);
      View->setSelection(Line.size(), Line.size());
      QAccessibleTextInterface* T = QAccessible::queryAccessibleInterface(View.get())->textInterface();
      const QRect Shown(View->viewport()->mapToGlobal(QPoint(0, 0)), View->viewport()->size());
      TReference Ref(text, View->textFont());
      for (int I = 0; I < text.size(); I = Ref.Layout.nextCursorPosition(I)) {
        const int At = int(Line.size() - text.size()) + I;
        const QRect R = T->characterRect(At);
        QVERIFY2(Shown.contains(R.center()), qPrintable(QString::number(At)));
        QCOMPARE(T->offsetAtPoint(R.center()), At);
      }
    }
  }
};

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  TShapedRowTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "shaped_row_test.moc"

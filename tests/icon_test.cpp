// The installed icon, drawn from the SVG, looks like the picture the window paints for itself.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QtTest>

#include <cmath>
#include <cstdlib>

#include "app/Pictures.h"

namespace {

// How far two pictures of one size differ: the mean of every channel's difference, and the
// share of pixels where some channel differs by more than a quarter of its range.
struct TDifference {
  double Mean = 0;
  double FarShare = 0;
};

TDifference Compare(const QImage& A, const QImage& B) {
  const QImage X = A.convertToFormat(QImage::Format_ARGB32);
  const QImage Y = B.convertToFormat(QImage::Format_ARGB32);
  double Sum = 0;
  int Far = 0;
  for (int Row = 0; Row < X.height(); ++Row) {
    for (int Col = 0; Col < X.width(); ++Col) {
      const QRgb P = X.pixel(Col, Row), Q = Y.pixel(Col, Row);
      const int D[4] = {std::abs(qRed(P) - qRed(Q)), std::abs(qGreen(P) - qGreen(Q)),
                        std::abs(qBlue(P) - qBlue(Q)), std::abs(qAlpha(P) - qAlpha(Q))};
      int Worst = 0;
      for (const int V : D) {
        Sum += V;
        Worst = std::max(Worst, V);
      }
      if (Worst > 64) ++Far;
    }
  }
  const double Pixels = double(X.width()) * X.height();
  return {Sum / (4 * Pixels * 255), Far / Pixels};
}

}  // namespace

class TIconTest : public QObject {
  Q_OBJECT

 private slots:
  // The window paints its icon at 24 and 48 pixels; the drawn PNGs of those sizes must match.
  void matchesWindowPicture_data() {
    QTest::addColumn<int>("Size");
    QTest::newRow("24") << 24;
    QTest::newRow("48") << 48;
  }
  void matchesWindowPicture() {
    QFETCH(int, Size);
    const QString Path = QStringLiteral(BRAKOLIN_ICON_DIR "/%1x%1/apps/brakolin.png").arg(Size);
    const QImage Drawn(Path);
    QVERIFY2(!Drawn.isNull(), qPrintable(Path));
    QCOMPARE(Drawn.size(), QSize(Size, Size));
    const QImage Painted = brakolin::PaintImageList().value(3).pixmap(Size, Size).toImage();
    QCOMPARE(Painted.size(), QSize(Size, Size));
    const TDifference D = Compare(Drawn, Painted);
    qInfo("%d px: mean difference %.4f, far pixels %.4f", Size, D.Mean, D.FarShare);
    QVERIFY2(D.Mean < 0.02 && D.FarShare < 0.03, "the icon and the window's picture differ");
  }

  // The comparison itself tells pictures apart: the program's icon is far from the paste picture.
  void tellsOtherPicturesApart() {
    const QImage Drawn(QStringLiteral(BRAKOLIN_ICON_DIR "/24x24/apps/brakolin.png"));
    QVERIFY(!Drawn.isNull());
    const QImage Paste = brakolin::PaintImageList().value(0).pixmap(24, 24).toImage();
    const TDifference D = Compare(Drawn, Paste);
    QVERIFY(D.Mean >= 0.02 || D.FarShare >= 0.03);
  }
};

QTEST_MAIN(TIconTest)
#include "icon_test.moc"

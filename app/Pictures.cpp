// The pictures of the tool bar and the program.
#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace brakolin {

namespace {

using TPaint = std::function<void(QPainter&)>;

// A clipboard with a sheet of paper laid over it.
void PaintPaste(QPainter& P) {
  P.setPen(QPen(QColor(0x6b, 0x4a, 0x22), 1));
  P.setBrush(QColor(0xc8, 0x94, 0x4f));
  P.drawRoundedRect(QRectF(2.5, 3.5, 15, 18), 2, 2);
  P.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
  P.setBrush(QColor(0xd0, 0xd0, 0xd0));
  P.drawRoundedRect(QRectF(6.5, 1.5, 7, 4), 1, 1);
  P.setPen(QPen(QColor(0x44, 0x55, 0x77), 1));
  P.setBrush(Qt::white);
  P.drawRect(QRectF(9.5, 8.5, 12, 14));
  P.setPen(QPen(QColor(0x4a, 0x7a, 0xc0), 1));
  for (int Y = 12; Y <= 19; Y += 3) P.drawLine(QPointF(12, Y + 0.5), QPointF(19.5, Y + 0.5));
}

// A backslash and a double quote, crossed out.
void PaintRemoveEscapes(QPainter& P) {
  P.setPen(QPen(QColor(0x1f, 0x3f, 0x8f), 2.6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(4, 4), QPointF(11, 20));
  P.drawLine(QPointF(15, 4), QPointF(15, 10));
  P.drawLine(QPointF(20, 4), QPointF(20, 10));
  P.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.4, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(13, 14), QPointF(21, 22));
  P.drawLine(QPointF(21, 14), QPointF(13, 22));
}

// A curved arrow turning back to the left.
void PaintUndo(QPainter& P) {
  QPainterPath Arc;
  Arc.moveTo(7, 10);
  Arc.cubicTo(13, 4, 22, 7, 21, 14);
  Arc.cubicTo(20, 19, 15, 21, 11, 20);
  P.setPen(QPen(QColor(0x1c, 0x7c, 0x3c), 3, Qt::SolidLine, Qt::RoundCap));
  P.setBrush(Qt::NoBrush);
  P.drawPath(Arc);
  QPainterPath Head;
  Head.moveTo(2, 11);
  Head.lineTo(10, 4);
  Head.lineTo(11, 14);
  Head.closeSubpath();
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(0x1c, 0x7c, 0x3c));
  P.drawPath(Head);
}

// Curly braces on a blue tile: the program's icon.
void PaintProgram(QPainter& P) {
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(0x2a, 0x5d, 0xb0));
  P.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
  P.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  P.setBrush(Qt::NoBrush);
  QPainterPath Left;
  Left.moveTo(10, 5);
  Left.cubicTo(7, 5, 8, 8, 8, 10);
  Left.cubicTo(8, 11, 7, 12, 5, 12);
  Left.cubicTo(7, 12, 8, 13, 8, 14);
  Left.cubicTo(8, 16, 7, 19, 10, 19);
  P.drawPath(Left);
  P.drawPath(QTransform(-1, 0, 0, 1, 24, 0).map(Left));
}

// One picture at 24 by 24 and at twice that for dense screens.
QIcon Render(const TPaint& Paint) {
  QIcon Icon;
  for (const int Scale : {1, 2}) {
    QPixmap Pixmap(24 * Scale, 24 * Scale);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(Scale, Scale);
    Paint(P);
    P.end();
    Icon.addPixmap(Pixmap);
  }
  return Icon;
}

}  // namespace

QList<QIcon> PaintImageList() {
  return {Render(PaintPaste), Render(PaintRemoveEscapes), Render(PaintUndo), Render(PaintProgram)};
}

}  // namespace brakolin

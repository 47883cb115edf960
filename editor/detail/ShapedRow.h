// Display rows whose text needs shaping (combining marks, right-to-left runs, joined and Indic
// scripts, emoji sequences), laid out and drawn by Qt's text layout; every other row keeps the
// view's road of fixed cells.
#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <string_view>
#include <vector>

namespace brakolin::editor {

// True when a code point cannot be drawn alone in a cell: marks and joiners, right-to-left and
// bidi controls, scripts whose letters change with their neighbours, emoji modifiers and flags.
bool NeedsShaping(char32_t C);
// True when some code point of Text (UTF-16, pairs decoded) needs shaping.
bool NeedsShaping(std::u16string_view Text);

// One row's text laid out on one line, left to right as a paragraph, the bidi algorithm ordering
// the runs within it. Offsets count UTF-16 units from the row's first.
class TShapedRow {
 public:
  // Text is the row as stored; control characters and lone surrogate halves are shown as their
  // pictures, unit for unit, as the cell road shows them.
  TShapedRow(const QString& Text, const QFont& Font, qreal TabStop);

  int length() const { return int(FLayout.text().size()); }
  // Where the caret before the unit at Offset stands, from the row's left edge.
  qreal xOf(int Offset) const;
  // The caret offset nearest to X, at a cluster boundary.
  int offsetAt(qreal X) const;
  // The offset of the character under X (a cluster's first unit), or -1 past either end.
  int offsetOn(qreal X) const;
  // The box, left and right edge, of the cluster holding the unit at Offset.
  std::pair<qreal, qreal> clusterSpan(int Offset) const;
  // Width of the drawn text.
  qreal width() const;
  // Height above the baseline that the fonts of the row take.
  qreal ascent() const;
  // Draws the row with its top-left at Origin and its baseline Baseline below it, the ranges'
  // colours over the painter's pen, the later ranges on top.
  void draw(QPainter& P, const QPointF& Origin, qreal Baseline,
            const QList<QTextLayout::FormatRange>& Ranges) const;

 private:
  // Works out every cluster's box, once.
  void measureClusters() const;

  QTextLayout FLayout;
  mutable std::vector<std::pair<qreal, qreal>> FSpans;  // by unit: its cluster's box
};

// Shaped rows of the view kept between paints, by their units; forgotten on any change of the
// text, the font or the rows.
class TShapedRows {
 public:
  // The row shaped for units [From, To) as they stand, or null when it was not shaped yet.
  const TShapedRow* find(long long From, long long To) const;
  const TShapedRow& add(long long From, long long To, std::unique_ptr<TShapedRow> Row);
  void clear() { FRows.clear(); }

 private:
  struct TEntry {
    long long From, To;
    std::unique_ptr<TShapedRow> Row;
  };
  std::vector<TEntry> FRows;  // few: the rows on screen and the caret's
};

}  // namespace brakolin::editor

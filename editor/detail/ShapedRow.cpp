// Rows laid out by Qt's text layout.
#include "editor/detail/ShapedRow.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <limits>

#include "editor/detail/Units.h"

namespace brakolin::editor {

namespace {

// Scripts whose letters take other shapes, reorder or stack beside their neighbours, even
// where no mark or joiner among them says so.
bool ShapedScript(char32_t C) {
  return (C >= 0x0900 && C < 0x0E00) ||    // the Indic scripts, Devanagari to Sinhala
         (C >= 0x0E00 && C < 0x1000) ||    // Thai, Lao, Tibetan
         (C >= 0x1000 && C < 0x10A0) ||    // Myanmar
         (C >= 0x1100 && C < 0x1200) ||    // conjoining Hangul letters
         (C >= 0x1700 && C < 0x1C50) ||    // Philippine scripts, Khmer, Mongolian, Balinese and kin
         (C >= 0xA800 && C < 0xAB00) ||    // Syloti Nagri to Tai Viet
         (C >= 0xD7B0 && C < 0xD800) ||    // more conjoining Hangul
         (C >= 0x11000 && C < 0x12000) ||  // Brahmi and the historic Indic scripts
         (C >= 0x1F1E6 && C < 0x1F200) ||  // regional indicators: two make a flag
         (C >= 0x1F3FB && C < 0x1F400) ||  // skin tones
         (C >= 0xE0000 && C < 0xE1000);    // tags and variation selectors
}

bool Classify(char32_t C) {
  if (C < 0x300) return false;
  switch (QChar::category(C)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    default: break;
  }
  switch (QChar::direction(C)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
    case QChar::DirPDF:
    case QChar::DirPDI: return true;
    default: break;
  }
  return ShapedScript(C);
}

// One bit per code point of the basic plane, worked out once.
const std::array<std::uint64_t, 0x10000 / 64>& BmpTable() {
  static const auto Table = [] {
    std::array<std::uint64_t, 0x10000 / 64> T{};
    for (char32_t C = 0x300; C < 0x10000; ++C) {
      if (C >= 0xD800 && C < 0xE000) continue;
      if (Classify(C)) T[C / 64] |= std::uint64_t(1) << (C % 64);
    }
    return T;
  }();
  return Table;
}

}  // namespace

bool NeedsShaping(char32_t C) {
  if (C < 0x300) return false;
  if (C < 0x10000) return (BmpTable()[C / 64] >> (C % 64)) & 1;
  return Classify(C);
}

bool NeedsShaping(std::u16string_view Text) {
  const auto& Table = BmpTable();
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (C < 0x300) continue;
    if (IsHigh(C) && I + 1 < Text.size() && IsLow(Text[I + 1])) {
      if (Classify(PairCodePoint(C, Text[I + 1]))) return true;
      ++I;
      continue;
    }
    if ((Table[C / 64] >> (C % 64)) & 1) return true;
  }
  return false;
}

// ---- TShapedRow -----------------------------------------------------------------------------

TShapedRow::TShapedRow(const QString& Text, const QFont& Font, qreal TabStop) {
  QString Shown = Text;
  for (qsizetype I = 0; I < Shown.size(); ++I) {
    const char16_t U = Shown.at(I).unicode();
    if ((U < 0x20 && U != u'\t') || U == 0x7F) {
      Shown[I] = QChar(U == 0x7F ? 0x2421 : 0x2400 + U);
    } else if (IsHigh(U) && (I + 1 == Shown.size() || !IsLow(Shown.at(I + 1).unicode()))) {
      Shown[I] = QChar(0xFFFD);
    } else if (IsHigh(U)) {
      ++I;
    } else if (IsLow(U)) {
      Shown[I] = QChar(0xFFFD);
    }
  }
  FLayout.setText(Shown);
  FLayout.setFont(Font);
  // ASCII keeps the editor's own font, as on the rows of cells, so that blanks, quotes and
  // punctuation line up with the rows above and below: left to itself the layout would draw
  // them in the font it found for the script beside them.
  QTextCharFormat Ascii;
  QFont Own = Font;
  Own.setStyleStrategy(QFont::NoFontMerging);
  Ascii.setFont(Own);
  // A letter with marks after it stays with them, in the font that draws the marks.
  const auto Plain = [&Shown](qsizetype I) {
    return Shown.at(I).unicode() >= 0x20 && Shown.at(I).unicode() < 0x7F &&
           (I + 1 == Shown.size() || Shown.at(I + 1).unicode() < 0x300);
  };
  QList<QTextLayout::FormatRange> Ranges;
  for (qsizetype I = 0; I < Shown.size();) {
    if (!Plain(I)) {
      ++I;
      continue;
    }
    qsizetype J = I + 1;
    while (J < Shown.size() && Plain(J)) ++J;
    Ranges.append({int(I), int(J - I), Ascii});
    I = J;
  }
  FLayout.setFormats(Ranges);
  QTextOption Option;
  Option.setWrapMode(QTextOption::NoWrap);
  // A JSON line reads left to right: its punctuation and names stay in place, right-to-left
  // runs are turned within it.
  Option.setTextDirection(Qt::LeftToRight);
  Option.setTabStopDistance(TabStop);
  FLayout.setTextOption(Option);
  FLayout.setCacheEnabled(true);
  FLayout.beginLayout();
  QTextLine Line = FLayout.createLine();
  Line.setLineWidth(1e7);
  FLayout.endLayout();
}

qreal TShapedRow::xOf(int Offset) const {
  return FLayout.lineAt(0).cursorToX(std::clamp(Offset, 0, length()));
}

int TShapedRow::offsetAt(qreal X) const {
  // The layout may answer inside a cluster drawn as one glyph: the caret stands before it.
  const int At = FLayout.lineAt(0).xToCursor(X, QTextLine::CursorBetweenCharacters);
  return FLayout.isValidCursorPosition(At) ? At : FLayout.previousCursorPosition(At);
}

int TShapedRow::offsetOn(qreal X) const {
  if (X < 0 || X >= width() || length() == 0) return -1;
  // The cluster under X is one of those beside the caret position nearest to X.
  const int Near = offsetAt(X);
  const int Before = FLayout.previousCursorPosition(Near);
  for (const int At : {Near, Before, FLayout.previousCursorPosition(Before), FLayout.nextCursorPosition(Near)}) {
    if (At >= length()) continue;
    const auto [Left, Right] = clusterSpan(At);
    if (X >= Left && X < Right) return At;
  }
  // Glyphs that reach over their neighbours (a mark the font draws wide): the first cluster
  // drawn there.
  for (int At = 0; At < length(); At = std::max(At + 1, FLayout.nextCursorPosition(At))) {
    const auto [Left, Right] = clusterSpan(At);
    if (X >= Left && X < Right) return At;
  }
  return std::min(Before, length() - 1);
}

namespace {

// Where the glyphs drawn for units [From, To) of a layout stand across, in order.
std::vector<qreal> GlyphStarts(const QTextLayout& Layout, int From, int To) {
  std::vector<qreal> Xs;
  for (const QGlyphRun& Run : Layout.glyphRuns(From, To - From)) {
    for (const QPointF& At : Run.positions()) Xs.push_back(At.x());
  }
  std::sort(Xs.begin(), Xs.end());
  return Xs;
}

}  // namespace

void TShapedRow::measureClusters() const {
  // Each cluster runs from its first glyph to where the next cluster's first glyph stands: a
  // font's own advance of a mark or a joiner is not the room the layout gives it, and marks
  // may stand a little past their base. Worked out once for the row, on the first question.
  if (!FSpans.empty() || length() == 0) return;
  FSpans.assign(std::size_t(length()), {0, 0});
  std::vector<int> Starts;
  std::vector<qreal> Lefts;  // per cluster: where its first glyph stands, if Drawn
  std::vector<bool> Drawn;
  for (int At = 0; At < length(); At = std::max(At + 1, FLayout.nextCursorPosition(At))) {
    const std::vector<qreal> Xs = GlyphStarts(FLayout, At, std::max(At + 1, FLayout.nextCursorPosition(At)));
    Starts.push_back(At);
    Lefts.push_back(Xs.empty() ? 0 : Xs.front());
    Drawn.push_back(!Xs.empty());
  }
  std::vector<qreal> Sorted;
  for (std::size_t I = 0; I < Lefts.size(); ++I) {
    if (Drawn[I]) Sorted.push_back(Lefts[I]);
  }
  std::sort(Sorted.begin(), Sorted.end());
  constexpr qreal Near = 0.01;
  std::vector<std::pair<qreal, qreal>> Spans(Starts.size());
  for (std::size_t I = 0; I < Starts.size(); ++I) {
    const int To = I + 1 < Starts.size() ? Starts[I + 1] : length();
    if (!Drawn[I]) {
      // Nothing drawn (a tab, a joiner alone): the caret positions' span.
      const qreal A = xOf(Starts[I]), B = xOf(To);
      Spans[I] = {std::min(A, B), std::max(A, B)};
      continue;
    }
    const auto Next = std::upper_bound(Sorted.begin(), Sorted.end(), Lefts[I] + Near);
    Spans[I] = {Lefts[I], Next == Sorted.end() ? std::max(width(), Lefts[I]) : *Next};
  }
  // A glyph that clusters share (a ligature) is cut in equal parts, in the order its script
  // reads, as the layout cuts it for the caret.
  for (std::size_t I = 0; I < Starts.size();) {
    std::size_t J = I + 1;
    while (J < Starts.size() && Drawn[I] && Drawn[J] && Spans[J] == Spans[I]) ++J;
    const qreal Width = (Spans[I].second - Spans[I].first) / qreal(J - I);
    const QChar::Direction Way = FLayout.text().at(Starts[I]).direction();
    const bool Backward = Way == QChar::DirR || Way == QChar::DirAL;
    const auto [Left, Right] = Spans[I];
    for (std::size_t K = I; K < J; ++K) {
      const std::size_t Part = Backward ? J - 1 - K : K - I;
      Spans[K] = J - I == 1 ? std::pair{Left, Right} : std::pair{Left + qreal(Part) * Width, Left + qreal(Part + 1) * Width};
    }
    I = J;
  }
  for (std::size_t I = 0; I < Starts.size(); ++I) {
    const int To = I + 1 < Starts.size() ? Starts[I + 1] : length();
    for (int U = Starts[I]; U < To; ++U) FSpans[std::size_t(U)] = Spans[I];
  }
}

std::pair<qreal, qreal> TShapedRow::clusterSpan(int Offset) const {
  measureClusters();
  if (FSpans.empty()) return {0, 0};
  return FSpans[std::size_t(std::clamp(Offset, 0, length() - 1))];
}

qreal TShapedRow::width() const { return FLayout.lineAt(0).naturalTextWidth(); }

qreal TShapedRow::ascent() const { return FLayout.lineAt(0).ascent(); }

void TShapedRow::draw(QPainter& P, const QPointF& Origin, qreal Baseline,
                      const QList<QTextLayout::FormatRange>& Ranges) const {
  FLayout.draw(&P, Origin + QPointF(0, Baseline - ascent()), Ranges);
}

// ---- TShapedRows ----------------------------------------------------------------------------

const TShapedRow* TShapedRows::find(long long From, long long To) const {
  for (const TEntry& E : FRows) {
    if (E.From == From && E.To == To) return E.Row.get();
  }
  return nullptr;
}

const TShapedRow& TShapedRows::add(long long From, long long To, std::unique_ptr<TShapedRow> Row) {
  // Rows scrolled far away go first; a screenful and the caret's row stay.
  constexpr std::size_t Keep = 256;
  if (FRows.size() >= Keep) FRows.erase(FRows.begin(), FRows.begin() + Keep / 2);
  FRows.push_back({From, To, std::move(Row)});
  return *FRows.back().Row;
}

}  // namespace brakolin::editor

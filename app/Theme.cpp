// The colours of the editors.
#include "app/Theme.h"

#include <cmath>

namespace brakolin {

namespace {

// The light set: the colours the editors have always shown JSON in.
constexpr QRgb LightTokens[TokenCount] = {
    0x000000,  // Plain (the palette's text takes its place)
    0x007f7f,  // Number
    0x7f0000,  // String
    0xffffff,  // UnclosedString, on LightUnclosedPaper
    0x880ae8,  // MemberName
    0x0b982e,  // Escape
    0x05bbae,  // Comment
    0x18644a,  // Operator
    0x0000ff,  // Iri
    0xd137c1,  // CompactIri
    0x0bcea7,  // Keyword
    0xec2806,  // LdKeyword
    0xb00000,  // Error: red letters on the paper, not a red fill, so the error spot's box shows
};
constexpr QRgb LightUnclosedPaper = 0xff0000;

// The dark set, chosen for dark grey paper.
constexpr QRgb DarkTokens[TokenCount] = {
    0xd4d4d4,  // Plain (the palette's text takes its place)
    0xb5cea8,  // Number
    0xe2a07f,  // String
    0xffd6d6,  // UnclosedString, on DarkUnclosedPaper
    0x9cdcfe,  // MemberName
    0xd7ba7d,  // Escape
    0x8fbf7f,  // Comment
    0xd4d4d4,  // Operator
    0x6fc3ff,  // Iri
    0xe08fd8,  // CompactIri
    0x78b4f0,  // Keyword
    0xd8a0e6,  // LdKeyword
    0xff8a80,  // Error
};
constexpr QRgb DarkUnclosedPaper = 0x6a1f1f;

constexpr double MinContrast = 4.5;

double Luminance(const QColor& C) {
  const auto Channel = [](double V) {
    return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Channel(C.redF()) + 0.7152 * Channel(C.greenF()) + 0.0722 * Channel(C.blueF());
}

// C, brought towards Towards until it stands out from Paper by MinContrast: a dark palette's paper
// may be lighter than the grey the dark set was chosen for.
QColor Readable(QColor C, const QColor& Paper, const QColor& Towards) {
  for (int Step = 0; Step < 20 && ContrastRatio(C, Paper) < MinContrast; ++Step) {
    C = QColor::fromRgbF(C.redF() + (Towards.redF() - C.redF()) * 0.15f,
                         C.greenF() + (Towards.greenF() - C.greenF()) * 0.15f,
                         C.blueF() + (Towards.blueF() - C.blueF()) * 0.15f);
  }
  return C;
}

}  // namespace

double ContrastRatio(const QColor& A, const QColor& B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

TTheme ThemeFor(const QPalette& Palette) {
  TTheme T;
  T.Paper = Palette.color(QPalette::Active, QPalette::Base);
  T.Text = Palette.color(QPalette::Active, QPalette::Text);
  T.Dark = T.Text.lightnessF() > T.Paper.lightnessF();
  T.Selection = Palette.color(QPalette::Active, QPalette::Highlight);
  T.SelectedText = Palette.color(QPalette::Active, QPalette::HighlightedText);
  T.Gutter = Palette.color(QPalette::Active, QPalette::Button);
  T.GutterText = Palette.color(QPalette::Active, QPalette::ButtonText);
  if (T.Dark) {
    T.Spot = QColor(0xff, 0x50, 0x50);
    T.Modified = QColor(0xe0, 0xa0, 0x30);
    T.UnclosedPaper = QColor(DarkUnclosedPaper);
    for (int I = 0; I < TokenCount; ++I) T.Tokens[I] = Readable(QColor(DarkTokens[I]), T.Paper, Qt::white);
    T.Tokens[int(TToken::UnclosedString)] = QColor(DarkTokens[int(TToken::UnclosedString)]);
  } else {
    T.Spot = QColor(0xe0, 0x00, 0x00);
    T.Modified = QColor(0xf0, 0xa0, 0x00);
    T.UnclosedPaper = QColor(LightUnclosedPaper);
    for (int I = 0; I < TokenCount; ++I) T.Tokens[I] = QColor(LightTokens[I]);
  }
  T.Tokens[int(TToken::Plain)] = T.Text;
  return T;
}

}  // namespace brakolin

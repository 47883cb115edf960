// The colours of the editors: paper, plain text and JSON tokens, light or dark after the palette.
#pragma once

#include <QColor>
#include <QPalette>

namespace brakolin {

// The kinds of JSON text the highlighter tells apart.
enum class TToken {
  Plain,           // blanks and anything without a kind of its own
  Number,          // a number literal
  String,          // a string value
  UnclosedString,  // a string that runs to the end of its line
  MemberName,      // the name of an object member
  Escape,          // a backslash escape inside a string
  Comment,         // a line or block comment
  Operator,        // brackets, braces, commas and colons
  Iri,             // a string holding an IRI
  CompactIri,      // a string holding a compact IRI (prefix:name)
  Keyword,         // true, false and null
  LdKeyword,       // a JSON-LD keyword such as @id
  Error,           // a token the highlighter cannot read
};
inline constexpr int TokenCount = int(TToken::Error) + 1;

// The colours of one theme.
struct TTheme {
  bool Dark = false;    // light text on dark paper
  QColor Paper;         // the editor's background
  QColor Text;          // plain text and the caret
  QColor Selection;     // the background of selected text
  QColor SelectedText;  // selected text
  QColor Gutter;        // the background of the line numbers and marks
  QColor GutterText;    // the line numbers
  QColor Spot;          // the mark of a reading error
  QColor Modified;      // the mark of a modified line
  QColor UnclosedPaper;  // the background of an unclosed string, which stands out as an error
  QColor Tokens[TokenCount];  // the foreground of each kind of token

  QColor token(TToken Kind) const { return Tokens[int(Kind)]; }
  // The background a token of Kind is drawn on.
  QColor paper(TToken Kind) const { return Kind == TToken::UnclosedString ? UnclosedPaper : Paper; }
};

// The theme for Palette: paper and plain text from the palette, the token colours of the light
// set on light paper, of the dark set on dark paper (each at least 4.5:1 against it).
TTheme ThemeFor(const QPalette& Palette);

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& A, const QColor& B);

}  // namespace brakolin

// The JSON grammar run by the lexical engine, its shared instance and the token kind texts.
#pragma once

#include <array>
#include <string_view>

#include "Lexer.h"

namespace brakolin {

// Display text of each token kind; the reader uses those of ltTrue, ltFalse and ltNull.
inline constexpr std::array<std::u16string_view, 16> LexemTypeTexts = {
    u"Nil", u"String", u"Integer", u"Float", u"Null", u"[", u"]", u"(",
    u")",   u"\\",     u":",       u".",     u",",    u"",  u"TRUE", u"FALSE",
};

// The lenient JSON dialect as a table of twelve routes.
class TJSONGrammar : public TLexGrammar {
 public:
  TJSONGrammar();
  ~TJSONGrammar() override;

  const TRoute* FirstRoute() const override { return rFirst; }
  bool EscapeSupport() const override { return true; }
  const TRoute* EscapeStartRoute() const override { return rEscape; }

  TRoute* rFirst;        // between tokens
  TRoute* rName;         // inside a bare word
  TRoute* rString;       // inside a double-quoted string
  TRoute* rString2;      // inside a single-quoted string
  TRoute* rInt;          // integer part of a number
  TRoute* rDouble;       // fraction part of a number
  TRoute* rExp;          // just after "E" or "e"
  TRoute* rExpE;         // among the exponent's digits
  TRoute* rExpPM;        // just after the exponent's sign
  TRoute* rEscape;       // escape machine: idle
  TRoute* rEscapeRoute;  // escape machine: just after a backslash
  TRoute* rEscapeUChar;  // escape machine: among the four hex digits of a \u escape

 private:
  void BuildString(TRoute* Route, char16_t Quote);
};

// The one read-only JSON grammar shared by every tokenizer; built on first use (once, whichever
// thread asks first), so that a run which reads nothing does not pay for it.
const TJSONGrammar& JSONLexGrammar();

}  // namespace brakolin

// The JSON rule table and its shared instance.
#include "detail/JSONGrammar.h"

namespace brakolin {

namespace {

constexpr char16_t Illegal[] = u"Unexpected token ILLEGAL";

// Characters that end a bare word or a number: NUL, blanks, quotes and punctuation.
TRouteChars EndChars() {
  // The explicit length is needed because the text starts with NUL, where a view built from the
  // bare pointer would stop at once.
  return TRouteChars(std::u16string_view(u"\0\t\n\r \"',.:[]{}", 15));
}

TRouteChars Digits() { return TRouteChars::Range(u'0', u'9'); }

TRouteChars AllClasses() { return TRouteChars::Range(0, TRoute::ClassCount - 1); }

}  // namespace

// Add fills only classes that have no trigger yet, so an earlier Add wins over a later one and
// NoRoute takes every class still open; PrepareScans must come last, after every route's table is
// complete.
TJSONGrammar::TJSONGrammar() {
  rFirst = AddRoute(u"First");
  rName = AddRoute(u"Name");
  rString = AddRoute(u"String");
  rString2 = AddRoute(u"String2");
  rInt = AddRoute(u"Int");
  rDouble = AddRoute(u"Double");
  rExp = AddRoute(u"Exp");
  rExpE = AddRoute(u"ExpE");
  rExpPM = AddRoute(u"ExpPM");
  rEscape = AddRoute(u"Escape");
  rEscapeRoute = AddRoute(u"EscapeRoute");
  rEscapeUChar = AddRoute(u"EscapeUChar");

  // Escape machine.
  rEscape->Add(TRouteChars(u"\\"), new TJumpTrigger(rEscapeRoute, {}, ppNil));
  rEscapeRoute->Add(TRouteChars(u"u"), new TJumpTrigger(rEscapeUChar, {ttBuffer}, ppNil));
  // Any unit after a backslash other than u is buffered, and ppEscape turns it into its escaped
  // unit before returning to rEscape.
  rEscapeRoute->NoRoute(new TUseRouteTrigger(rEscape, {ttBuffer, ttEnd}, ppEscape));
  rEscapeUChar->Add(Digits() + TRouteChars::Range(u'A', u'F') + TRouteChars::Range(u'a', u'f'),
                    new TUseRouteTrigger(rEscapeUChar, {}, ppEscapeUChar));
  rEscapeUChar->NoRoute(new TErrorTrigger(Illegal));

  // Between tokens.
  rFirst->Add(TRouteChars(u",.:[]{}"), new TUseRouteTrigger(rFirst, {ttBuffer, ttEnd}, ppName));
  rFirst->Add(TRouteChars(u"$_") + TRouteChars::Range(u'A', u'Z') + TRouteChars::Range(u'a', u'z') +
                  TRouteChars().Include(127),
              new TUseRouteTrigger(rName, {ttBuffer}, ppNil));
  rFirst->Add(TRouteChars(u"\""), new TJumpTrigger(rString, {ttBuffer}, ppNil));
  rFirst->Add(TRouteChars(u"'"), new TJumpTrigger(rString2, {ttBuffer}, ppNil));
  rFirst->Add(Digits(), new TUseRouteTrigger(rInt, {ttBuffer}, ppNil));
  // Blanks are consumed without buffering and stay in rFirst.
  rFirst->Add(TRouteChars(u"\t\n\r "), new TJumpTrigger(rFirst, {}, ppNil));
  rFirst->Add(TRouteChars(u"-"), new TUseRouteTrigger(rInt, {ttBuffer}, ppNil));
  rFirst->NoRoute(new TErrorTrigger(Illegal));

  // Bare words.
  rName->Add(AllClasses() - EndChars(), new TUseRouteTrigger(rName, {}, ppNil));
  rName->Add(TRouteChars(std::u16string_view(u"\0\t\n\r ", 5)),
             new TJumpTrigger(rFirst, {ttEnd, ttBack}, ppName));
  rName->NoRoute(new TJumpTrigger(rFirst, {ttEnd, ttBack}, ppName));

  BuildString(rString, u'"');
  BuildString(rString2, u'\'');

  // Numbers.
  rInt->Add(Digits(), new TUseRouteTrigger(rInt, {}, ppNil));
  // For "12.5e3," the route goes rInt to rDouble on the dot, rExp on e, rExpE on 3, and the comma
  // ends it as ppDouble.
  rInt->Add(TRouteChars(u"."), new TUseRouteTrigger(rDouble, {}, ppNil));
  rInt->Add(TRouteChars(u"Ee"), new TUseRouteTrigger(rExp, {}, ppNil));
  rInt->Add(EndChars(), new TJumpTrigger(rFirst, {ttEnd, ttBack}, ppInteger));
  rInt->NoRoute(new TErrorTrigger(Illegal));

  rDouble->Add(Digits(), new TUseRouteTrigger(rDouble, {}, ppNil));
  rDouble->Add(TRouteChars(u"Ee"), new TUseRouteTrigger(rExp, {}, ppNil));
  rDouble->Add(EndChars(), new TJumpTrigger(rFirst, {ttEnd, ttBack}, ppDouble));
  rDouble->NoRoute(new TErrorTrigger(Illegal));

  rExp->Add(TRouteChars(u"+-"), new TUseRouteTrigger(rExpPM, {}, ppNil));
  rExp->Add(Digits(), new TUseRouteTrigger(rExpE, {}, ppNil));
  // An exponent needs a digit, so "1e," ends here with an error.
  rExp->NoRoute(new TErrorTrigger(Illegal));

  rExpPM->Add(Digits(), new TUseRouteTrigger(rExpE, {}, ppNil));
  rExpPM->NoRoute(new TErrorTrigger(Illegal));

  rExpE->Add(Digits(), new TUseRouteTrigger(rExpE, {}, ppNil));
  rExpE->Add(EndChars(), new TJumpTrigger(rFirst, {ttEnd, ttBack}, ppDouble));
  rExpE->NoRoute(new TErrorTrigger(Illegal));

  PrepareScans();
}

void TJSONGrammar::BuildString(TRoute* Route, char16_t Quote) {
  const char16_t QuoteText[] = {Quote, 0};
  const TRouteChars Stops = TRouteChars(std::u16string_view(u"\0\n\r", 3)) + TRouteChars(QuoteText);
  Route->Add(AllClasses() - Stops, new TUseRouteTrigger(Route, {}, ppNil));
  // The closing quote is consumed but not buffered, and it ends the token as ppString.
  Route->Add(TRouteChars(QuoteText), new TJumpTrigger(rFirst, {ttEnd}, ppString));
  // A string cannot span a line break or run to the end of the input.
  Route->Add(TRouteChars(std::u16string_view(u"\0\n\r", 3)), new TErrorTrigger(Illegal));
}

TJSONGrammar::~TJSONGrammar() {
  // The grammar owns its routes, and each route owns the triggers added to it.
  for (TRoute* Route : {rFirst, rName, rString, rString2, rInt, rDouble, rExp, rExpE, rExpPM, rEscape,
                        rEscapeRoute, rEscapeUChar})
    delete Route;
}

const TJSONGrammar& JSONLexGrammar() {
  // Built once, on the first call.
  static const TJSONGrammar Grammar;
  return Grammar;
}

}  // namespace brakolin

// JSON colouring of the editor view: styles of lines, and of stretches deep in long lines.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/detail/JsonColourer.h"
#include "editor/detail/TextStore.h"

using namespace brakolin::editor;

namespace {

char Letter(std::uint8_t Style) {
  switch (Style) {
    case jsNumber: return 'n';
    case jsString: return 's';
    case jsUnclosedString: return 'u';
    case jsProperty: return 'p';
    case jsEscapeSequence: return 'e';
    case jsOperator: return 'o';
    case jsKeyword: return 'k';
    case jsError: return 'x';
    default: return '.';
  }
}

std::string Styles(TJsonColourer& C, TPos From, TPos To, TPos Budget = 1 << 30) {
  std::vector<std::uint8_t> Out(std::size_t(To - From));
  C.styles(From, To, Out.data(), Budget);
  std::string S;
  for (const std::uint8_t X : Out) S += Letter(X);
  return S;
}

}  // namespace

TEST(JsonColourer, TokensOfALine) {
  const struct {
    std::u16string Line;
    std::string Expected;
  } Cases[] = {
      {u"{\"a\": 1}", "opppo.no"},
      {u"{ name : 'x' }", "o.pppp.o.sss.o"},
      {u"[TRUE,null,nulls]", "okkkkokkkko.....o"},
      {u"\"a\\\"b\"", "sseess"},
      {u"[-1.5e+3, @]", "onnnnnnno.xo"},
      {u"\"open", "uuuuu"},
      {u"\"k\"  :\"v\"", "ppp..osss"},
  };
  for (const auto& C : Cases) {
    TTextStore Store;
    Store.assign(C.Line);
    TJsonColourer Colourer(Store);
    EXPECT_EQ(Styles(Colourer, 0, TPos(C.Line.size())), C.Expected);
    // Any stretch of the line takes the colours it has in the whole line.
    for (TPos From = 0; From < TPos(C.Line.size()); ++From) {
      EXPECT_EQ(Styles(Colourer, From, From + 1), C.Expected.substr(std::size_t(From), 1));
    }
  }
}

TEST(JsonColourer, EachLineStartsAfresh) {
  TTextStore Store;
  Store.assign(u"\"a\r\n1");
  TJsonColourer Colourer(Store);
  EXPECT_EQ(Styles(Colourer, 0, 2), "uu");
  EXPECT_EQ(Styles(Colourer, 4, 5), "n");
}

TEST(JsonColourer, LongLinesRestartFromSavedStates) {
  // A minified line of records with long strings; stretches deep inside it, before and after
  // edits, against the colours of the whole line worked out at once.
  std::u16string Line = u"[";
  for (int I = 0; I < 3000; ++I) Line += u"{\"name\":\"" + std::u16string(std::size_t(I % 13), u'x') + u"\",\"n\":-12,\"ok\":true},";
  Line += u"null]";
  TTextStore Store;
  Store.assign(Line);
  TJsonColourer Colourer(Store);
  std::mt19937 Random(3);
  for (int Step = 0; Step < 40; ++Step) {
    const TPos Length = Store.length();
    const TPos From = TPos(Random() % std::size_t(Length - 100));
    std::string Whole;
    {
      TJsonColourer Fresh(Store);
      Whole = Styles(Fresh, 0, Length);
    }
    EXPECT_EQ(Styles(Colourer, From, From + 100), Whole.substr(std::size_t(From), 100)) << "step " << Step;
    // An edit somewhere, a quote now and then so that strings turn inside out.
    const TPos At = TPos(Random() % std::size_t(Length));
    if (Step % 3 == 0) {
      const std::u16string Gone = Store.text(At, 1);
      Store.erase(At, 1);
      Colourer.erased(At, Gone);
    } else {
      const std::u16string New = Step % 5 == 0 ? u"\"" : u"7";
      Store.insert(At, New);
      Colourer.inserted(At, New);
    }
  }
}

TEST(JsonColourer, BudgetLeavesFarStretchesPlainUntilPrepared) {
  std::u16string Line = u"[" + std::u16string(100000, u'1') + u"]";
  TTextStore Store;
  Store.assign(Line);
  TJsonColourer Colourer(Store);
  EXPECT_EQ(Styles(Colourer, 99990, 99995, 1000), ".....");
  while (!Colourer.prepare(99990, 1000)) {
  }
  EXPECT_EQ(Styles(Colourer, 99990, 99995, 1000), "nnnnn");
}

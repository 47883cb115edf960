// The search of the editor's text: plain and regular-expression patterns, options, and the same
// matches whatever the size of the windows a search is cut into.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/detail/FindEngine.h"

namespace brakolin::editor {
namespace {

using TMatches = std::vector<std::pair<TPos, TPos>>;

// The three flags in the table's Options are, in order, match case, whole word and regular
// expression, as the row names show; Name becomes the suffix of each test name.
struct TCase {
  const char* Name;
  std::u16string Text;
  std::u16string Pattern;
  TFindOptions Options;
  TMatches Expected;
};

// All matches by successive steps of at most Window units (ends of each match read back by at()).
TMatches FindAll(const TFindPattern& P, std::u16string_view Text, TPos Window) {
  TMatches Out;
  const TPos Length = TPos(Text.size());
  TPos From = 0;
  // Each step searches only from From to From + Window. When it finds nothing, it gives Resume as
  // the place to go on from.
  while (From < Length) {
    const TFindStep S = P.next(Text.data(), Length, From, From + Window);
    EXPECT_NE(S.Kind, TFindStep::fkError);
    if (S.Kind != TFindStep::fkFound) {
      EXPECT_GT(S.Resume, From) << "a step must get on";
      // This break stops an endless loop if a step fails to move on.
      if (S.Resume <= From) break;
      From = S.Resume;
      continue;
    }
    Out.emplace_back(S.Start, S.End);
    // Matching anchored at the found start must give the same end as the windowed search.
    const TFindStep Again = P.at(Text.data(), Length, S.Start);
    EXPECT_EQ(Again.Kind, TFindStep::fkFound);
    EXPECT_EQ(Again.End, S.End);
    From = S.End;
  }
  return Out;
}

class FindEngineCases : public ::testing::TestWithParam<TCase> {};

TEST_P(FindEngineCases, SameMatchesInAnyWindow) {
  const TCase& C = GetParam();
  TFindPattern P;
  ASSERT_EQ(P.compile(C.Pattern, C.Options), u"");
  // Windows of 1, 2, 3 and 7 units cut through matches and line breaks, and 2^30 takes the whole
  // text in one step. Each must give the same matches.
  for (const TPos Window : {TPos(1), TPos(2), TPos(3), TPos(7), TPos(1) << 30}) {
    EXPECT_EQ(FindAll(P, C.Text, Window), C.Expected) << "window " << Window;
    TMatchCounter Count;
    Count.restart();
    int Steps = 0;
    while (!Count.step(P, C.Text.data(), TPos(C.Text.size()), Window)) ASSERT_LT(++Steps, 10000);
    std::vector<TPos> Starts;
    for (const auto& M : C.Expected) Starts.push_back(M.first);
    EXPECT_EQ(Count.starts(), Starts) << "window " << Window;
    EXPECT_FALSE(Count.failed());
  }
}

// The units are x, a lone high surrogate, x, blank, y, a lone low surrogate, x, so "x" is found at
// 0, 2 and 6.
const std::u16string Lone = std::u16string(u"x") + char16_t(0xD800) + u"x y" + char16_t(0xDC00) + u"x";

INSTANTIATE_TEST_SUITE_P(
    Table, FindEngineCases,
    ::testing::Values(
        TCase{"AnyCase", u"Name name NAME", u"name", {}, {{0, 4}, {5, 9}, {10, 14}}},
        TCase{"MatchCase", u"Name name NAME", u"name", {true, false, false}, {{5, 9}}},
        TCase{"WholeWord", u"name names rename name", u"name", {false, true, false}, {{0, 4}, {18, 22}}},
        TCase{"WholeWordPunctuation", u"{\"a\": 1, \"ab\": 2}", u"\"a\"", {false, true, false}, {{1, 4}}},
        TCase{"PlainMetacharacters", u"a.b axb a\\b", u"a.b", {}, {{0, 3}}},
        TCase{"RegexDot", u"a.b axb", u"a.b", {false, false, true}, {{0, 3}, {4, 7}}},
        TCase{"RegexDigits", u"a1 22 333", u"\\d+", {false, false, true}, {{1, 2}, {3, 5}, {6, 9}}},
        TCase{"LongerThanWindow", u"baaaaaaaab", u"a+", {false, false, true}, {{1, 9}}},
        TCase{"EmptyMatchesSkipped", u"baab", u"a*", {false, false, true}, {{1, 3}}},
        TCase{"UnicodeCaseFolding", u"Ärger ärger ÄRGER", u"ärger", {}, {{0, 5}, {6, 11}, {12, 17}}},
        TCase{"AcrossLines", u"{\r\n  \"a\": 1\r\n}", u"1\\r\\n}", {false, false, true}, {{10, 14}}},
        TCase{"LineAnchors", u"ab\r\nab", u"^ab$", {false, false, true}, {{0, 2}, {4, 6}}},
        TCase{"LoneSurrogates", Lone, u"x", {}, {{0, 1}, {2, 3}, {6, 7}}},
        TCase{"Astral", u"a😀b😀", u"😀", {}, {{1, 3}, {4, 6}}}),
    [](const ::testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

// The window starts at 1, yet the look-behind still sees the x at 0.
TEST(FindEngine, LookBehindSeesBeforeTheStart) {
  TFindPattern P;
  ASSERT_EQ(P.compile(u"(?<=x)a", {false, false, true}), u"");
  const std::u16string T = u"xa";
  const TFindStep S = P.next(T.data(), 2, 1, 2);
  EXPECT_EQ(S.Kind, TFindStep::fkFound);
  EXPECT_EQ(S.Start, 1);
}

// A pattern that does not compile gives a message, is not valid, and its search reports none
// rather than an error.
TEST(FindEngine, BadPatternsSayWhyAndFindNothing) {
  for (const std::u16string Bad : {u"(", u"a[", u"*a", u"(?<n>a)(?<n>b)", u"\\"}) {
    TFindPattern P;
    const std::u16string Error = P.compile(Bad, {false, false, true});
    EXPECT_FALSE(Error.empty());
    EXPECT_FALSE(P.valid());
    const std::u16string T = u"(a[*";
    EXPECT_EQ(P.next(T.data(), 4, 0, 4).Kind, TFindStep::fkNone);
  }
  // The same characters as plain text are fine.
  TFindPattern Plain;
  EXPECT_EQ(Plain.compile(u"a[", {}), u"");
  const std::u16string T = u"xa[";
  EXPECT_EQ(Plain.next(T.data(), 3, 0, 3).Start, 1);
}

// Nested repeats against 40 "a" then "b" make the search give up with an error. The counter then
// reports that it is done and has failed, not that it found nothing.
TEST(FindEngine, RunawayPatternStopsWithAnError) {
  TFindPattern P;
  ASSERT_EQ(P.compile(u"(a+)+$", {true, false, true}), u"");
  const std::u16string T = std::u16string(40, u'a') + u"b";
  const TFindStep S = P.next(T.data(), TPos(T.size()), 0, TPos(T.size()));
  EXPECT_EQ(S.Kind, TFindStep::fkError);
  EXPECT_FALSE(P.lastError().empty());
  TMatchCounter Count;
  EXPECT_TRUE(Count.step(P, T.data(), TPos(T.size()), 1 << 20));
  EXPECT_TRUE(Count.failed());
}

// The starts are 0, 3 and 6, so indexAtOrAfter gives the index of the first start at or after the
// offset. Offset 7, past the last start, gives 3, the count.
TEST(FindEngine, CounterIndexesStarts) {
  TFindPattern P;
  ASSERT_EQ(P.compile(u"ab", {}), u"");
  const std::u16string T = u"ab ab ab";
  TMatchCounter Count;
  EXPECT_TRUE(Count.step(P, T.data(), TPos(T.size()), 100));
  EXPECT_EQ(Count.indexAtOrAfter(0), 0u);
  EXPECT_EQ(Count.indexAtOrAfter(1), 1u);
  EXPECT_EQ(Count.indexAtOrAfter(6), 2u);
  EXPECT_EQ(Count.indexAtOrAfter(7), 3u);
}

}  // namespace
}  // namespace brakolin::editor

// The path of the value at a place in the text: names, indexes, quoted names, places where the
// text does not read, and the same answers from saved states after edits.
#include <gtest/gtest.h>

#include <string>

#include "editor/detail/JsonPath.h"
#include "editor/detail/TextStore.h"

namespace brakolin::editor {
namespace {

struct TCase {
  const char* Name;
  std::u16string Text;  // '|' marks the place asked about
  std::u16string Path;
};

class JsonPathCases : public ::testing::TestWithParam<TCase> {};

TEST_P(JsonPathCases, PathAtTheMark) {
  std::u16string Text = GetParam().Text;
  const std::size_t Mark = Text.find(u'|');
  ASSERT_NE(Mark, std::u16string::npos);
  Text.erase(Mark, 1);
  TTextStore Store;
  Store.assign(Text);
  TJsonPaths Paths(Store);
  EXPECT_EQ(Paths.pathAt(TPos(Mark)), GetParam().Path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonPathCases,
    ::testing::Values(
        TCase{"Member", u"{\"records\": [{}, {}, {}, {\"name\": \"|x\"}]}", u"records[3].name"},
        TCase{"RootArray", u"[0,1,{\"needle\": [0, {\"deep\": |1}]}]", u"[2].needle[1].deep"},
        TCase{"NotIdentifier", u"{\"a b\": |1}", u"[\"a b\"]"},
        TCase{"DigitFirst", u"{\"1a\": {\"x\": |1}}", u"[\"1a\"].x"},
        TCase{"EscapedQuote", u"{\"a\\\"b\": |1}", u"[\"a\\\"b\"]"},
        TCase{"SingleQuotedBareQuote", u"{'a\"b': |1}", u"[\"a\\\"b\"]"},
        TCase{"UnquotedName", u"{abc: |1}", u"abc"},
        TCase{"InsideTheName", u"{\"ab|cd\": 1}", u"abcd"},
        TCase{"OnTheValueAfterItsEnd", u"{\"a\": [1, 2]|}", u"a"},
        TCase{"BetweenMembers", u"{\"a\": 1, | \"b\": 2}", u""},
        TCase{"Top", u"|{\"a\": 1}", u""},
        TCase{"Indexes", u"[[[1, 2, [3, |4]]]]", u"[0][0][2][1]"},
        TCase{"CommasInStrings", u"[\"a,b\", \"c]\", |1]", u"[2]"},
        TCase{"BracesInNames", u"{\"{\": {\"]\": |1}}", u"[\"{\"][\"]\"]"},
        TCase{"DoesNotRead", u"{\"a\": 1 2, \"b\": |3}", u""},
        TCase{"Mismatched", u"[1}, |2", u""},
        TCase{"SecondRootValue", u"{} [|1]", u""}),
    [](const ::testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

// A long array, past many saved states: answers from the states match a reading from the start,
// also after an edit drops the states behind it.
TEST(JsonPaths, SavedStatesAnswerAsAFreshReading) {
  std::u16string Text = u"{\"list\": [";
  for (int I = 0; I < 30000; ++I) Text += u"{\"k\": \"value number\"},\r\n";
  Text += u"0]}";
  TTextStore Store;
  Store.assign(Text);
  TJsonPaths Paths(Store);
  const auto Fresh = [&Store](TPos Pos) {
    TTextStore Copy;
    Copy.assign(Store.text());
    return TJsonPaths(Copy).pathAt(Pos);
  };
  for (const TPos Pos : {TPos(500000), TPos(65536), TPos(70000), TPos(Text.size() - 3), TPos(12)}) {
    EXPECT_EQ(Paths.pathAt(Pos), Fresh(Pos)) << Pos;
  }
  const TPos Last = TPos(Text.rfind(u"value"));
  EXPECT_EQ(Paths.pathAt(Last), u"list[29999].k");
  EXPECT_EQ(Paths.pathAt(TPos(Text.size()) - 3), u"list[30000]");
  EXPECT_GT(Paths.memory(), 0u);
  EXPECT_LT(Paths.memory(), Text.size() * 2 / 5);
  // Asked with a small budget, the path far ahead is not given until the reading gets there.
  TTextStore Again;
  Again.assign(Text);
  TJsonPaths Soon(Again);
  std::u16string Path;
  int Asked = 1;
  while (!Soon.pathWithin(Last, 1000, Path)) ++Asked;
  EXPECT_GT(Asked, 5);
  EXPECT_EQ(Path, u"list[29999].k");
  // Another element at the front shifts every index after it.
  const std::u16string Added = u"{\"k\": 1},";
  Store.insert(10, Added);
  Paths.edited(10);
  const TPos Moved = Last + TPos(Added.size());
  EXPECT_EQ(Paths.pathAt(Moved), u"list[30000].k");
  EXPECT_EQ(Paths.pathAt(TPos(700000)), Fresh(700000));
  // A brace that ends the text's value early, and its removal.
  Store.insert(1, u"}");
  Paths.edited(1);
  EXPECT_EQ(Paths.pathAt(Moved + 1), u"");
  Store.erase(1, 1);
  Paths.edited(1);
  EXPECT_EQ(Paths.pathAt(Moved), u"list[30000].k");
}


// The states saved while the text arrives piece by piece give the same paths as a reading from
// the start, over documents that cross many saved states: long strings that run over a state's
// place, escapes, names of every kind, deep nesting, and a text that stops reading halfway.
struct TPiecesCase {
  const char* Name;
  std::u16string Head;  // written once
  std::u16string Body;  // repeated until the text passes 200,000 units
  std::u16string Tail;
};

class JsonPathPieces : public ::testing::TestWithParam<TPiecesCase> {};

TEST_P(JsonPathPieces, FollowedAsAFreshReading) {
  std::u16string Text = GetParam().Head;
  while (Text.size() < 200000) Text += GetParam().Body;
  Text += GetParam().Tail;
  for (const std::size_t Piece : {std::size_t(1) << 16, std::size_t(7777), std::size_t(100001)}) {
    TTextStore Store;
    TJsonPaths Paths(Store);
    for (std::size_t At = 0; At < Text.size(); At += Piece) {
      Store.append(std::u16string_view(Text).substr(At, Piece));
      Paths.follow();
    }
    TTextStore Copy;
    Copy.assign(Text);
    for (TPos Pos = 0; Pos < TPos(Text.size()); Pos += 4099) {
      ASSERT_EQ(Paths.pathAt(Pos), TJsonPaths(Copy).pathAt(Pos)) << "piece " << Piece << " at " << Pos;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonPathPieces,
    ::testing::Values(
        TPiecesCase{"Indented", u"{\r\n  \"records\": [\r\n",
                    u"    {\r\n      \"id\": 12,\r\n      \"name\": \"a \\\"quoted\\\" name\",\r\n      \"tags\": [\r\n        true,\r\n        null\r\n      ]\r\n    },\r\n",
                    u"    0\r\n  ]\r\n}"},
        TPiecesCase{"LongStrings", u"[", u"\"" + std::u16string(30011, u'x') + u"\\\\\", {'k y': 'v\\'v', n: -1.5e3},", u"1]"},
        TPiecesCase{"Deep", u"", u"{\"a\": [", u""},
        TPiecesCase{"StopsReadingEarly", u"{\"list\": [{\"k\": 1} 2, ", u"{\"k\": \"value\"}, ", u"3]}"},
        TPiecesCase{"StopsReadingLate", u"{\"list\": [", u"{\"k\": \"value\"}, ", u"1 2, 3]}"}),
    [](const ::testing::TestParamInfo<TPiecesCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace brakolin::editor

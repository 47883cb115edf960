// Tests of the formatter end to end: text in, formatted text out, or the failure's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "facade/JSONDoc.h"
#include "tests/FormatFailure.h"
#include "tests/TestZone.h"
#include "tests/TextPieces.h"
#include "text/Text.h"

namespace brakolin {
namespace {

using namespace std::string_literals;

std::string U8(const std::u16string& S) { return Utf16ToUtf8(S); }

std::u16string JoinLines(const std::vector<std::u16string>& Lines) {
  std::u16string R;
  for (size_t I = 0; I < Lines.size(); ++I) R += (I ? u"\r\n" : u"") + Lines[I];
  return R;
}


// FormatStreamTo's text of In read in pieces of Size units, or its failure's message.
std::u16string FormatStreamed(const std::u16string& In, size_t Size = 3) {
  TPieces Source(In, Size);
  std::u16string R;
  try {
    FormatStreamTo(Source, [&](std::u16string_view P) { R += P; });
  } catch (const Exception& E) {
    return u"failure: " + E.Message();
  }
  return R;
}

std::u16string FormatInPieces(const std::u16string& In, size_t* Pieces = nullptr) {
  std::u16string R;
  FormatTextTo(In, [&](std::u16string_view P) {
    EXPECT_FALSE(P.empty());
    R += P;
    if (Pieces) ++*Pieces;
  });
  return R;
}

TEST(FormatText, WorkedExample) {
  const std::u16string In =
      u"{\"name\":\"Ann\",\"age\":30,\"tags\":[\"a\",1,[\"x\"]],\"address\":{\"city\":\"Oslo\","
      u"\"zip\":1234},\"empty\":{},\"ok\":true,\"none\":null,\"ratio\":0.5}";
  const std::u16string Expected = JoinLines({
      u"{",
      u"  \"name\":\"Ann\",",
      u"  \"age\":30,",
      u"  \"tags\":  ",
      u"  [",
      u"\"a\",",
      u"1,",
      u"    [",
      u"\"x\"    ",
      u"    ]  ",
      u"  ],",
      u"  \"address\":  ",
      u"  {",
      u"    \"city\":\"Oslo\",",
      u"    \"zip\":1234  ",
      u"  },",
      u"  \"empty\":  ",
      u"  {",
      u"  ",
      u"  },",
      u"  \"ok\":true,",
      u"  \"none\":null,",
      u"  \"ratio\":0.5",
      u"}",
  });
  EXPECT_EQ(FormatText(In), Expected);
  EXPECT_EQ(FormatInPieces(In), Expected);
}

TEST(FormatText, Cases) {
  struct TCase {
    std::u16string In, Out;
  };
  const std::vector<TCase> Cases = {
      // An empty object prints as one, whatever blanks surround it.
      {u"{}", u"{\r\n\r\n}"},
      {u" \t\r\n{}\r\n ", u"{\r\n\r\n}"},
      // Also around characters the reader would stop at: the trimmed text is read.
      {u"\f{}", u"{\r\n\r\n}"},
      {u"\x01{}", u"{\r\n\r\n}"},
      {u"\0{}"s, u"{\r\n\r\n}"},
      {u" \x1f\r\n {}\0\x01 "s, u"{\r\n\r\n}"},
      {u"{ }", u"{\r\n\r\n}"},
      {u"[]", u"[\r\n\r\n]"},
      {u"{\"a\":[]}", u"{\r\n  \"a\":  \r\n  [\r\n  \r\n  ]\r\n}"},
      {u"42", u"42"},
      {u"\"a\"", u"\"a\""},
      {u"TRUE", u"true"},
      {u"null", u"null"},
      {u"[1] trailing text", u"[\r\n1\r\n]"},
      // Characters the writer escapes come back as themselves.
      {u"[\"\u041f\u0440\u0438\u0432\u0435\u0442\"]", u"[\r\n\"\u041f\u0440\u0438\u0432\u0435\u0442\"\r\n]"},
      {u"[\"\\u041f\\u0440\"]", u"[\r\n\"\u041f\u0440\"\r\n]"},
      {u"{\"\u0438\u043c\u044f\":\"\xd83d\xde00\"}", u"{\r\n  \"\u0438\u043c\u044f\":\"\xd83d\xde00\"\r\n}"},
      {u"[\"\\u0001\\u007f\"]", u"[\r\n\"\x01\x7f\"\r\n]"},
      {u"[\"\\ud83d\"]", u"[\r\n\"\xd83d\"\r\n]"},
      // Short escapes stay escapes.
      {u"[\"a\\tb\\nc\\\"d\"]", u"[\r\n\"a\\tb\\nc\\\"d\"\r\n]"},
      // A backslash before u prints back exactly as written.
      {u"[\"C:\\\\users\"]", u"[\r\n\"C:\\\\users\"\r\n]"},
      {u"[\"\\\\u0041\"]", u"[\r\n\"\\\\u0041\"\r\n]"},
      {u"[\"\\\\\\u00e9\"]", u"[\r\n\"\\\\\u00e9\"\r\n]"},
      // Units escaped with backslash-u come back wherever they stand: NUL, a control without a
      // short form, a lone low surrogate, in names as in values.
      {u"[\"a\\u0000b\\u000b\\udc00\"]"s, u"[\r\n\"a\0b\x0b\xdc00\"\r\n]"s},
      {u"{\"\\u0000\u00e9\\\\u\":1}"s, u"{\r\n  \"\0\u00e9\\\\u\":1\r\n}"s},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FormatText(C.In), C.Out) << U8(C.In);
    EXPECT_EQ(FormatInPieces(C.In), C.Out) << U8(C.In);
    EXPECT_EQ(FormatStreamed(C.In), C.Out) << U8(C.In);
  }
}

// A later member of the same name replaces the earlier one and stands where it was read. The
// formatter prints members while it reads them, leaving out the ones its check found replaced, at
// any depth; the tree road (FormatTextTo) is the reference.
TEST(FormatText, ReplacedMembersAtAnyDepth) {
  struct TCase {
    std::u16string In, Out;  // Out empty: as the tree road gives it
  };
  std::u16string Long = u"{";
  for (int I = 0; I < 40; ++I) Long += u"\"k" + std::u16string(1, u'A' + I % 26) + (I < 26 ? u"" : u"2") + u"\":" +
                                      std::u16string(1, u'0' + I % 10) + u",";
  const std::u16string LongRepeats = Long + u"\"kC\":{\"x\":1,\"x\":[2]},\"kA2\":0,\"kZ\":[],\"kA\":\"last\"}";
  // Names of units below U+0100 and above, alike but for one unit, in a short and a long object.
  const std::vector<std::u16string> Names = {u"é", u"и", u"éé", u"éи", u"Ø3dÞ00",
                                             u"иé", u"é", u"é"};
  std::u16string Mixed = u"{";
  for (int Round = 0; Round < 3; ++Round)
    for (const std::u16string Suffix : {u"", u"é", u"й"})
      for (const std::u16string& Name : Names)
        Mixed.append(u"\"").append(Name).append(Suffix).append(u"\":").append(1, u'0' + Round).append(u",");
  Mixed += u"\"и\":\"last\"}";
  std::u16string Short = u"{";
  for (const std::u16string& Name : Names) Short += u"\"" + Name + u"\":1,";
  Short += u"\"é\":2}";
  const std::vector<TCase> Cases = {
      {u"{\"x\":1,\"y\":2,\"x\":3}", u"{\r\n  \"y\":2,\r\n  \"x\":3\r\n}"},
      {u"{\"a\":1,\"a\":2}", u"{\r\n  \"a\":2\r\n}"},
      {u"{\"a\":[1],\"b\":2,\"a\":{}}", u"{\r\n  \"b\":2,\r\n  \"a\":  \r\n  {\r\n  \r\n  }\r\n}"},
      // Only exactly equal names replace; a member without a value replaces nothing.
      {u"{\"a\":1,\"A\":2,\"a\":3}", u"{\r\n  \"A\":2,\r\n  \"a\":3\r\n}"},
      {u"{\"a\":1,\"a\":}", u"{\r\n  \"a\":1\r\n}"},
      {u"{\"a\":,\"a\":1,,}", u"{\r\n  \"a\":1\r\n}"},
      // Names compare as read: escapes resolved, either quote, bare words.
      {u"{\"\\u0061\":1,'a':2,a:3,\"b\":4}", u""},
      // A replaced member's value is read through, its own repeats and all; what follows counts on.
      {u"{\"a\":{\"b\":1,\"b\":2,\"c\":[{\"d\":1,\"d\":2}]},\"e\":{\"e\":0,\"e\":1},\"a\":[{\"f\":1,\"f\":2}]}", u""},
      // Equal names in different objects are different members.
      {u"{\"a\":{\"a\":1},\"b\":{\"a\":2},\"c\":[{\"a\":3},{\"a\":4,\"a\":5}]}", u""},
      {u"[{\"a\":1,\"a\":2},{\"a\":3},[{\"b\":[],\"b\":{}}]]", u""},
      // Long objects find their names by a table.
      {LongRepeats, u""},
      {u"[" + LongRepeats + u"," + LongRepeats + u"]", u""},
      {u"{\"k\":" + LongRepeats + u",\"k\":" + LongRepeats + u"}", u""},
      {Mixed, u""},
      {u"[" + Short + u"," + Mixed + u"]", u""},
  };
  for (const auto& C : Cases) {
    const std::u16string Tree = FormatInPieces(C.In);
    if (!C.Out.empty()) {
      EXPECT_EQ(Tree, C.Out) << U8(C.In);
    }
    EXPECT_EQ(FormatText(C.In), Tree) << U8(C.In);
  }
  EXPECT_EQ(FormatText(LongRepeats).find(u"\"kA\":0"), std::u16string::npos);
  EXPECT_NE(FormatText(LongRepeats).find(u"\"kA\":\"last\"\r\n}"), std::u16string::npos);
}

TEST(FormatText, Failures) {
  struct TCase {
    std::u16string In, Message;
  };
  const std::vector<TCase> Cases = {
      {u"[1", u"Unexpected end of input. (Line: 1 Col: 2)"},
      {u"[1 2]", u"Unexpected end of input. (Line: 1 Col: 4)"},
      {u"{1:2}", u"Unexpected end of input. (Line: 1 Col: 2)"},
      {u"", u"No JSON value found"},
      {u" \r\n ", u"No JSON value found"},
      {u"}", u"No JSON value found"},
      {u",", u"No JSON value found"},
      // Only "{}" itself is read trimmed.
      {u"\x01{ }", u"Unexpected token ILLEGAL. (Line: 1 Col: 0)"},
      {u"\0{}x"s, u"No JSON value found"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FailureOf(C.In), C.Message) << U8(C.In);
    EXPECT_EQ(FormatStreamed(C.In), u"failure: " + C.Message) << U8(C.In);
    bool Called = false;
    EXPECT_THROW(FormatTextTo(C.In, [&](std::u16string_view) { Called = true; }), Exception);
    EXPECT_FALSE(Called) << "nothing is printed for a failed input";
  }
}

// Dates convert to the local zone; these tests fix it at UTC+03:00 without daylight saving.
// Elements of a long array are printed while the rest is still being read. An error of that
// printing must still give way to a reading error further on, as when the whole tree is read first.
TEST(FormatText, PrintingErrorsWaitForTheReading) {
  // A date check that takes one text for a date that cannot be printed.
  auto& CallBacks = TJSONDateManager::CallBacks();
  CallBacks.push_back([](const std::u16string& S, double& Value, TDataType& Kind) {
    if (S != u"no-such-day") return false;
    Value = std::numeric_limits<double>::quiet_NaN();
    Kind = dtDateTime;
    return true;
  });
  struct TRestore {
    ~TRestore() { TJSONDateManager::CallBacks().pop_back(); }
  } Restore;
  const auto TreeRoadFailure = [](const std::u16string& In) -> std::optional<std::u16string> {
    try {
      FormatInPieces(In);
    } catch (const Exception& E) {
      return E.Message();
    }
    return std::nullopt;
  };
  const std::u16string Unprintable = u"[1,[\"no-such-day\"],2]";
  const auto PrintFailure = FailureOf(Unprintable);
  ASSERT_TRUE(PrintFailure);
  EXPECT_EQ(PrintFailure, TreeRoadFailure(Unprintable));
  for (const std::u16string In : {u"[1,[\"no-such-day\"],2 3]", u"[[\"no-such-day\"],{\"a\" 1}]"}) {
    const auto Failure = FailureOf(In);
    ASSERT_TRUE(Failure) << U8(In);
    EXPECT_NE(Failure, PrintFailure) << U8(In);
    EXPECT_EQ(Failure, TreeRoadFailure(In)) << U8(In);
  }
}

class FormatDates : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::SetZone("<+03>-3")); }
  test::TZoneGuard FGuard;
};

TEST_F(FormatDates, LocalFormAtPlusThree) {
  struct TCase {
    std::u16string In, Printed;
  };
  const std::vector<TCase> Cases = {
      {u"2021-06-15T08:30:00.250Z", u"2021-06-15T11:30:00.250"},
      {u"2021-06-15T08:30:00Z", u"2021-06-15T11:30:00.000"},
      {u"2021-06-15T08:30:00+03:00", u"2021-06-15T08:30:00.000"},
      {u"2021-06-15T23:30:00-05:00", u"2021-06-16T07:30:00.000"},
      {u"2021-06-15T08:30:00", u"2021-06-15T08:30:00.000"},
      {u"2021-06-15T08:30:00.5Z", u"2021-06-15T11:30:00.500"},  // a decimal fraction of a second
      {u"2021-06-15", u"2021-06-15"},
      {u" 2021-06-15", u"2021-06-15"},
      {u"08:30:00Z", u"11:30:00.000"},
      {u"10:15:30+05:30", u"07:45:30.000"},
      {u"2021-06-15T08:30:00.250+03:00", u"2021-06-15T08:30:00.250+03:00"},
      {u"2021-06-15 08:30:00", u"2021-06-15 08:30:00"},
      {u"2021-02-30", u"2021-02-30"},
      {u"24:00:00", u"24:00:00"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FormatText(u"{\"d\":\"" + C.In + u"\"}"), u"{\r\n  \"d\":\"" + C.Printed + u"\"\r\n}")
        << U8(C.In);
  }
}

TEST(FormatTextTo, LargeTextInPiecesEqualsWholeText) {
  // Long enough for many pieces, so borders fall inside escapes and surrogate pairs.
  std::u16string In = u"[";
  for (int I = 0; I < 4000; ++I)
    In += u"{\"\u043a\":\"\xd83d\xde00\\\\u0041\\\\\\u00e9 \\\"x\",\"n\":[" + std::u16string(I % 7, u'1') +
          u"0]},";
  In += u"{}]";
  size_t Pieces = 0;
  const std::u16string Whole = FormatText(In);
  EXPECT_EQ(FormatInPieces(In, &Pieces), Whole);
  EXPECT_GT(Pieces, 1u);
  EXPECT_NE(Whole.find(u"\"\xd83d\xde00\\\\u0041\\\\\u00e9 \\\"x\""), std::u16string::npos);
}

}  // namespace
}  // namespace brakolin

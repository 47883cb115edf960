// The document builder: trees read from text, the lenient loops, syntax errors, nesting and dates.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Builder.h"
#include "text/Text.h"

namespace brakolin {
namespace {

std::string U8(std::u16string_view S) { return Utf16ToUtf8(S); }

std::u16string Repeat(std::u16string_view S, int N) {
  std::u16string Out;
  Out.reserve(S.size() * static_cast<size_t>(N));
  for (int I = 0; I < N; ++I) Out += S;
  return Out;
}

// The compact print of what Text reads as, or "<none>".
std::string Read(const std::u16string& Text, bool CheckDate = false) {
  const IJSONAncestor V = TJSONObject::ParseJSONValue(Text, CheckDate);
  if (!V) return "<none>";
  TJSONWriter W(false, false);
  V->AsJSONString(W);
  return U8(W.ToString());
}

// The message of the syntax error that reading Text raises, or "" when none.
std::string SyntaxError(const std::u16string& Text) {
  try {
    TJSONObject::ParseJSONValue(Text, false);
  } catch (const TJSONSyntaxError& E) {
    return E.what();
  }
  return "";
}

TEST(BuilderTest, Trees) {
  const std::pair<std::u16string, std::string> Cases[] = {
      // No value at the start: nothing, and no error.
      {u"", "<none>"}, {u" \r\n\t", "<none>"}, {u"]", "<none>"}, {u"}", "<none>"},
      {u",", "<none>"}, {u":", "<none>"}, {u"abc", "<none>"},
      // Scalars are roots; only the first value is read and the rest is never scanned.
      {u"true", "true"}, {u"NULL", "null"}, {u"fAlse", "false"}, {u"'s'", "\"s\""}, {u"1.5", "1.5"},
      {u"-0", "0"}, {u"1 2", "1"}, {u"{} x", "{}"}, {u"[1] #", "[1]"}, {u"[1] +", "[1]"},
      {u"[-9223372036854775808,9223372036854775807]", "[-9223372036854775808,9223372036854775807]"},
      // Empty places between commas are skipped.
      {u"[1,]", "[1]"}, {u"[,1]", "[1]"}, {u"[1,,2]", "[1,2]"}, {u"[,]", "[]"}, {u"{,}", "{}"},
      {u"{\"a\":1,}", "{\"a\":1}"}, {u"{,,\"a\":1,,}", "{\"a\":1}"},
      // A member without a value is left out.
      {u"{\"a\":}", "{}"}, {u"{\"a\":,\"b\":2}", "{\"b\":2}"}, {u"{\"a\":]}", "<error>"},
      // Names: strings of either quote, bare words, true and false as written.
      {u"{a:1}", "{\"a\":1}"}, {u"{true:1}", "{\"true\":1}"}, {u"{FALSE:1}", "{\"FALSE\":1}"},
      {u"{'a':1}", "{\"a\":1}"}, {u"{$x_1 : [ ] }", "{\"$x_1\":[]}"},
      // Exactly equal names: the later replaces the earlier and moves to the end; names that
      // differ only in letter case are different members.
      {u"{\"x\":1,\"y\":2,\"x\":3}", "{\"y\":2,\"x\":3}"},
      {u"{\"a\":1,\"A\":2}", "{\"a\":1,\"A\":2}"},
      {u"{\"a\":1,\"A\":2,\"a\":3}", "{\"A\":2,\"a\":3}"},
      // Nesting in every combination.
      {u"[{\"a\":[1,{\"b\":null}]},[[]],{},\"s\"]", "[{\"a\":[1,{\"b\":null}]},[[]],{},\"s\"]"},
      {u"{\"a\":{\"b\":{}},\"c\":[{}],\"d\":1}", "{\"a\":{\"b\":{}},\"c\":[{}],\"d\":1}"},
      {u"{\"a\":{},\"a\":[2]}", "{\"a\":[2]}"},
  };
  for (const auto& [Text, Expected] : Cases) {
    SCOPED_TRACE(U8(Text));
    if (Expected == "<error>") {
      EXPECT_THROW(Read(Text), TJSONSyntaxError);
    } else {
      EXPECT_EQ(Read(Text), Expected);
    }
  }
}

TEST(BuilderTest, SyntaxErrorsWithPositions) {
  const std::pair<std::u16string, std::string> Cases[] = {
      {u"[1 2]", "Unexpected end of input. (Line: 1 Col: 4)"},
      {u"{\"a\" 1}", "Expected :. (Line: 1 Col: 6)"},
      {u"{a}", "Expected :. (Line: 1 Col: 3)"},
      {u"{\"a\"", "Expected :. (Line: 1 Col: 4)"},
      {u"[1", "Unexpected end of input. (Line: 1 Col: 2)"},
      {u"{\"a\":1", "Unexpected end of input. (Line: 1 Col: 6)"},
      {u"{1:2}", "Unexpected end of input. (Line: 1 Col: 2)"},
      {u"{null:1}", "Unexpected end of input. (Line: 1 Col: 5)"},
      {u"[1,2}", "Unexpected end of input. (Line: 1 Col: 5)"},
      {u"{\"a\":1]", "Unexpected end of input. (Line: 1 Col: 7)"},
      {u"[abc]", "Unexpected end of input. (Line: 1 Col: 4)"},
      {u"[[1,2],[3 4]]", "Unexpected end of input. (Line: 1 Col: 11)"},
      // A key holding an escaped line break is no name.
      {u"{\"a\\nb\":1}", "Unexpected end of input. (Line: 1 Col: 7)"},
      {u"{\"a\\rb\":1}", "Unexpected end of input. (Line: 1 Col: 7)"},
      // Later lines count the LF as column 1.
      {u"{\n  \"a\" 1}", "Expected :. (Line: 2 Col: 9)"},
      {u"[\r\n1\r\n2]", "Unexpected end of input. (Line: 3 Col: 3)"},
      // Token errors surface from inside containers at the offending character.
      {u"[1,+]", "Unexpected token ILLEGAL. (Line: 1 Col: 3)"},
      {u"{\"a\":'x\n'}", "Unexpected token ILLEGAL. (Line: 2 Col: 1)"},
  };
  for (const auto& [Text, Msg] : Cases) EXPECT_EQ(SyntaxError(Text), Msg) << U8(Text);
}

TEST(BuilderTest, NumberConversionErrorsPassThrough) {
  const std::pair<std::u16string, std::string> Cases[] = {
      {u"[1, 1e400]", "'1e400' is not a valid floating point value"},
      {u"{\"a\":-}", "'-' is not a valid integer value"},
      {u"[9223372036854775808]", "'9223372036854775808' is not a valid integer value"},
  };
  for (const auto& [Text, Msg] : Cases) {
    SCOPED_TRACE(U8(Text));
    try {
      TJSONObject::ParseJSONValue(Text, false);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.what(), Msg);
    }
  }
}

TEST(BuilderTest, DeepNesting) {
  const int Limit = MaxNestingDepth;
  ASSERT_EQ(Limit, 10000);
  const std::u16string Arrays = Repeat(u"[", Limit) + Repeat(u"]", Limit);
  EXPECT_EQ(Read(Arrays), U8(Arrays));
  const std::u16string Objects = Repeat(u"{\"a\":", Limit) + u"1" + Repeat(u"}", Limit);
  EXPECT_EQ(Read(Objects), U8(Objects));
  const std::u16string Mixed = Repeat(u"[{\"k\":", Limit / 2) + u"1" + Repeat(u"}]", Limit / 2);
  EXPECT_EQ(Read(Mixed), U8(Mixed));

  // One level more fails at the opener that goes too deep, whatever follows it.
  EXPECT_EQ(SyntaxError(Repeat(u"[", Limit + 1) + Repeat(u"]", Limit + 1)),
            "Nesting too deep. (Line: 1 Col: 10001)");
  EXPECT_EQ(SyntaxError(Repeat(u"{\"a\":", Limit + 1)), "Nesting too deep. (Line: 1 Col: 50001)");
  EXPECT_EQ(SyntaxError(Repeat(u"[", 1000000)), "Nesting too deep. (Line: 1 Col: 10001)");
  // Deep unfinished input fails without a tree, however deep it is.
  EXPECT_EQ(SyntaxError(Repeat(u"[", Limit)), "Unexpected end of input. (Line: 1 Col: 10000)");
  EXPECT_EQ(SyntaxError(Repeat(u"[1,{\"a\":", Limit / 2) + u"+"),
            "Unexpected token ILLEGAL. (Line: 1 Col: 40000)");
}

TEST(BuilderTest, DateRecognitionOfStringValues) {
  const std::u16string Pad15(15, u' ');
  const std::pair<std::u16string, TDataType> Cases[] = {
      {u"2021-06-15", dtDate},
      {u"08:30:00", dtTime},
      {u"2021-06-15T08:30:00", dtDateTime},
      {u"2021-06-15T08:30:00+03:00", dtDateTime},  // 25 code units: still offered
      {Pad15 + u"2021-06-15", dtDate},             // 25
      {Pad15 + u" 2021-06-15", dtString},          // 26: recognisable, but not offered
      {u"12345", dtString},
      {u"24:00:00", dtString},
      {u"2021-06-15 08:30:00", dtString},
  };
  for (const auto& [Text, Kind] : Cases) {
    SCOPED_TRACE(U8(Text));
    const std::u16string Json = u"[\"" + Text + u"\"]";
    const auto On = Supports<TJSONArray>(TJSONObject::ParseJSONValue(Json, true));
    ASSERT_TRUE(On);
    EXPECT_EQ(On->Get(0)->DataType(), Kind);
    const auto Off = Supports<TJSONArray>(TJSONObject::ParseJSONValue(Json, false));
    EXPECT_EQ(Off->Get(0)->DataType(), dtString);
  }
  // Dates keep their format; names are never dates.
  const auto Obj = Supports<TJSONObject>(TJSONObject::ParseJSONValue(u"{\"2021-06-15\":\"2021-06-15\"}", true));
  ASSERT_TRUE(Obj);
  EXPECT_EQ(Obj->Get(0)->Name(), u"2021-06-15");
  const auto Date = Supports<TJSONDate>(Obj->Get(0)->JSONValue());
  ASSERT_TRUE(Date);
  EXPECT_EQ(Date->Format(), DateFormat);
  const auto Stamp = Supports<TJSONDateTime>(TJSONObject::ParseJSONValue(u"'2021-06-15T08:30:00'", true));
  ASSERT_TRUE(Stamp);
  EXPECT_EQ(Stamp->Format(), DateTimeFormat);
  const auto Time = Supports<TJSONTime>(TJSONObject::ParseJSONValue(u"'08:30:00'", true));
  ASSERT_TRUE(Time);
  EXPECT_EQ(Time->Format(), TimeFormat);
}

// The reader gathers members aside, hands long objects and arrays their lists early and replaces
// members of long objects by emptying their entries; duplicate names must still resolve as
// AddPairExact resolves them, on either side of each of those points.
TEST(BuilderTest, LongContainersKeepTheMemberRules) {
  struct TCase {
    const char* Name;
    int Count;
    // The name of the I-th member.
    std::string (*NameOf)(int I, std::mt19937& Rng);
  };
  const TCase Cases[] = {
      // Distinct names past the point where the object takes its list over; then names again, in
      // either case, the very first ones among them.
      {"late repeats", 3000,
       [](int I, std::mt19937& Rng) {
         return (I < 1500 || I >= 2990 || Rng() % 4 ? "m" : "M") +
                std::to_string(I < 1500 ? I : I >= 2990 ? I - 2990 : static_cast<int>(Rng() % 1500));
       }},
      // Few names over and over: the emptied entries outnumber the members many times.
      {"few names", 5000, [](int I, std::mt19937& Rng) { return "m" + std::to_string(I < 40 ? I : Rng() % 40); }},
      // A name that keeps coming back among new ones.
      {"one repeated", 4000, [](int I, std::mt19937&) { return I % 2 ? "same" : "m" + std::to_string(I); }},
  };
  const auto Compact = [](const TJSONAncestor& V) {
    TJSONWriter W(false, false);
    V.AsJSONString(W);
    return W.ToString();
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::u16string Text = u"{\"o\":{";
    const IJSONObject Expected = MakeIntf<TJSONObject>();
    std::mt19937 Rng(3);
    for (int I = 0; I < C.Count; ++I) {
      const std::string Name = C.NameOf(I, Rng);
      const std::u16string Name16(Name.begin(), Name.end());
      Text.append(I ? u",\"" : u"\"").append(Name16).append(u"\":").append(Utf8ToUtf16(std::to_string(I)));
      Expected->AddPairExact(MakeIntf<TJSONPair>(Name16, MakeIntf<TJSONInteger>(I)));
    }
    Text += u"},\"a\":[";
    const IJSONArray ExpectedArray = MakeIntf<TJSONArray>();
    for (int I = 0; I < C.Count; ++I) {
      Text.append(I ? u"," : u"").push_back(static_cast<char16_t>(u'0' + I % 10));
      ExpectedArray->Add(MakeIntf<TJSONInteger>(I % 10));
    }
    Text += u"]}";
    const IJSONObject Root = Supports<TJSONObject>(TJSONObject::ParseJSONValue(Text, false));
    ASSERT_TRUE(Root);
    EXPECT_EQ(Compact(*Root->Get(u"o")->JSONValue()), Compact(*Expected));
    EXPECT_EQ(Compact(*Root->Get(u"a")->JSONValue()), Compact(*ExpectedArray));
  }
}

TEST(BuilderTest, DateShortcutAgreesWithTheDateCheck) {
  // The builder skips the date check for texts that cannot be dates; it must decide as the check does.
  const std::u16string Cases[] = {
      u"2021-06-15",       u" 2021-06-15 ",     u"\t\r\n2021-06-15", u"\u00012021-06-15", u"x2021-06-15",
      u"T08:30:00",        u"08:30:00Z",        u" 08:30:00.5",      u"-2021-06-15",      u"+08:30:00",
      u"\u0662\u0660\u0662\u0661-06-15", u"\uFF12021-06-15", u"     ",   u"abcde",            u"2021-13-01",
      u"0000-01-01",       u"99:99:99",         u"1234567890123",    u"12345",            u"2021-06-15x",
      u"2021-06-15T08:30:00+02:00", u"2021-06-15é", u"08:30:00.123Z", u"2021-06-15 08:30",
  };
  std::vector<std::u16string> Texts(std::begin(Cases), std::end(Cases));
  // Texts made of the characters a date holds, and others, and real dates with one character
  // changed: the shortcut must never pass over one that the check takes.
  const std::u16string Alphabet = u"0123456789-:TZ.+ x	é";
  std::mt19937 Rng(7);
  for (int I = 0; I < 3000; ++I) {
    std::u16string T(5 + Rng() % 21, u' ');
    for (char16_t& C : T) C = Alphabet[Rng() % Alphabet.size()];
    Texts.push_back(T);
  }
  for (const std::u16string Date : {u"2021-06-15T08:30:00.123Z", u"2021-06-15", u"08:30:00+02:00"})
    for (size_t At = 0; At < Date.size(); ++At)
      for (const char16_t C : Alphabet) {
        std::u16string T = Date;
        T[At] = C;
        Texts.push_back(T);
      }
  for (const auto& Text : Texts) {
    SCOPED_TRACE(U8(Text));
    double Value = 0;
    TDataType Kind = dtNil;
    const bool Recognised = TJSONDateManager::Check(Text, Value, Kind);
    const auto Arr = Supports<TJSONArray>(TJSONObject::ParseJSONValue(u"[\"" + EscapeString(Text) + u"\"]", true));
    ASSERT_TRUE(Arr);
    EXPECT_EQ(Arr->Get(0)->DataType(), Recognised ? Kind : dtString);
  }
}

// The check reads as the builder does without building: the same verdict, the same error, and
// the members that a later one replaces, numbered by their names in reading order.
TEST(BuilderTest, CheckReadsAsTheBuilderDoes) {
  struct TCase {
    std::u16string Text;
    TReplacedMembers Replaced;
  };
  const std::vector<TCase> Cases = {
      {u"{\"a\":{\"b\":1},\"c\":2,\"a\":3}", {0}},
      // Replaced inside a replaced member: numbered all the same, in order.
      {u"{\"a\":{\"b\":1,\"b\":2},\"a\":3}", {0, 1}},
      {u"[{\"a\":1,\"a\":2,\"a\":3},{\"a\":4}]", {0, 1}},
      // A name without a value takes a number and replaces nothing.
      {u"{\"a\":1,\"a\":,\"b\":2}", {}},
      {u"{\"a\":1,\"A\":2}", {}},
      {u"[1,{}]", {}},
      {u"1 {\"a\":1,\"a\":2}", {}},
  };
  for (const auto& C : Cases) {
    TReplacedMembers Replaced{99};
    EXPECT_TRUE(CheckJSON(C.Text, Replaced)) << U8(C.Text);
    EXPECT_EQ(Replaced, C.Replaced) << U8(C.Text);
  }
  for (const std::u16string Text : {u"", u"  ", u"}", u",[1]"}) {
    TReplacedMembers Replaced;
    EXPECT_FALSE(CheckJSON(Text, Replaced)) << U8(Text);
  }
  std::u16string Deep = Repeat(u"{\"a\":[", 5001);
  Deep.insert(0, 1, u'[');
  const std::vector<std::u16string> Failing = {u"[1 2]",   u"{\"a\" 1}",  u"{\"a\":1,\"a\":[}",
                                               u"[1e400]", u"[\"x\n\"]", Deep};
  for (const std::u16string& Text : Failing) {
    std::string Expected;
    try {
      TJSONObject::ParseJSONValue(Text, false);
    } catch (const Exception& E) {
      Expected = U8(E.Message());
    }
    ASSERT_NE(Expected, "") << U8(Text);
    TReplacedMembers Replaced;
    try {
      CheckJSON(Text, Replaced);
      ADD_FAILURE() << "no error for " << U8(Text);
    } catch (const Exception& E) {
      EXPECT_EQ(U8(E.Message()), Expected);
    }
  }
}

}  // namespace
}  // namespace brakolin

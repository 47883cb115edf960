// Printing: escaping, float text, the writer's primitives, both layouts, deep trees, streaming.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Escape.h"

namespace brakolin {
namespace {

// ---------------------------------------------------------------------------------------------
// Building trees in a few words.

IJSONAncestor Int(int64_t V) { return MakeIntf<TJSONInteger>(V); }
IJSONAncestor Str(std::u16string V) { return MakeIntf<TJSONString>(std::move(V)); }

// Adds the members in the order given, which the expected texts below rely on.
IJSONAncestor Obj(std::vector<std::pair<std::u16string, IJSONAncestor>> Members) {
  const IJSONObject O = MakeIntf<TJSONObject>();
  for (auto& [Name, Value] : Members) O->AddPair(Name, Value);
  return O;
}

// Adds the items in the order given, which the expected texts below rely on.
IJSONAncestor Arr(std::vector<IJSONAncestor> Items) {
  const IJSONArray A = MakeIntf<TJSONArray>();
  for (const IJSONAncestor& V : Items) A->Add(V);
  return A;
}

// The second writer argument is the universal-time flag (see the Writer test, where Compact is
// built with true and reports UniversalTime). The whole tree is written into the writer's own
// buffer, and ToString then returns it.
std::u16string Print(const IJSONAncestor& Root, bool Indented) {
  TJSONWriter W(Indented, false);
  Root->AsJSONString(W);
  return W.ToString();
}

// Runs Fn on a thread with a small stack, so that recursion over depth would overflow it.
void OnSmallStack(const std::function<void()>& Fn) {
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  // 256 KiB spread over the 100000 levels of the deep-tree test leaves under three bytes of stack
  // per level, so any per-level recursion overflows.
  pthread_attr_setstacksize(&Attr, 256 * 1024);
  pthread_t Thread;
  // A lambda with no captures converts to the plain function pointer that pthread_create needs.
  auto Body = [](void* Arg) -> void* {
    (*static_cast<const std::function<void()>*>(Arg))();
    return nullptr;
  };
  // pthread_create takes a void pointer, hence the const_cast; Body only calls Fn and never
  // changes it.
  ASSERT_EQ(pthread_create(&Thread, &Attr, Body, const_cast<std::function<void()>*>(&Fn)), 0);
  // Joining before returning keeps Fn, and everything it captures by reference, alive for the
  // whole run.
  pthread_join(Thread, nullptr);
  pthread_attr_destroy(&Attr);
}

// ---------------------------------------------------------------------------------------------
// Escaping.

struct TEscapeCase {
  std::u16string Input;
  std::u16string String;    // EscapeString
  std::u16string Controls;  // EscapeControlChars
};

TEST(Escaping, StringBodiesAndControlCharacters) {
  // Each row gives an input, then its EscapeString form, then its EscapeControlChars form.
  // EscapeString also escapes quotes, backslashes and every unit from 0x7f up, so U+1F600 becomes
  // its two surrogates. EscapeControlChars leaves those alone and escapes only units below 0x20.
  const TEscapeCase Cases[] = {
      {u"", u"", u""},
      {std::u16string(1, u'\0'), u"\\u0000", u"\\u0000"},
      {std::u16string(u"a\0b", 3), u"a\\u0000b", u"a\\u0000b"},
      {u"plain / text ~", u"plain / text ~", u"plain / text ~"},
      {u"\"q\" \\", u"\\\"q\\\" \\\\", u"\"q\" \\"},
      {u"\b\t\n\f\r", u"\\b\\t\\n\\f\\r", u"\\b\\t\\n\\f\\r"},
      {u"\x01\x1f\x0b", u"\\u0001\\u001f\\u000b", u"\\u0001\\u001f\\u000b"},
      {u"\x7f\u00e9\u20ac\uffff", u"\\u007f\\u00e9\\u20ac\\uffff", u"\x7f\u00e9\u20ac\uffff"},
      {u"\U0001F600", u"\\ud83d\\ude00", u"\U0001F600"},
      {u"x\u00e9y\tz", u"x\\u00e9y\\tz", u"x\u00e9y\\tz"},
  };
  for (const TEscapeCase& C : Cases) {
    EXPECT_EQ(EscapeString(C.Input), C.String);
    // The escaped body must also sit between the quotation marks when a string value is printed.
    EXPECT_EQ(EscapeControlChars(C.Input), C.Controls);
    // A string value prints the same body between quotation marks.
    EXPECT_EQ(Print(Str(C.Input), false), u"\"" + C.String + u"\"");
  }
}

// The copy that keeps every unit but the seven with a short form, a unit at a time.
std::u16string KeptPlainly(std::u16string_view Value) {
  std::u16string Out;
  for (const char16_t C : Value) {
    const char* Short = nullptr;
    // Only these seven units get a two-character form. Every other unit, including controls such
    // as 0x01 and units beyond ASCII, is copied unchanged, unlike in EscapeString.
    switch (C) {
      case u'"': Short = "\\\""; break;
      case u'\\': Short = "\\\\"; break;
      case u'\b': Short = "\\b"; break;
      case u'\t': Short = "\\t"; break;
      case u'\n': Short = "\\n"; break;
      case u'\f': Short = "\\f"; break;
      case u'\r': Short = "\\r"; break;
      default: Out += C; continue;
    }
    // The short forms are ASCII, so each char widens to one UTF-16 unit.
    for (; *Short; ++Short) Out += static_cast<char16_t>(*Short);
  }
  return Out;
}

// The forms of the kept-Unicode copy (the baseline's and, where the processor has it, AVX2's) on
// bodies of every length up to a few of the widest steps, a special unit at every place and at
// random: each step, its tail, and the unit after a special must all agree with the plain copy.
TEST(Escaping, KeptUnicodeFormsAgreeWithAPlainCopy) {
  using TWrite = char16_t* (*)(std::u16string_view, char16_t*) noexcept;
  // The unqualified form is tested alongside the named ones, so all of them must agree.
  std::vector<TWrite> Forms = {detail::WriteEscapedKeepingUnicode, detail::baseline::WriteEscapedKeepingUnicode};
#if BRAKOLIN_AVX2_FORMS
  // The AVX2 form is added only when the processor reports AVX2 at run time.
  if (detail::HaveAvx2) Forms.push_back(detail::avx2::WriteEscapedKeepingUnicode);
#endif
  const std::u16string Specials = u"\"\\\b\t\n\f\r";
  // The length is given explicitly: ten units, one of them a lone high surrogate, which must also
  // come out unchanged.
  const std::u16string Others = std::u16string(u"a \x0b\x01\x1f\x7f\u00e9\u4e2d\xd83d/", 10);
  std::vector<std::u16string> Bodies;
  // This gives 1326 bodies of lengths 0 to 50, each with one special unit at each place At. At ==
  // Length stands for no special unit at all, and (Length + At) % 7 varies which special lands
  // where.
  for (size_t Length = 0; Length <= 50; ++Length)
    for (size_t At = 0; At <= Length; ++At) {
      std::u16string B(Length, u'x');
      if (At < Length) B[At] = Specials[(Length + At) % Specials.size()];
      Bodies.push_back(B);
    }
  // A fixed seed makes any failing body repeat on every run.
  std::mt19937 Rng(5);
  for (int I = 0; I < 500; ++I) {
    std::u16string B(Rng() % 80, u' ');
    // About five units in six come from Others and one in six is a special.
    for (char16_t& U : B) U = Rng() % 6 ? Others[Rng() % Others.size()] : Specials[Rng() % Specials.size()];
    Bodies.push_back(B);
  }
  for (const std::u16string& B : Bodies) {
    const std::u16string Expected = KeptPlainly(B);
    for (const TWrite Write : Forms) {
      // The buffer gets MaxEscapeGrowth units per input unit plus one, and the '?' filler shows up
      // in the comparison if the count is wrong.
      std::u16string Out(B.size() * detail::MaxEscapeGrowth + 1, u'?');
      // Each form returns a pointer just past its last written unit, so the difference is the
      // output length.
      Out.resize(static_cast<size_t>(Write(B, Out.data()) - Out.data()));
      ASSERT_EQ(Out, Expected) << "a body of " << B.size() << " units";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Float text.

TEST(FloatText, FifteenDigitsInGeneralForm) {
  // These are 15 significant digits in a %g-like form. The exponent form is used from 1E15 up and
  // below 1E-4 (0.0001 stays plain, 0.00001 is 1E-5). It has a capital E, no plus sign, no
  // exponent padding and no trailing zeros, and -0.0 prints as 0.
  const struct {
    double Value;
    std::u16string Text;
  } Cases[] = {
      {1.0, u"1"},
      {100.0, u"100"},
      {0.5, u"0.5"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3, u"0.333333333333333"},
      {123456789012345.0, u"123456789012345"},
      {1e14, u"100000000000000"},
      {999999999999999.9, u"1E15"},
      {1e15, u"1E15"},
      {1e20, u"1E20"},
      {1.2345678901234568e16, u"1.23456789012346E16"},
      {0.0001, u"0.0001"},
      {0.000123456, u"0.000123456"},
      {0.00001, u"1E-5"},
      {-0.00001, u"-1E-5"},
      {1.23e-7, u"1.23E-7"},
      {-2.25, u"-2.25"},
      {123.456, u"123.456"},
      {0.0, u"0"},
      {-0.0, u"0"},
      // Rounded, it would lie above the largest double: cut instead.
      {DBL_MAX, u"1.79769313486231E308"},
      {-DBL_MAX, u"-1.79769313486231E308"},
      {1.7976931348623145e308, u"1.79769313486231E308"},
      {5e-324, u"4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
  };
  // A comma-decimal locale must not reach the text.
  struct TComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::locale Old = std::locale::global(std::locale(std::locale::classic(), new TComma));
  for (const auto& C : Cases) {
    EXPECT_EQ(FloatToJSON(C.Value), C.Text) << C.Value;
    // A float printed on its own gives the same text, even in indented mode.
    EXPECT_EQ(Print(MakeIntf<TJSONFloat>(C.Value), true), C.Text);
  }
  std::locale::global(Old);
}

// The digits come from exact integer arithmetic where it reaches and from the library elsewhere:
// either way the printed number must be the value rounded to 15 significant digits, ties to even,
// as printf rounds it, across all magnitudes and at the halfway points.
TEST(FloatText, RoundsToFifteenDigitsLikePrintf) {
  std::mt19937_64 Rng(1234);
  std::vector<double> Values;
  for (int I = 0; I < 20000; ++I) {
    // Clearing the sign bit gives non-negative bit patterns across every exponent. Infinities and
    // NaNs are dropped on the next line.
    uint64_t Bits = Rng() & 0x7FFFFFFFFFFFFFFFull;
    double V;
    std::memcpy(&V, &Bits, sizeof V);
    if (std::isfinite(V)) Values.push_back(V);
    // A 53-bit integer scaled by a power of two from 2^-110 to 2^9.
    Values.push_back(std::ldexp(static_cast<double>(Rng() >> 11), static_cast<int>(Rng() % 120) - 110));
    // Up to eight decimal digits divided by 10^0 through 10^11.
    Values.push_back(static_cast<double>(Rng() % 100000000) / std::pow(10.0, static_cast<int>(Rng() % 12)));
  }
  // Exactly halfway between two 15-digit numbers: 123456789012344.5 and the like.
  for (int64_t Q = 100000000000000; Q < 100000000000000 + 2000; ++Q) Values.push_back(static_cast<double>(Q) + 0.5);
  // Values at the edges where the form switches: near 1E15, and near 1E-5.
  for (double V : {0.1, 1e-8, 9.999999999999995e14, 999999999999999.5, 99999999999999.95, 1e-5, 9.9999999999999995e-6})
    Values.push_back(V);
  for (const double V : Values) {
    char Expected[64];
    // %.14e has one digit before the point and 14 after, 15 significant digits in all.
    std::snprintf(Expected, sizeof Expected, "%.14e", V);
    const std::u16string Text = FloatToJSON(V);
    const std::string Narrow(Text.begin(), Text.end());
    // The comparison is by value, not by text, because the layouts differ, for example 1E15
    // against 1.00000000000000e+15.
    ASSERT_EQ(std::strtod(Narrow.c_str(), nullptr), std::strtod(Expected, nullptr)) << Narrow << " for " << Expected;
  }
}

// Whatever a float prints as reads back as a float that prints the same: even the largest ones,
// which rounding to 15 digits would carry past the largest double.
TEST(FloatText, EveryTextReadsBack) {
  // nextafter(DBL_MAX, 0.0) is the largest double below DBL_MAX. The list also covers the smallest
  // normal and subnormal magnitudes.
  for (const double V : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), 1.797693134862315e308,
                         1.7976931348623145e308, 1e308, DBL_MIN, -DBL_MIN, 5e-324, 2.225073858507201e-308}) {
    const std::u16string Text = FloatToJSON(V);
    SCOPED_TRACE(std::string(Text.begin(), Text.end()));
    const IJSONAncestor Read = TJSONObject::ParseJSONValue(Text, false);
    ASSERT_TRUE(Read);
    // The round trip is checked on the text: printing the parsed value must reproduce it exactly.
    EXPECT_EQ(Print(Read, false), Text);
  }
}

// ---------------------------------------------------------------------------------------------
// Writer primitives.

TEST(Writer, AppendIndentsOnlyInIndentedModeAndAppendValNever) {
  // In indented mode, Append writes two spaces per level before its text. With true it also writes
  // CR LF after it, and only in indented mode. AppendVal never indents, but with true it writes CR
  // LF in both modes. Traced for Indented: "a\r\n", "  b\r\n", "c\r\n", "    -42", then the max
  // value unindented, then "  \r\n" at level 1, then "d".
  const auto Ops = [](TJSONWriter& W) {
    W.Append(u"a", true).Inc().Append(u"b", true).AppendVal(u"c", true).Inc().Append(int64_t{-42});
    W.AppendVal(int64_t{9223372036854775807}).Dec().Append(u"", true).Dec().Append(u"d");
  };
  TJSONWriter Indented(true, false), Compact(false, true);
  Ops(Indented);
  Ops(Compact);
  EXPECT_EQ(Indented.ToString(), u"a\r\n  b\r\nc\r\n    -429223372036854775807  \r\nd");
  EXPECT_EQ(Compact.ToString(), u"abc\r\n-429223372036854775807d");
  // The two Inc calls are matched by two Dec calls, so the level is back to zero.
  EXPECT_EQ(Indented.IdentOffset(), 0);
  EXPECT_TRUE(Indented.Ident());
  EXPECT_FALSE(Indented.UniversalTime());
  EXPECT_TRUE(Compact.UniversalTime());
  EXPECT_EQ(Compact.ToString(), Compact.ToString());  // reading does not consume
  // TakeString hands over the text and empties the buffer, which ToString does not.
  EXPECT_EQ(Compact.TakeString(), u"abc\r\n-429223372036854775807d");
  EXPECT_EQ(Compact.ToString(), u"");
}

// ---------------------------------------------------------------------------------------------
// Layouts.

IJSONAncestor NullObject() {
  // Supports gives a null handle when the value is not of the asked kind, as PrintRecursively
  // relies on. The member stays, but a null object prints as null.
  const IJSONObject O = Supports<TJSONObject>(Obj({{u"x", Int(1)}}));
  O->SetNull();
  return O;
}

IJSONAncestor NullString() {
  // The text is kept, but a null string prints as null, not "hidden".
  const IJSONString S = MakeIntf<TJSONString>(u"hidden");
  S->SetNull();
  return S;
}

// In indented mode, array items are not indented and start at column 0, while members are indented
// two spaces per level. A container member moves to its own line after the colon, written as two
// spaces and CR LF.
TEST(Layout, CompactAndIndentedForms) {
  const struct {
    const char* Title;
    IJSONAncestor Root;
    std::u16string Compact, Indented;
  } Cases[] = {
      {"scalars in an array", Arr({Int(1), Int(2)}), u"[1,2]", u"[\r\n1,\r\n2\r\n]"},
      {"a string in an array", Arr({Str(u"a")}), u"[\"a\"]", u"[\r\n\"a\"\r\n]"},
      {"empty object", Obj({}), u"{}", u"{\r\n\r\n}"},
      {"empty array", Arr({}), u"[]", u"[\r\n\r\n]"},
      {"nested empty array as a member", Obj({{u"a", Arr({})}}), u"{\"a\":[]}",
       u"{\r\n  \"a\":  \r\n  [\r\n  \r\n  ]\r\n}"},
      {"scalar members follow the colon", Obj({{u"s", Str(u"x")}, {u"n", MakeIntf<TJSONNull>()}}),
       u"{\"s\":\"x\",\"n\":null}", u"{\r\n  \"s\":\"x\",\r\n  \"n\":null\r\n}"},
      {"member names are escaped", Obj({{u"q\"\u00e9/", Int(1)}}), u"{\"q\\\"\\u00e9/\":1}",
       u"{\r\n  \"q\\\"\\u00e9/\":1\r\n}"},
      {"null scalars", Arr({NullString(), MakeIntf<TJSONInteger>(CreateNull), MakeIntf<TJSONBoolean>(CreateNull)}),
       u"[null,null,null]", u"[\r\nnull,\r\nnull,\r\nnull\r\n]"},
      {"a null object still moves to the next line", Obj({{u"o", NullObject()}}), u"{\"o\":null}",
       u"{\r\n  \"o\":  \r\nnull\r\n}"},
      {"raw text is printed as it stands", Arr({MakeIntf<TJSONRaw>(u"{ 'x' : \u00e9 }")}),
       u"[{ 'x' : \u00e9 }]", u"[\r\n{ 'x' : \u00e9 }\r\n]"},
      {"no value prints as null", Obj({{u"a", IJSONAncestor()}, {u"b", Arr({IJSONAncestor(), Int(1)})}}),
       u"{\"a\":null,\"b\":[null,1]}", u"{\r\n  \"a\":null,\r\n  \"b\":  \r\n  [\r\nnull,\r\n1  \r\n  ]\r\n}"},
      {"a value of no kind prints nothing of its own", Arr({MakeIntf<TJSONAncestor>()}), u"[]",
       u"[\r\n  \r\n]"},
      {"a null root array", [] {
         // A null container at the root prints just null in both layouts.
         IJSONArray A = Supports<TJSONArray>(Arr({Int(1)}));
         A->SetNull();
         return IJSONAncestor(A);
       }(),
       u"null", u"null"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    EXPECT_EQ(Print(C.Root, false), C.Compact);
    EXPECT_EQ(Print(C.Root, true), C.Indented);
  }
}

TEST(Layout, AMemberOfNoKindRaisesOnlyWhenIndented) {
  const IJSONAncestor Root = Obj({{u"a", MakeIntf<TJSONAncestor>()}});
  // Compact mode prints the name and colon with nothing after them.
  EXPECT_EQ(Print(Root, false), u"{\"a\":}");
  try {
    Print(Root, true);
    // This line is reached only when Print returns normally; an exception of another type escapes
    // the catch and fails the test.
    ADD_FAILURE() << "no exception";
  } catch (const DocException& E) {
    EXPECT_EQ(E.Message(), u"Unknown JSON Type");
  }
}

// This tree is shared by the layout test and the streaming test.
IJSONAncestor WorkedExample() {
  return Obj({
      {u"name", Str(u"Ann")},
      {u"age", Int(30)},
      {u"tags", Arr({Str(u"a"), Int(1), Arr({Str(u"x")})})},
      {u"address", Obj({{u"city", Str(u"Oslo")}, {u"zip", Int(1234)}})},
      {u"empty", Obj({})},
      {u"ok", MakeIntf<TJSONBoolean>(true)},
      {u"none", MakeIntf<TJSONNull>()},
      {u"ratio", MakeIntf<TJSONFloat>(0.5)},
  });
}

TEST(Layout, WorkedExample) {
  // Leading spaces, text, trailing spaces of each line.
  const struct {
    int Lead;
    std::u16string Text;
    int Trail;
  } Lines[] = {
      {0, u"{", 0},          {2, u"\"name\":\"Ann\",", 0}, {2, u"\"age\":30,", 0},        {2, u"\"tags\":", 2},
      {2, u"[", 0},          {0, u"\"a\",", 0},            {0, u"1,", 0},                {4, u"[", 0},
      {0, u"\"x\"", 4},      {4, u"]", 2},                 {2, u"],", 0},                {2, u"\"address\":", 2},
      {2, u"{", 0},          {4, u"\"city\":\"Oslo\",", 0}, {4, u"\"zip\":1234", 2},      {2, u"},", 0},
      {2, u"\"empty\":", 2}, {2, u"{", 0},                 {2, u"", 0},                  {2, u"},", 0},
      {2, u"\"ok\":true,", 0}, {2, u"\"none\":null,", 0},  {2, u"\"ratio\":0.5", 0},     {0, u"}", 0},
  };
  std::u16string Expected;
  for (const auto& L : Lines) {
    // CR LF goes between lines, never after the last one.
    if (!Expected.empty()) Expected += u"\r\n";
    Expected += std::u16string(L.Lead, u' ') + L.Text + std::u16string(L.Trail, u' ');
  }
  EXPECT_EQ(Print(WorkedExample(), true), Expected);
  EXPECT_EQ(Print(WorkedExample(), false),
            u"{\"name\":\"Ann\",\"age\":30,\"tags\":[\"a\",1,[\"x\"]],\"address\":{\"city\":\"Oslo\",\"zip\":1234},"
            u"\"empty\":{},\"ok\":true,\"none\":null,\"ratio\":0.5}");
}

// The printing steps written out recursively, as the oracle for the printer's explicit stack.
void PrintRecursively(const IJSONAncestor& V, TJSONWriter& Str) {
  const IJSONObject O = Supports<TJSONObject>(V);
  const IJSONArray A = Supports<TJSONArray>(V);
  // Scalars, values of other kinds and null containers print themselves. That is why a null object
  // prints as null.
  if ((!O && !A) || V->IsNull()) {
    V->AsJSONString(Str);
    return;
  }
  // Append with true in indented mode writes the bracket indented, then CR LF, and the level then
  // rises for the contents.
  Str.Append(O ? u"{" : u"[", true).Inc();
  const int32_t Count = O ? O->Count() : A->Count();
  for (int32_t I = 0; I < Count; ++I) {
    // An object's item is replaced below by the member's value.
    IJSONAncestor Item = A ? A->Get(I) : IJSONAncestor();
    if (O) {
      // The member name goes through EscapeString, and Append indents it in indented mode.
      Str.Append(std::u16string(u"\"").append(EscapeString(O->Get(I)->Name())).append(u"\":"));
      Item = O->Get(I)->JSONValue();
      // The test is on the kind, not on null, so a null object member still gets the break. At
      // level 1 this writes "  " and CR LF after the colon, as in "\"a\":  \r\n".
      if (Str.Ident() && (Item->DataType() == dtObject || Item->DataType() == dtArray)) Str.Append(u"", true);
    }
    PrintRecursively(Item, Str);
    // AppendVal never indents, so in indented mode the comma ends the line directly after the
    // item.
    if (I < Count - 1) Str.AppendVal(u",", Str.Ident());
  }
  Str.Dec();
  // In indented mode, Append always indents. At level 1 the closing of an empty array gives "
  // \r\n" and then "  ]", which yields the trailing spaces seen in the expected texts.
  if (Str.Ident()) Str.Append(u"\r\n");
  Str.Append(O ? u"}" : u"]");
}

IJSONAncestor RandomTree(std::mt19937& Rng, int Depth) {
  // At Depth 0 only scalars (0 to 4) can be picked. Deeper down, 5 is a null object, 7 and 9 are
  // arrays, and 6 and 8 are objects.
  const int Pick = std::uniform_int_distribution<int>(0, Depth > 0 ? 9 : 4)(Rng);
  switch (Pick) {
    case 0: return Int(std::uniform_int_distribution<int64_t>(-1000, 1000)(Rng));
    // Pick is 1 here, so the string has 1 + Depth copies of é.
    case 1: return Str(std::u16string(Pick + Depth, u'\u00e9'));
    case 2: return MakeIntf<TJSONFloat>(std::uniform_real_distribution<double>(-1e6, 1e6)(Rng));
    case 3: return MakeIntf<TJSONNull>();
    case 4: return MakeIntf<TJSONBoolean>(Depth % 2 == 0);
    case 5: return NullObject();
    default: break;
  }
  const int Count = std::uniform_int_distribution<int>(0, 4)(Rng);
  if (Pick % 2) {
    const IJSONArray A = MakeIntf<TJSONArray>();
    for (int I = 0; I < Count; ++I) A->Add(RandomTree(Rng, Depth - 1));
    return A;
  }
  const IJSONObject O = MakeIntf<TJSONObject>();
  // Names m0 to m4 stay distinct within one object.
  for (int I = 0; I < Count; ++I) O->AddPair(std::u16string(u"m") + char16_t(u'0' + I), RandomTree(Rng, Depth - 1));
  return O;
}

TEST(Layout, ExplicitStackMatchesTheRecursiveSteps) {
  std::mt19937 Rng(20240611);
  for (int Round = 0; Round < 300; ++Round) {
    // Depth 5 allows at most five nested containers, with scalars below them.
    const IJSONAncestor Root = RandomTree(Rng, 5);
    for (const bool Indented : {false, true}) {
      TJSONWriter Expected(Indented, false);
      PrintRecursively(Root, Expected);
      ASSERT_EQ(Print(Root, Indented), Expected.ToString()) << "round " << Round;
    }
  }
}

// A library user's containers: one prints itself its own way, one adds to the inherited printing,
// one leaves it as it is.
class TTaggedArray : public TJSONArray {
 public:
  // The items are ignored, and only the count is printed as a single digit: two items give
  // "tagged:2".
  void AsJSONString(TJSONWriter& Str) const override { Str.AppendVal(u"\"tagged:" + Num(Count()) + u"\""); }
  static std::u16string Num(int32_t N) { return std::u16string(1, static_cast<char16_t>(u'0' + N)); }
};
class TWrappedObject : public TJSONObject {
 public:
  // The inherited printing is wrapped in brackets, so {"t":4} prints as [{"t":4}].
  void AsJSONString(TJSONWriter& Str) const override {
    Str.AppendVal(u"[");
    TJSONObject::AsJSONString(Str);
    Str.AppendVal(u"]");
  }
};
class TPlainArray : public TJSONArray {};

// Overridden printing is honoured wherever the container stands, not only at the root.
TEST(Layout, OverriddenPrintingOfNestedContainers) {
  // The generic parameter keeps the derived handle for Add and returns it as a plain ancestor.
  auto Fill = [](auto A, std::vector<IJSONAncestor> Items) {
    for (const IJSONAncestor& V : Items) A->Add(V);
    return IJSONAncestor(A);
  };
  const IJSONAncestor Tagged = Fill(MakeIntf<TTaggedArray>(), {Int(1), Int(2)});
  const IJSONAncestor Plain = Fill(MakeIntf<TPlainArray>(), {Int(3), Tagged});
  const IJSONObject Wrapped = MakeIntf<TWrappedObject>();
  Wrapped->AddPair(u"p", Plain);
  Wrapped->AddPair(u"w", [] {
    const IJSONObject Inner = MakeIntf<TWrappedObject>();
    Inner->AddPair(u"t", Int(4));
    return IJSONAncestor(Inner);
  }());
  const struct {
    IJSONAncestor Root;
    const char16_t* Compact;
  } Cases[] = {
      {Arr({Tagged, Int(5)}), u"[\"tagged:2\",5]"},
      {Obj({{u"a", Arr({Tagged})}}), u"{\"a\":[\"tagged:2\"]}"},
      {Plain, u"[3,\"tagged:2\"]"},
      {Arr({Wrapped}), u"[[{\"p\":[3,\"tagged:2\"],\"w\":[{\"t\":4}]}]]"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Print(C.Root, false), C.Compact);
    // The indented form gives the same text once its layout is taken out.
    std::u16string Indented = Print(C.Root, true), Flat;
    for (const char16_t Ch : Indented)
      if (Ch != u' ' && Ch != u'\r' && Ch != u'\n') Flat += Ch;
    EXPECT_EQ(Flat, C.Compact);
  }
}

// ---------------------------------------------------------------------------------------------
// Deep trees: built, printed and freed on a small stack.

TEST(DeepTrees, NestingDoesNotUseTheCallStack) {
  const int Depth = 100000;
  std::u16string Compact, Objects;
  size_t IndentedSize = 0;
  OnSmallStack([&] {
    IJSONAncestor Root = Int(1);
    // Each pass wraps the previous root in a one-item array, so the tree is 100000 arrays deep.
    for (int I = 0; I < Depth; ++I) Root = Arr({Root});
    Compact = Print(Root, false);
    // Dropping the only handle frees the whole chain, still on the small stack.
    Root = nullptr;

    Root = Str(u"end");
    for (int I = 0; I < Depth; ++I) Root = Obj({{u"k", Root}});
    Objects = Print(Root, false);
    Root = nullptr;

    // Indentation grows with depth, so the indented text is kept to a few thousand levels.
    for (int I = 0; I < 2000; ++I) Root = Arr({Root ? Root : Int(1)});
    IndentedSize = Print(Root, true).size();
  });
  EXPECT_EQ(Compact, std::u16string(Depth, u'[') + u"1" + std::u16string(Depth, u']'));
  std::u16string ExpectedObjects;
  for (int I = 0; I < Depth; ++I) ExpectedObjects += u"{\"k\":";
  EXPECT_EQ(Objects, ExpectedObjects + u"\"end\"" + std::u16string(Depth, u'}'));
  // Level L opens with 2L spaces, "[" and CR LF and closes with 2L spaces, CR LF, 2L spaces, "]".
  size_t Expected = 1;
  // Level 0 adds 3 + 3 for "[\r\n" and "\r\n]". The sum over the levels plus one for "1" comes to
  // 12006001 units.
  for (size_t L = 0; L < 2000; ++L) Expected += (2 * L + 3) + (4 * L + 3);
  EXPECT_EQ(IndentedSize, Expected);
}

// ---------------------------------------------------------------------------------------------
// Streaming.

TEST(Streaming, ChunksAddUpToTheAccumulatedText) {
  std::vector<IJSONAncestor> Copies;
  for (int I = 0; I < 200; ++I) Copies.push_back(WorkedExample());
  const IJSONAncestor Root = Arr(Copies);
  for (const bool Indented : {false, true}) {
    std::vector<std::u16string> Chunks;
    // The sink gets the buffered text in chunks once the buffer reaches 64 units.
    TJSONWriter W(Indented, false, [&](const char16_t* Data, size_t Length) { Chunks.emplace_back(Data, Length); }, 64);
    Root->AsJSONString(W);
    // Flush delivers whatever remains below the threshold.
    W.Flush();
    // With a sink, nothing stays in the writer's own text.
    EXPECT_TRUE(W.ToString().empty());
    ASSERT_GT(Chunks.size(), 10u);
    std::u16string Joined;
    for (size_t I = 0; I < Chunks.size(); ++I) {
      if (I + 1 < Chunks.size()) {
        // Every chunk but the last has reached the threshold.
        EXPECT_GE(Chunks[I].size(), 64u);
      }
      // The upper bound limits how far one append can carry a chunk past 64 units.
      EXPECT_LT(Chunks[I].size(), 64u + 32u);
      Joined += Chunks[I];
    }
    // Streaming must not change the text: the chunks join into exactly what Print builds.
    EXPECT_EQ(Joined, Print(Root, Indented));
  }
}

}  // namespace
}  // namespace brakolin

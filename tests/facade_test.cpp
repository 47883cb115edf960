// Tests of the document handles: parse entry points, roots of every kind, printing, failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "facade/JSONDoc.h"

namespace brakolin {
namespace {

std::string U8(const std::u16string& S) { return std::string(S.begin(), S.end()); }

struct TArrayCase {
  std::u16string In;
  std::u16string Printed;  // AsJSON(true, false)
  TDataType Type;
  bool Typed;              // held as the typed root rather than casted
};

TEST(ParseDocArray, HoldsAnyRootAndPrintsIt) {
  const std::vector<TArrayCase> Cases = {
      // An empty object, alone or among blanks, is read as an empty array.
      {u"{}", u"[\r\n\r\n]", dtArray, true},
      {u" \t\r\n{}\r\n ", u"[\r\n\r\n]", dtArray, true},
      // Anything else that is an object stays one.
      {u"{ }", u"{\r\n\r\n}", dtObject, false},
      {u"{} x", u"{\r\n\r\n}", dtObject, false},
      {u"{\"a\":1,\"b\":[]}", u"{\r\n  \"a\":1,\r\n  \"b\":  \r\n  [\r\n  \r\n  ]\r\n}", dtObject, false},
      {u"[1,2]", u"[\r\n1,\r\n2\r\n]", dtArray, true},
      {u"[1] x", u"[\r\n1\r\n]", dtArray, true},
      {u"42", u"42", dtInteger, false},
      {u"\"a\"", u"\"a\"", dtString, false},
      {u"1.5", u"1.5", dtFloat, false},
      {u"true", u"true", dtBoolean, false},
      {u"null", u"null", dtNull, false},
      {u"\"2021-06-15\"", u"\"2021-06-15\"", dtDate, false},
  };
  for (const auto& C : Cases) {
    const IDocArray Doc = ParseDocArray(C.In);
    EXPECT_EQ(Doc->AsJSON(true, false), C.Printed) << U8(C.In);
    EXPECT_EQ(Doc->GetDataType(), C.Type) << U8(C.In);
    EXPECT_EQ(static_cast<bool>(Doc->GetSelf()), C.Typed) << U8(C.In);
  }
}

TEST(ParseDocObject, EmptyTextIsAnEmptyObjectAndArraysAreCasted) {
  const IDocObject Empty = ParseDocObject(u"");
  EXPECT_EQ(Empty->AsJSON(true, false), u"{\r\n\r\n}");
  ASSERT_TRUE(Empty->GetSelf());
  EXPECT_EQ(Empty->GetSelf()->Count(), 0);

  const IDocObject Arr = ParseDocObject(u"[]");
  EXPECT_EQ(Arr->AsJSON(true, false), u"[\r\n\r\n]");
  EXPECT_EQ(Arr->GetDataType(), dtArray);
  EXPECT_FALSE(Arr->GetSelf());

  // The object handle never rewrites its text.
  const IDocObject Obj = ParseDocObject(u" {} ");
  EXPECT_EQ(Obj->GetDataType(), dtObject);
  EXPECT_TRUE(Obj->GetSelf());
}

TEST(ParseEntryPoints, NoValueFailsWithItsOwnMessage) {
  for (const std::u16string In : {u"", u"   ", u"\r\n\t", u"}", u",", u":"}) {
    try {
      ParseDocArray(In);
      ADD_FAILURE() << "no failure for «" << U8(In) << "»";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), u"No JSON value found") << U8(In);
      EXPECT_EQ(dynamic_cast<const TJSONSyntaxError*>(&E), nullptr);
    }
  }
  EXPECT_THROW(ParseDocObject(u"  "), Exception);
}

TEST(ParseEntryPoints, ReaderErrorsPassUnchanged) {
  try {
    ParseDocArray(u"[1");
    ADD_FAILURE() << "no failure";
  } catch (const TJSONSyntaxError& E) {
    EXPECT_EQ(E.Message(), u"Unexpected end of input. (Line: 1 Col: 2)");
  }
}

TEST(DocHandles, CompactPrinting) {
  const std::u16string Text = u"{\"a\":[1,{},\"x\"],\"b\":null}";
  EXPECT_EQ(ParseDocArray(Text)->AsJSON(false, false), Text);
  EXPECT_EQ(ParseDocObject(Text)->AsJSON(false, false), Text);
}

TEST(DocHandles, ConstructorsFromValues) {
  const IJSONArray Root = MakeIntf<TJSONArray>();
  Root->Add(MakeIntf<TJSONInteger>(7));
  {
    const IDocArray Doc = MakeIntf<TDocArray>(Root, true);
    EXPECT_EQ(Doc->GetSelf(), Root);
    EXPECT_EQ(Doc->AsJSON(false, false), u"[7]");
    EXPECT_GT(Root->RefCount(), 1);
  }
  EXPECT_EQ(Root->RefCount(), 1) << "the handle must release its root";

  const IDocArray Casted = TDocArray::CreateCasted(MakeIntf<TJSONString>(u"q\""), true);
  EXPECT_FALSE(Casted->GetSelf());
  EXPECT_EQ(Casted->GetDataType(), dtString);
  EXPECT_EQ(Casted->AsJSON(true, false), u"\"q\\\"\"");

  const IDocObject CastedObj = TDocObject::CreateCasted(MakeIntf<TJSONNull>(), false);
  EXPECT_EQ(CastedObj->AsJSON(true, false), u"null");
  EXPECT_EQ(CastedObj->GetDataType(), dtNull);
}

TEST(DocHandles, CreateWithEscapeReadsRawControlCharactersInStrings) {
  const IDocArray Doc = TDocArray::CreateWithEscape(u"[\"a\nb\x01\"]", true);
  EXPECT_EQ(Doc->AsJSON(false, false), u"[\"a\\nb\\u0001\"]");
  const IDocObject Obj = TDocObject::CreateWithEscape(u"{\"k\":\"\t\"}", true);
  EXPECT_EQ(Obj->AsJSON(false, false), u"{\"k\":\"\\t\"}");
}

TEST(DocHandles, EachHandleAnswersForItsOwnKind) {
  const IDocArray Arr = ParseDocArray(u"[1]");
  EXPECT_EQ(Arr->AsArray(), Arr);
  EXPECT_FALSE(Arr->AsObject());
  const IDocObject Obj = ParseDocObject(u"{}");
  EXPECT_EQ(Obj->AsObject(), Obj);
  EXPECT_FALSE(Obj->AsArray());
}

TEST(DocHandles, StreamedPrintingEqualsWholeText) {
  std::u16string Text = u"[";
  for (int I = 0; I < 3000; ++I) Text += u"{\"k\":\"\u0430\u0431\",\"n\":[1,2.5,null]},";
  Text += u"true]";
  const IDocArray Doc = ParseDocArray(Text);
  std::u16string Streamed;
  int Pieces = 0;
  Doc->AsJSONTo(true, false, [&](const char16_t* D, size_t N) {
    Streamed.append(D, N);
    ++Pieces;
  }, 4096);
  EXPECT_EQ(Streamed, Doc->AsJSON(true, false));
  EXPECT_GT(Pieces, 1);
}

// ---- Member operations -------------------------------------------------------------------------

// Every kind of member read through an object handle, by its typed getter and its type code.
TEST(DocMembers, ReadingEachKind) {
  const IDocObject Doc = ParseDocObject(
      u"{\"s\":\"text\",\"n\":\"12\",\"i\":-7,\"f\":2.5,\"b\":true,\"z\":null,\"d\":\"2021-06-15\","
      u"\"o\":{\"k\":1},\"a\":[1,\"x\"]}");
  EXPECT_EQ(Doc->GetString(u"s"), u"text");
  EXPECT_EQ(Doc->GetInteger(u"n"), 12);  // converted as a variant converts
  EXPECT_EQ(Doc->GetString(u"i"), u"-7");
  EXPECT_EQ(Doc->GetInteger(u"i"), -7);
  EXPECT_EQ(Doc->GetDouble(u"f"), 2.5);
  EXPECT_EQ(Doc->GetInteger(u"f"), 2);  // rounded, halves to even
  EXPECT_TRUE(Doc->GetBoolean(u"b"));
  EXPECT_TRUE(Doc->GetNull(u"z"));
  EXPECT_FALSE(Doc->GetNull(u"s"));
  EXPECT_EQ(Doc->GetString(u"d"), u"2021-06-15");  // a date gives its own text
  EXPECT_EQ(Doc->GetDate(u"d").Value, 44362.0);
  EXPECT_EQ(Doc->GetObject(u"o")->GetInteger(u"K"), 1);  // names with ASCII letter case folded
  EXPECT_EQ(Doc->GetArray(u"a")->GetString(1), u"x");
  EXPECT_FALSE(Doc->GetObject(u"a"));
  EXPECT_FALSE(Doc->GetArray(u"missing"));
  // Absent and null members read as zero values.
  EXPECT_EQ(Doc->GetInteger(u"missing"), 0);
  EXPECT_EQ(Doc->GetString(u"z"), u"");
  EXPECT_THROW(Doc->GetInteger(u"s"), EVariantTypeCastError);
  EXPECT_THROW(Doc->GetDouble(u"o"), EVariantTypeCastError);

  const std::pair<const char16_t*, int32_t> Types[] = {
      {u"s", dvString}, {u"i", dvInteger}, {u"f", dvDouble}, {u"b", dvBoolean}, {u"z", dvNull},
      {u"d", dvDate},   {u"o", dvObject},  {u"a", dvArray},  {u"missing", dvAbsent}};
  for (const auto& [Name, Type] : Types) {
    EXPECT_EQ(Doc->GetType(Name), Type) << U8(Name);
    EXPECT_EQ(Doc->Contains(Name), Type != dvAbsent) << U8(Name);
  }
  EXPECT_EQ(Doc->GetVariant(u"i"), Variant(int64_t{-7}));
  EXPECT_EQ(Doc->GetAncestor(u"o")->DataType(), dtObject);
}

// A document built and changed through handles alone: the changes land in the one tree.
TEST(DocMembers, ChangingThroughHandles) {
  const IDocObject Doc = ParseDocObject(u"");
  Doc->SetString(u"name", u"Ann");
  Doc->SetInteger(u"age", 30);
  Doc->SetString(u"born", u"1990-01-02");  // recognised as a date, as the reader would
  Doc->SetArray(u"tags", ParseDocArray(u"[]"));
  const IDocArray Tags = Doc->GetArray(u"tags");
  Tags->SetString(0, u"a");          // appended at the count
  Tags->SetBoolean(1, false);
  Tags->SetDouble(0, 0.5);           // replaced
  EXPECT_THROW(Tags->SetNull(3), EArgumentOutOfRangeException);
  EXPECT_THROW(Tags->SetNull(-1), EArgumentOutOfRangeException);
  Doc->SetObject(u"home", ParseDocObject(u"{\"city\":\"Oslo\"}"));
  Doc->GetObject(u"home")->SetNull(u"zip");
  Doc->SetInteger(u"name", 1);       // an existing member keeps its place
  Doc->SetVariant(u"seen", Variant(true));
  EXPECT_EQ(Doc->GetType(u"born"), dvDate);
  EXPECT_EQ(Doc->AsJSON(false, false),
            u"{\"name\":1,\"age\":30,\"born\":\"1990-01-02\",\"tags\":[0.5,false],"
            u"\"home\":{\"city\":\"Oslo\",\"zip\":null},\"seen\":true}");

  Doc->Sort([](const IJSONPair& L, const IJSONPair& R) { return L->Name() < R->Name() ? -1 : L->Name() > R->Name(); });
  EXPECT_EQ(Doc->GetSelf()->Get(0)->Name(), u"age");

  // Setting nothing leaves a null member, not a hole that reads as absent.
  Doc->SetObject(u"home", IDocObject());
  Tags->SetArray(2, ParseDocArray(u"7"));  // a handle without a typed root
  for (const auto& [Type, Present] : {std::pair{Doc->GetType(u"home"), Doc->Contains(u"home")},
                                      std::pair{Tags->GetType(2), Tags->Contains(2)}}) {
    EXPECT_EQ(Type, dvNull);
    EXPECT_TRUE(Present);
  }
  EXPECT_EQ(Tags->AsJSON(false, false), u"[0.5,false,null]");

  // A handle whose root is not of its kind has no members to change, but reaches them through a
  // handle of the root's kind, which shares the tree.
  const IDocArray Casted = ParseDocArray(u"{\"a\":1}");
  EXPECT_FALSE(Casted->Contains(0));
  EXPECT_THROW(Casted->SetInteger(0, 1), Exception);
  EXPECT_EQ(Casted->Root()->DataType(), dtObject);
  Casted->AsObject()->SetInteger(u"b", 2);
  EXPECT_EQ(Casted->AsJSON(false, false), u"{\"a\":1,\"b\":2}");
  EXPECT_EQ(ParseDocObject(u"[1]")->AsArray()->GetInteger(0), 1);
  EXPECT_FALSE(ParseDocArray(u"1")->AsObject());
  EXPECT_FALSE(ParseDocObject(u"{}")->AsArray());
}

// A scalar root is reached through Root, and any root is saved as its printed text in UTF-8.
TEST(DocMembers, ScalarRootsAndSaving) {
  const IDocArray Scalar = ParseDocArray(u"\"\u00e9t\u00e9\"");
  EXPECT_FALSE(Scalar->GetSelf());
  EXPECT_EQ(Scalar->Root()->AsVariant(), Variant(std::u16string(u"\u00e9t\u00e9")));

  std::ostringstream Stream;
  Scalar->SaveTo(Stream);
  EXPECT_EQ(Stream.str(), "\"\\u00e9t\\u00e9\"");  // the printed text, escapes and all

  const IDocObject Doc = ParseDocObject(u"{\"a\":[1]}");
  const std::string Path = ::testing::TempDir() + "facade_saved.json";
  Doc->SaveTo(Path, false);
  std::ifstream In(Path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "{\"a\":[1]}");
  std::remove(Path.c_str());
  EXPECT_THROW(Doc->SaveTo(std::string("/nonexistent-dir/x.json")), Exception);
}

}  // namespace
}  // namespace brakolin

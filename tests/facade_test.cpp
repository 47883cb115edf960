// Tests of the document handles: parse entry points, roots of every kind, printing, failures.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brakolin

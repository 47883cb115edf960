// The value tree: member rules, index errors, kinds, null flags, variants, enumerators, freeing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/JSONCore.h"
#include "text/Text.h"

namespace brakolin {
namespace {

using TMembers = std::vector<std::pair<std::u16string, int64_t>>;

// Wraps a plain integer in a counted value so that the case tables can write Int(3) wherever a
// value is expected.
IJSONAncestor Int(int64_t V) { return MakeIntf<TJSONInteger>(V); }

// Expects V to hold a TJSONInteger; every caller in this file passes values it built with Int or
// TCountedInteger.
int64_t IntOf(const IJSONAncestor& V) { return Supports<TJSONInteger>(V)->Value(); }

// Variants compared by kind and datum (date-times by their number).
bool SameVariant(const Variant& A, const Variant& B) {
  // Variants of different kinds are never the same, and once the kinds match, std::get<T>(B)
  // inside the visitor below cannot throw.
  if (A.index() != B.index()) return false;
  // Date-times are compared through their Value number and leave before the visitor runs.
  if (const TDateTime* D = std::get_if<TDateTime>(&A)) return D->Value == std::get<TDateTime>(B).Value;
  return std::visit(
      [&B](const auto& X) {
        using T = std::decay_t<decltype(X)>;
        // The if constexpr keeps X == std::get<T>(B) from being compiled for TDateTime; at run
        // time this branch is never taken because of the check above.
        if constexpr (std::is_same_v<T, TDateTime>)
          return false;
        else
          return X == std::get<T>(B);
      },
      A);
}

// Members that are not filler, as name and integer value.
TMembers Members(const IJSONObject& O) {
  // Filler members are skipped so that one expected list serves both the small object and the one
  // holding 20 fillers.
  TMembers Out;
  // rfind with position 0 only matches at the start, so this is a prefix test: "_fillA" is
  // skipped, while a member named "x_fill" would be kept.
  for (const IJSONPair& P : O->Pairs())
    if (P->Name().rfind(u"_fill", 0) != 0) Out.emplace_back(P->Name(), IntOf(P->JSONValue()));
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Member rules. Every case runs on a small object (scanned) and on one that already holds
// filler members (large enough to be looked up through its name index).

class MemberRules : public ::testing::TestWithParam<int> {
 protected:
  // Every test, and every case inside a test (through Reset), starts from an object that holds
  // only the fillers.
  void SetUp() override { Reset(); }
  // A new object holding only the filler members.
  void Reset() {
    O = MakeIntf<TJSONObject>();
    // With the parameter 20, the fillers are _fillA through _fillT, all holding -1; with 0 the
    // object starts empty.
    for (int I = 0; I < GetParam(); ++I) O->AddPair(std::u16string(u"_fill") + char16_t(u'A' + I), Int(-1));
  }
  // Returns nullopt when Get finds no pair, so an absent name cannot be mistaken for any stored
  // integer.
  std::optional<int64_t> Lookup(const std::u16string& Name) const {
    const IJSONPair P = O->Get(Name);
    return P ? std::optional<int64_t>(IntOf(P->JSONValue())) : std::nullopt;
  }
  // Replaced by Reset in SetUp before any test reads it.
  IJSONObject O = MakeIntf<TJSONObject>();
};

// opAdd goes through AddPair, which folds ASCII case and replaces a match; opAddExact goes through
// AddPairExact with a pair built here; opRemove removes by name.
enum class TOp { opAdd, opAddExact, opRemove };

// Value is ignored for opRemove.
struct TStep {
  TOp Op;
  std::u16string Name;
  int64_t Value = 0;
};

// Expected is the non-filler member list in member order; each entry of Lookups pairs a name with
// the value Get must find, or nullopt when it must find nothing.
struct TMemberCase {
  const char* Title;
  std::vector<TStep> Steps;
  TMembers Expected;
  std::vector<std::pair<std::u16string, std::optional<int64_t>>> Lookups;
};

TEST_P(MemberRules, AddRemoveAndLookUp) {
  const std::vector<TMemberCase> Cases = {
      {"a later equal name replaces and moves to the end",
       {{TOp::opAdd, u"x", 1}, {TOp::opAdd, u"y", 2}, {TOp::opAdd, u"x", 3}},
       {{u"y", 2}, {u"x", 3}},
       {{u"x", 3}, {u"X", 3}, {u"y", 2}, {u"z", std::nullopt}}},
      {"ASCII case is folded and the last spelling stays",
       {{TOp::opAdd, u"Key", 1}, {TOp::opAdd, u"KEY", 2}},
       {{u"KEY", 2}},
       {{u"key", 2}}},
      {"non-ASCII case is not folded",
       {{TOp::opAdd, u"\u00e9", 1}, {TOp::opAdd, u"\u00c9", 2}, {TOp::opAdd, u"stra\u00dfe", 3}, {TOp::opAdd, u"STRASSE", 4}},
       {{u"\u00e9", 1}, {u"\u00c9", 2}, {u"stra\u00dfe", 3}, {u"STRASSE", 4}},
       {{u"\u00c9", 2}, {u"strasse", 4}}},
      {"exact adding keeps names that differ in case; lookup takes the first in member order",
       {{TOp::opAddExact, u"a", 1}, {TOp::opAddExact, u"A", 2}, {TOp::opAddExact, u"a", 3}},
       {{u"A", 2}, {u"a", 3}},
       {{u"a", 2}, {u"A", 2}}},
      {"folded adding after exact adding replaces the first folded match",
       {{TOp::opAddExact, u"a", 1}, {TOp::opAddExact, u"A", 2}, {TOp::opAdd, u"A", 3}},
       {{u"A", 2}, {u"A", 3}},
       {{u"a", 2}}},
      {"removing by name folds case and takes only the first match",
       {{TOp::opAddExact, u"k", 1}, {TOp::opAddExact, u"K", 2}, {TOp::opAdd, u"y", 3}, {TOp::opRemove, u"K"}},
       {{u"K", 2}, {u"y", 3}},
       {{u"k", 2}}},
      {"removing an absent name changes nothing",
       {{TOp::opAdd, u"a", 1}, {TOp::opRemove, u"b"}},
       {{u"a", 1}},
       {{u"b", std::nullopt}}},
      {"a name may be empty or hold U+0000",
       {{TOp::opAdd, u"", 1}, {TOp::opAdd, std::u16string(u"a\0b", 3), 2}, {TOp::opAdd, u"a", 3}},
       {{u"", 1}, {std::u16string(u"a\0b", 3), 2}, {u"a", 3}},
       {{u"", 1}, {std::u16string(u"A\0B", 3), 2}}},
  };
  // Cases run in order on one fixture, and the Reset below keeps them from seeing each other's
  // members.
  for (const TMemberCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    Reset();
    for (const TStep& S : C.Steps) {
      switch (S.Op) {
        case TOp::opAdd: O->AddPair(S.Name, Int(S.Value)); break;
        case TOp::opAddExact: O->AddPairExact(MakeIntf<TJSONPair>(S.Name, Int(S.Value))); break;
        case TOp::opRemove: O->Remove(S.Name); break;
      }
    }
    // The comparison is ordered, so a replacement that failed to move its member to the end shows
    // up here.
    EXPECT_EQ(Members(O), C.Expected);
    for (const auto& [Name, Value] : C.Lookups) EXPECT_EQ(Lookup(Name), Value) << "lookup of a name";
    // Count includes the fillers: for the first case with the parameter 20, 2 + 20 = 22.
    EXPECT_EQ(O->Count(), static_cast<int32_t>(C.Expected.size()) + GetParam());
  }
}

TEST_P(MemberRules, RenamedPairsAreFoundUnderTheirNewNames) {
  O->AddPair(u"x", Int(1));
  const IJSONPair Y = MakeIntf<TJSONPair>(u"y", Int(2));
  O->AddPair(Y);
  O->AddPair(u"z", Int(3));
  // The first lookup comes before the rename, so an object large enough to use its name index
  // already has one built when the name changes.
  ASSERT_EQ(Lookup(u"y"), 2);
  // The object is not told; two members now share a name and the first in order wins.
  Y->SetName(u"X");
  // Neither "y" nor its folded form is left; "X" now folds to "x", and the original "x" comes
  // first in order, so it still answers with 1.
  EXPECT_EQ(Lookup(u"y"), std::nullopt);
  EXPECT_EQ(Lookup(u"x"), 1);
  // Renaming the first match to "w" leaves Y (now "X") as the only folded match for "x", which
  // gives 2.
  O->Get(u"x")->SetName(u"w");
  EXPECT_EQ(Lookup(u"x"), 2);
  // Members are now w(1), X(2), z(3); removing "X" takes its first folded match, which is Y.
  O->Remove(u"X");
  EXPECT_EQ(Members(O), (TMembers{{u"w", 1}, {u"z", 3}}));
  // "W" folds to "w", so it replaces that member and moves to the end, giving z then W.
  O->AddPair(u"W", Int(4));
  EXPECT_EQ(Members(O), (TMembers{{u"z", 3}, {u"W", 4}}));
}

TEST_P(MemberRules, RemovingAPairRemovesTheMemberOfItsName) {
  O->AddPair(u"a", Int(1));
  O->AddPair(u"b", Int(2));
  // Not the member itself, only a pair of the same name.
  O->Remove(MakeIntf<TJSONPair>(u"A", Int(9)));
  EXPECT_EQ(Members(O), (TMembers{{u"b", 2}}));
}

TEST_P(MemberRules, OnePairTwiceInTheListIsRemovedEntryByEntry) {
  O->AddPairExact(MakeIntf<TJSONPair>(u"a", Int(1)));
  const IJSONPair Upper = MakeIntf<TJSONPair>(u"A", Int(2));
  O->AddPairExact(Upper);
  // The folded lookup finds "a", which goes; Upper is appended although it is already there.
  O->AddPair(Upper);
  // The same pair object now occupies two entries, and Members lists both.
  EXPECT_EQ(Members(O), (TMembers{{u"A", 2}, {u"A", 2}}));
  // Removing the last entry by index leaves the other entry, which is the same pair, so a lookup
  // of "a" still finds the value 2.
  O->Remove(O->Count() - 1);
  EXPECT_EQ(Members(O), (TMembers{{u"A", 2}}));
  EXPECT_EQ(Lookup(u"a"), 2);
  O->Remove(O->Count() - 1);
  EXPECT_EQ(Members(O), TMembers{});
  EXPECT_EQ(Lookup(u"a"), std::nullopt);
}

TEST_P(MemberRules, SortedMembersAreLookedUpInTheirNewOrder) {
  O->AddPairExact(MakeIntf<TJSONPair>(u"b", Int(1)));
  O->AddPairExact(MakeIntf<TJSONPair>(u"B", Int(2)));
  O->AddPair(u"c", Int(3));
  ASSERT_EQ(Lookup(u"b"), 1);
  // The comparison returns the sign of a code-unit comparison; 'B' (0x42) sorts before 'b' (0x62),
  // so "B" moves ahead of "b".
  O->Sort([](const IJSONPair& L, const IJSONPair& R) { return L->Name().compare(R->Name()); });
  EXPECT_EQ(Members(O), (TMembers{{u"B", 2}, {u"b", 1}, {u"c", 3}}));
  // After the sort, the first folded match for "b" is "B", which holds 2.
  EXPECT_EQ(Lookup(u"b"), 2);
  // Removing "b" takes its first folded match, "B", so the remaining "b" answers a lookup of "B"
  // with 1.
  O->Remove(u"b");
  EXPECT_EQ(Lookup(u"B"), 1);
}

TEST_P(MemberRules, RemovingByIndexKeepsLookupsRight) {
  O->AddPair(u"x", Int(1));
  O->AddPair(u"y", Int(2));
  ASSERT_EQ(Lookup(u"x"), 1);
  // The fillers come first, so Count - 2 is the position of "x".
  O->Remove(O->Count() - 2);
  EXPECT_EQ(Lookup(u"x"), std::nullopt);
  EXPECT_EQ(Lookup(u"y"), 2);
  // The name is free again, so the new "x" is appended after "y".
  O->AddPair(u"x", Int(3));
  EXPECT_EQ(Members(O), (TMembers{{u"y", 2}, {u"x", 3}}));
}

// The parameter is the number of filler members: 0 for a small object and 20 for one that holds
// many members.
INSTANTIATE_TEST_SUITE_P(SmallAndIndexed, MemberRules, ::testing::Values(0, 20));

TEST(Objects, ManyDistinctAndRepeatedNames) {
  const IJSONObject O = MakeIntf<TJSONObject>();
  const int N = 5000;
  // Each name is "k" followed by a distinct code unit starting at U+0100, so all N names differ
  // and Count reaches N.
  for (int I = 0; I < N; ++I) O->AddPair(std::u16string(u"k") + char16_t(0x100 + I), Int(I));
  // "K" differs from "k" only in ASCII case, so each even name replaces its member and moves to
  // the end, and Count stays N.
  for (int I = 0; I < N; I += 2) O->AddPair(std::u16string(u"K") + char16_t(0x100 + I), Int(-I));
  ASSERT_EQ(O->Count(), N);
  // Odd names keep their places; every even one moved to the end in the order re-added.
  for (int I = 0; I < N / 2; ++I) {
    EXPECT_EQ(IntOf(O->Get(I)->JSONValue()), 2 * I + 1);
    // The second half holds the re-added values in the order they were added: 0, -2, -4 and so on.
    EXPECT_EQ(IntOf(O->Get(N / 2 + I)->JSONValue()), -2 * I);
  }
  // U+0102 is the name with I = 2, now spelled with "K"; a lookup with "k" still finds it and
  // gives -2.
  EXPECT_EQ(IntOf(O->Get(u"k\u0102")->JSONValue()), -2);
}

TEST(Objects, SameMemberNameFoldsOnlyAsciiLetters) {
  const struct {
    std::u16string A, B;
    bool Same;
  } Cases[] = {
      {u"abc", u"ABC", true},   {u"a1_z", u"A1_Z", true}, {u"[", u"{", false}, {u"@", u"`", false},
      {u"\u00e9", u"\u00c9", false}, {u"a", u"a ", false}, {u"", u"", true},
  };
  // '[' and '{', and '@' and '`', differ by 0x20 as case pairs do but are not letters, so they
  // must not fold; the streamed size tells apart a failing case.
  for (const auto& C : Cases) EXPECT_EQ(SameMemberName(C.A, C.B), C.Same) << int(C.A.size());
}

// ---------------------------------------------------------------------------------------------
// Index errors.

IJSONObject ObjectOf(int N) {
  // The names are single letters starting at 'a', and each value equals its index, which is what
  // the checks after each case rely on.
  IJSONObject O = MakeIntf<TJSONObject>();
  for (int I = 0; I < N; ++I) O->AddPair(std::u16string(1, char16_t(u'a' + I)), Int(I));
  return O;
}

IJSONArray ArrayOf(int N) {
  IJSONArray A = MakeIntf<TJSONArray>();
  for (int I = 0; I < N; ++I) A->Add(Int(I));
  return A;
}

// The table records which bad index raises and which is quietly ignored, and the two containers do
// not always agree: object Remove(Count) does nothing while array Remove(Count) raises.
TEST(IndexErrors, BadIndexesRaiseOrDoNothing) {
  enum TOutcome { ocNothing, ocRaises };
  const struct {
    const char* Title;
    int Size;
    std::function<void(const IJSONObject&, const IJSONArray&)> Act;
    TOutcome Outcome;
  } Cases[] = {
      {"object Get(-1) when empty", 0, [](auto& O, auto&) { EXPECT_FALSE(O->Get(-1)); }, ocNothing},
      {"object Get(Count)", 2, [](auto& O, auto&) { EXPECT_FALSE(O->Get(2)); }, ocNothing},
      {"object Get(-1)", 2, [](auto& O, auto&) { O->Get(-1); }, ocRaises},
      {"object Remove(Count)", 2, [](auto& O, auto&) { O->Remove(2); }, ocNothing},
      {"object Remove(-1)", 2, [](auto& O, auto&) { O->Remove(-1); }, ocRaises},
      {"object Remove(-1) when empty", 0, [](auto& O, auto&) { O->Remove(-1); }, ocRaises},
      {"array Get(-1) when empty", 0, [](auto&, auto& A) { EXPECT_FALSE(A->Get(-1)); }, ocNothing},
      {"array Get(Count)", 2, [](auto&, auto& A) { EXPECT_FALSE(A->Get(2)); }, ocNothing},
      {"array Get(-1)", 2, [](auto&, auto& A) { A->Get(-1); }, ocRaises},
      {"array Remove(Count)", 2, [](auto&, auto& A) { A->Remove(2); }, ocRaises},
      {"array Remove(-1)", 2, [](auto&, auto& A) { A->Remove(-1); }, ocRaises},
      {"array SetIndex(Count)", 2, [](auto&, auto& A) { A->SetIndex(2, Int(9)); }, ocNothing},
      {"array SetIndex(-1)", 2, [](auto&, auto& A) { A->SetIndex(-1, Int(9)); }, ocRaises},
      {"array SetIndex(-1) when empty", 0, [](auto&, auto& A) { A->SetIndex(-1, Int(9)); }, ocNothing},
  };
  // Each case gets fresh containers, so a case that changed them cannot affect the next one.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    const IJSONObject O = ObjectOf(C.Size);
    const IJSONArray A = ArrayOf(C.Size);
    // Only EArgumentOutOfRangeException counts as raising; any other exception also fails the
    // case.
    if (C.Outcome == ocRaises)
      EXPECT_THROW(C.Act(O, A), EArgumentOutOfRangeException);
    else
      EXPECT_NO_THROW(C.Act(O, A));
    // Either way the containers are as they were.
    ASSERT_EQ(O->Count(), C.Size);
    // The loop below checks that no element moved or changed its value.
    ASSERT_EQ(A->Count(), C.Size);
    for (int I = 0; I < C.Size; ++I) {
      EXPECT_EQ(IntOf(O->Get(I)->JSONValue()), I);
      EXPECT_EQ(IntOf(A->Get(I)), I);
    }
  }
  // Checks the text of the exception, both its UTF-16 Message and the what() string.
  try {
    ArrayOf(1)->Remove(1);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Argument out of range");
    EXPECT_STREQ(E.what(), "Argument out of range");
  }
}

// ---------------------------------------------------------------------------------------------
// Arrays.

TEST(Arrays, ElementsAreSharedAndRemovedByIdentity) {
  const IJSONAncestor Shared = Int(7);
  const IJSONArray A = ArrayOf(0), B = ArrayOf(0);
  A->Add(Shared);
  A->Add(Int(7));
  B->Add(Shared);
  // The value is equal but the object is different, so nothing is removed and Count stays 2.
  A->Remove(Int(7));  // equal content, another object
  EXPECT_EQ(A->Count(), 2);
  // Removing the shared object takes it out of A only; B still holds the same object.
  A->Remove(Shared);
  ASSERT_EQ(A->Count(), 1);
  // The element left is the second Int(7), a different object from Shared.
  EXPECT_NE(A->Get(0), Shared);
  EXPECT_EQ(B->Get(0), Shared);
  // SetIndex stores the reference itself, so Get returns that same object.
  A->SetIndex(0, Shared);
  EXPECT_EQ(A->Get(0), Shared);
  A->Add(IJSONAncestor());  // an empty reference is stored as given
  EXPECT_EQ(A->Count(), 2);
  // The empty reference comes back as stored, and it tests false.
  EXPECT_FALSE(A->Get(1));
  A->Clear();
  EXPECT_EQ(A->Count(), 0);
}

TEST(Arrays, SortOrdersByTheComparison) {
  const IJSONArray A = MakeIntf<TJSONArray>();
  for (const int64_t V : {5, -1, 3, 3, 0, 9}) A->Add(Int(V));
  // Three-way comparison: L < R gives -1, and otherwise the bool L > R becomes 1 or 0, so (3, 5)
  // gives -1, (5, 3) gives 1 and (3, 3) gives 0.
  A->Sort([](const IJSONAncestor& L, const IJSONAncestor& R) { return IntOf(L) < IntOf(R) ? -1 : IntOf(L) > IntOf(R); });
  std::vector<int64_t> Sorted;
  for (const IJSONAncestor& V : A->Items()) Sorted.push_back(IntOf(V));
  EXPECT_EQ(Sorted, (std::vector<int64_t>{-1, 0, 3, 3, 5, 9}));
  // A comparison that throws leaves the order alone.
  EXPECT_THROW(A->Sort([](const IJSONAncestor&, const IJSONAncestor&) -> int32_t { throw Exception(u"stop"); }),
               Exception);
  // After the throwing sort, the first element is still -1 and all six elements remain.
  EXPECT_EQ(IntOf(A->Get(0)), -1);
  EXPECT_EQ(A->Count(), 6);
}

// ---------------------------------------------------------------------------------------------
// Enumerators.

TEST(Enumerators, WalkTheLiveList) {
  const IJSONArray A = ArrayOf(0);
  // An enumerator starts before the first element, with Index -1.
  auto Empty = A->GetEnumerator();
  // GetCurrent before any MoveNext raises, and so does GetCurrent on an empty list.
  EXPECT_THROW(Empty.GetCurrent(), EArgumentOutOfRangeException);
  EXPECT_FALSE(Empty.MoveNext());
  EXPECT_EQ(Empty.Index, -1);

  A->Add(Int(1));
  auto E = A->GetEnumerator();
  // A fresh enumerator on a list with one element still raises until MoveNext has run.
  EXPECT_THROW(E.GetCurrent(), EArgumentOutOfRangeException);
  ASSERT_TRUE(E.MoveNext());
  EXPECT_EQ(IntOf(E.GetCurrent()), 1);
  EXPECT_FALSE(E.MoveNext());
  A->Add(Int(2));  // seen by the running walk
  ASSERT_TRUE(E.MoveNext());
  EXPECT_EQ(IntOf(E.GetCurrent()), 2);
  // The enumerator now stands at index 1 of an empty list, so GetCurrent raises.
  A->Clear();
  EXPECT_THROW(E.GetCurrent(), EArgumentOutOfRangeException);

  const IJSONObject O = ObjectOf(2);
  // An object's enumerator yields its pairs in member order.
  auto P = O->GetEnumerator();
  ASSERT_TRUE(P.MoveNext());
  EXPECT_EQ(P.GetCurrent()->Name(), u"a");
  ASSERT_TRUE(P.MoveNext());
  EXPECT_EQ(P.GetCurrent()->Name(), u"b");
  EXPECT_FALSE(P.MoveNext());
}

// ---------------------------------------------------------------------------------------------
// Kinds and null flags.

TEST(Kinds, EveryClassReportsItsKindAndNullState) {
  const IJSONObject NullObject = ObjectOf(1);
  // SetNull marks the object null without touching its members, as the check below shows.
  NullObject->SetNull();
  // CreateNull builds a string that is null from the start.
  const IJSONString NullString = MakeIntf<TJSONString>(CreateNull);
  NullString->SetValue(u"text");  // writing keeps the flag
  const struct {
    const char* Title;
    IJSONAncestor Value;
    TDataType Kind;
    bool Null;
  } Cases[] = {
      {"null", MakeIntf<TJSONNull>(), dtNull, true},
      {"boolean", MakeIntf<TJSONBoolean>(false), dtBoolean, false},
      {"string", MakeIntf<TJSONString>(u""), dtString, false},
      {"raw", MakeIntf<TJSONRaw>(u"1"), dtString, false},
      {"integer", Int(0), dtInteger, false},
      {"float", MakeIntf<TJSONFloat>(0.0), dtFloat, false},
      {"date-time", MakeIntf<TJSONDateTime>(TDateTime{1}, DateTimeFormat), dtDateTime, false},
      {"date", MakeIntf<TJSONDate>(TDate{1}, DateFormat), dtDate, false},
      {"time", MakeIntf<TJSONTime>(CreateNull, TimeFormat), dtTime, true},
      {"object", MakeIntf<TJSONObject>(), dtObject, false},
      {"array", MakeIntf<TJSONArray>(), dtArray, false},
      {"object made null", NullObject, dtObject, true},
      {"string made null, then written", NullString, dtString, true},
  };
  // Each case checks both the kind and the null flag of the same value.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    EXPECT_EQ(C.Value->DataType(), C.Kind);
    EXPECT_EQ(C.Value->IsNull(), C.Null);
  }
  EXPECT_EQ(NullObject->Count(), 1);  // a null object keeps its members
  EXPECT_EQ(NullString->Value(), u"text");
}

TEST(Kinds, ValuesOfNoConcreteKindRaise) {
  // The ancestor, the generic value template and the date base all lack a concrete kind.
  const IJSONAncestor Bare[] = {MakeIntf<TJSONAncestor>(), MakeIntf<TJSONValue<int64_t>>(5),
                                MakeIntf<TJSONBaseDate<TDate>>(TDate{1}, DateFormat)};
  for (const IJSONAncestor& V : Bare) {
    try {
      // Only a DocException is caught; any other exception escapes and fails the test.
      V->DataType();
      ADD_FAILURE() << "no exception";
    } catch (const DocException& E) {
      EXPECT_EQ(E.Message(), u"Unknown JSON Type");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Variants.

TEST(Variants, ReadGivesTheValueOfEachKind) {
  const IJSONString Held = MakeIntf<TJSONString>(u"kept");
  // The string keeps its text; the case below shows that reading it as a variant still gives
  // "kept".
  Held->SetNull();  // the flag is not consulted
  const struct {
    const char* Title;
    IJSONAncestor Value;
    Variant Expected;
  } Cases[] = {
      {"string", MakeIntf<TJSONString>(u"s"), std::u16string(u"s")},
      {"null string keeps its text", Held, std::u16string(u"kept")},
      {"string made null at creation", MakeIntf<TJSONString>(CreateNull), std::u16string()},
      {"raw", MakeIntf<TJSONRaw>(u"[1]"), std::u16string(u"[1]")},
      {"integer", Int(-5), int64_t{-5}},
      {"float", MakeIntf<TJSONFloat>(2.5), 2.5},
      {"boolean", MakeIntf<TJSONBoolean>(true), true},
      {"date-time", MakeIntf<TJSONDateTime>(TDateTime{3.5}, DateTimeFormat), TDateTime{3.5}},
      {"date reads as a number", MakeIntf<TJSONDate>(TDate{4}, DateFormat), 4.0},
      {"time reads as a number", MakeIntf<TJSONTime>(TTime{0.25}, TimeFormat), 0.25},
      {"null", MakeIntf<TJSONNull>(), std::monostate()},
      {"object", MakeIntf<TJSONObject>(), std::monostate()},
      {"array", MakeIntf<TJSONArray>(), std::monostate()},
  };
  // SameVariant also requires the variant kinds to match, so 4.0 read from a date must come back
  // as a double.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    EXPECT_TRUE(SameVariant(C.Value->AsVariant(), C.Expected));
  }
}

TEST(Variants, WriteConvertsOrRaisesAndKeepsTheValue) {
  using F = std::function<IJSONAncestor()>;
  // Each maker builds a fresh value, so a failed case cannot leave a changed value for the next
  // one.
  const F String = [] { return IJSONAncestor(MakeIntf<TJSONString>(u"old")); };
  const F Integer = [] { return Int(11); };
  const F Float = [] { return IJSONAncestor(MakeIntf<TJSONFloat>(1.5)); };
  const F Boolean = [] { return IJSONAncestor(MakeIntf<TJSONBoolean>(true)); };
  const F Date = [] { return IJSONAncestor(MakeIntf<TJSONDate>(TDate{1}, DateFormat)); };
  const F DateTime = [] { return IJSONAncestor(MakeIntf<TJSONDateTime>(TDateTime{1}, DateTimeFormat)); };
  const struct {
    const char* Title;
    F Make;
    Variant Input;
    std::optional<Variant> Expected;  // nothing: the conversion fails
  } Cases[] = {
      {"string from integer", String, int64_t{42}, std::u16string(u"42")},
      {"string from float", String, 0.5, std::u16string(u"0.5")},
      {"string from boolean", String, false, std::u16string(u"false")},
      {"string from null", String, std::monostate(), std::nullopt},
      {"raw from string", [] { return IJSONAncestor(MakeIntf<TJSONRaw>(u"x")); }, std::u16string(u"{}"),
       std::u16string(u"{}")},
      {"integer from padded text", Integer, std::u16string(u"  -17 "), int64_t{-17}},
      {"integer from fractional text", Integer, std::u16string(u"2.5"), int64_t{2}},
      {"integer from float rounds", Integer, 3.5, int64_t{4}},
      {"integer from boolean", Integer, true, int64_t{1}},
      {"integer from words", Integer, std::u16string(u"abc"), std::nullopt},
      {"integer from a float too big", Integer, 1e30, std::nullopt},
      {"float from text", Float, std::u16string(u"1.25"), 1.25},
      {"float from text with a comma", Float, std::u16string(u"1,25"), std::nullopt},
      {"float from nan text", Float, std::u16string(u"nan"), std::nullopt},
      {"float from two signs", Float, std::u16string(u"+-1"), std::nullopt},
      {"string from a date-time", String, TDateTime{43832.5}, std::u16string(u"2020-01-02T12:00:00.000")},
      {"float from integer", Float, int64_t{3}, 3.0},
      {"boolean from text", Boolean, std::u16string(u"FALSE"), false},
      {"boolean from zero", Boolean, int64_t{0}, false},
      {"boolean from yes", Boolean, std::u16string(u"yes"), std::nullopt},
      {"date from number", Date, 45000.5, 45000.5},
      {"date from null", Date, std::monostate(), std::nullopt},
      {"date-time from date text", DateTime, std::u16string(u"2020-01-02T03:04:05.000"),
       TDateTime{43832 + (3 * 3600 + 4 * 60 + 5) / 86400.0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    const IJSONAncestor V = C.Make();
    // Taken before the write, so a failed conversion can be shown to leave the value as it was.
    const Variant Before = V->AsVariant();
    if (!C.Expected) {
      // A failed conversion raises EVariantTypeCastError and must not change the value.
      EXPECT_THROW(V->SetAsVariant(C.Input), EVariantTypeCastError);
      EXPECT_TRUE(SameVariant(V->AsVariant(), Before));
      continue;
    }
    // The table fixes the results: "2.5" written to an integer gives 2, while the double 3.5 gives
    // 4.
    V->SetAsVariant(C.Input);
    const Variant After = V->AsVariant();
    ASSERT_EQ(After.index(), C.Expected->index());
    // A date-time is compared within 1e-8 days; for example 43832 + 11045 / 86400 is about
    // 43832.127835, where 11045 is the seconds in 03:04:05.
    if (const TDateTime* D = std::get_if<TDateTime>(&After))
      EXPECT_NEAR(D->Value, std::get<TDateTime>(*C.Expected).Value, 1e-8);
    else
      EXPECT_TRUE(SameVariant(After, *C.Expected));
  }
  // Kinds without a datum take any variant and ignore it.
  const IJSONObject O = ObjectOf(1);
  // Objects and nulls have no datum to write, so the variant is ignored, and the object keeps its
  // single member.
  EXPECT_NO_THROW(O->SetAsVariant(int64_t{1}));
  EXPECT_NO_THROW(MakeIntf<TJSONNull>()->SetAsVariant(std::u16string(u"x")));
  EXPECT_EQ(O->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Freeing.

// An integer that counts the living instances, to see that freeing reaches every node.
class TCountedInteger : public TJSONInteger {
 public:
  // Live counts constructions minus destructions; it is a plain int and is only touched on the
  // test's own thread.
  explicit TCountedInteger(int64_t V) : TJSONInteger(V) { ++Live; }
  ~TCountedInteger() override { --Live; }
  static inline int Live = 0;
};

// 10000 even levels with two leaves each plus 10000 odd levels with one leaf each give 30000
// counted integers.
TEST(Freeing, DroppingTheRootFreesEveryNode) {
  {
    IJSONArray Root = MakeIntf<TJSONArray>();
    // Inner walks down the chain while Root alone keeps the top of it alive.
    IJSONAncestor Inner = Root;
    // A deep chain of objects and arrays, each level also holding a few leaves.
    for (int Level = 0; Level < 20000; ++Level) {
      if (Level % 2) {
        const IJSONObject O = MakeIntf<TJSONObject>();
        O->AddPair(u"leaf", MakeIntf<TCountedInteger>(Level));
        Supports<TJSONArray>(Inner)->Add(O);
        Inner = O;
      } else {
        const IJSONArray A = MakeIntf<TJSONArray>();
        A->Add(MakeIntf<TCountedInteger>(Level));
        A->Add(MakeIntf<TCountedInteger>(Level));
        // Even levels hang under "next" in the object above them, or, at level 0, straight in the
        // root array.
        if (const IJSONObject O = Supports<TJSONObject>(Inner))
          O->AddPair(u"next", A);
        else
          Supports<TJSONArray>(Inner)->Add(A);
        Inner = A;
      }
    }
    // Dropping Inner leaves Root as the only outside holder, so closing the scope releases the
    // whole chain from its root.
    Inner = nullptr;
    EXPECT_EQ(TCountedInteger::Live, 30000);
  }
  EXPECT_EQ(TCountedInteger::Live, 0);
}

// Values come from per-thread pools, and any thread may free what another made. Trees made on
// some threads and dropped on others, while other values stay alive throughout, must neither lose
// nor share memory: every value is destroyed once and the living keep their contents.
TEST(Freeing, ValuesFreedOnOtherThreadsStayApart) {
  // Static so that the local class can reach it without a capture; atomic because destructors run
  // on the dropper threads.
  static std::atomic<int> Live{0};
  class TTracked : public TJSONInteger {
   public:
    explicit TTracked(int64_t V) : TJSONInteger(V) { ++Live; }
    ~TTracked() override { --Live; }
  };
  // Each tree holds 2000 objects, each with one tracked integer Seed + I.
  const auto MakeTree = [](int64_t Seed) {
    const IJSONArray A = MakeIntf<TJSONArray>();
    for (int64_t I = 0; I < 2000; ++I) {
      const IJSONObject O = MakeIntf<TJSONObject>();
      O->AddPair(u"v", MakeIntf<TTracked>(Seed + I));
      A->Add(O);
    }
    return A;
  };
  // Reads each object's first member; if memory were shared between trees or reused while still
  // alive, a number would differ from Seed + I.
  const auto Holds = [](const IJSONArray& A, int64_t Seed) {
    for (int32_t I = 0; I < A->Count(); ++I)
      if (IntOf(Supports<TJSONObject>(A->Get(I))->Get(0)->JSONValue()) != Seed + I) return false;
    return true;
  };
  // Stays alive through every round, so reused blocks must never overlap it.
  const IJSONArray Kept = MakeTree(-1000000);
  for (int Round = 0; Round < 4; ++Round) {
    // Makers hand their trees over to droppers; both kinds of thread then end.
    std::vector<IJSONArray> Made(4);
    std::vector<std::thread> Makers;
    // The seeds never overlap: round 1, thread 2 covers 120000 to 121999, and each tree spans only
    // 2000 values.
    for (int T = 0; T < 4; ++T) Makers.emplace_back([&Made, &MakeTree, T, Round] { Made[T] = MakeTree(Round * 100000 + T * 10000); });
    for (std::thread& T : Makers) T.join();
    for (int T = 0; T < 4; ++T) ASSERT_TRUE(Holds(Made[T], Round * 100000 + T * 10000));
    std::vector<std::thread> Droppers;
    // Each tree is moved into its dropper, so its last reference goes on a thread other than the
    // one that made it.
    for (int T = 0; T < 4; ++T) Droppers.emplace_back([Tree = std::move(Made[T])]() mutable { Tree = nullptr; });
    for (std::thread& T : Droppers) T.join();
    // Blocks freed by threads that ended are used again here.
    const IJSONArray Fresh = MakeTree(7);
    // Fresh is dropped at the end of each round, on this thread.
    EXPECT_TRUE(Holds(Fresh, 7));
    EXPECT_TRUE(Holds(Kept, -1000000));
  }
  // Only Kept's 2000 values remain, since every round's trees and Fresh are already gone.
  EXPECT_EQ(Live.load(), 2000);
}

// ---------------------------------------------------------------------------------------------
// Exceptions.

// Formatting with an argument list, as the syntax errors' CreateFmt uses it.
TEST(Exceptions, FormatWithArguments) {
  const struct {
    const char16_t* Fmt;
    std::initializer_list<TFormatArg> Args;
    const char16_t* Text;
  } Cases[] = {
      {u"Expected %s", {u":"}, u"Expected :"},
      {u"%s and %s", {u"a", u"b"}, u"a and b"},
      {u"100%% %d", {42}, u"100% 42"},
      {u"[%5d|%-5d|%.3d|%d]", {42, 42, 7, int64_t{-9223372036854775807 - 1}}, u"[   42|42   |007|-9223372036854775808]"},
      {u"%u %x %.4X", {-1, 255, 10}, u"18446744073709551615 FF 000A"},
      {u"%*d|%-*s|", {4, 1, 3, u"a"}, u"   1|a  |"},
      {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
      {u"%.2s|%3s", {u"abc", u"xy"}, u"ab| xy"},
      {u"%f %.1f %.0f %n", {1.5, 0.25, 2.5, 1234567.891}, u"1.50 0.2 2 1,234,567.89"},
      {u"%e|%.3e", {1.5, -12345.0}, u"1.50000000000000E+000|-1.23E+004"},
      {u"%g %g %g %.3g %g", {1.5, 1e20, 0.00001, 2.0 / 3, 100}, u"1.5 1E20 1E-5 0.667 100"},
      {u"%f %g", {std::numeric_limits<double>::infinity(), std::nan("")}, u"INF NAN"},
      // A precision that would cut a surrogate pair leaves the whole pair out.
      {u"[%.1s|%.2s|%.3s|%.1s]", {u"\U0001F600x", u"\U0001F600x", u"a\U0001F600", u"\xDC00" u"a"},
       u"[|\U0001F600|a\U0001F600|\xDC00]"},
      {u"%.5s", {u"a\U0001F600"}, u"a\U0001F600"},
  };
  // A comma-decimal locale must not reach the text.
  struct TComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // Installs a global locale with a comma decimal point; the expected texts use '.', and the old
  // locale is restored right after.
  const std::locale Old = std::locale::global(std::locale(std::locale::classic(), new TComma));
  // Worked examples: %u of -1 prints 2^64 - 1, and after %1:s and %0:s the plain %s takes the
  // argument after index 0, which is "b".
  for (const auto& C : Cases) EXPECT_EQ(Format(C.Fmt, C.Args), C.Text) << Utf16ToUtf8(C.Fmt);
  std::locale::global(Old);
  // A named u16string is passed as the argument, rather than a literal.
  const std::u16string Held = u"held";
  EXPECT_EQ(Format(u"<%s>", {Held}), u"<held>");

  // A missing argument, one of the wrong kind, or an unknown type is an error, never left as it stands.
  const struct {
    const char16_t* Fmt;
    std::initializer_list<TFormatArg> Args;
  } Bad[] = {{u"Expected %s", {}}, {u"%s %s", {u"a"}}, {u"%d", {u"a"}}, {u"%s", {1}}, {u"%d", {1.5}},
             {u"%q", {1}}, {u"%", {}}, {u"%2:s", {u"a"}}, {u"%*d", {u"a", 1}},
             // Widths and precisions that would ask for gigabytes.
             {u"%2147483647d", {1}}, {u"%*d", {int64_t{1} << 40, 1}}, {u"%.2147483647d", {1}},
             {u"%.*s", {int64_t{1} << 40, u"a"}}, {u"%-99999999s", {u"a"}}};
  // Each bad format must raise EConvertError, and its message quotes the format as written.
  for (const auto& C : Bad) {
    try {
      Format(C.Fmt, C.Args);
      ADD_FAILURE() << Utf16ToUtf8(C.Fmt) << ": no error";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), u"Format '" + std::u16string(C.Fmt) + u"' invalid or incompatible with argument list");
    }
  }
  // CreateFmt does not catch the formatting error; it passes the EConvertError on.
  EXPECT_THROW(TJSONSyntaxError::CreateFmt(u"Expected %s", {}, TPosition{1, 1}), EConvertError);
}

// TPosition{2, 1} prints as "Line: 1 Col: 2", so its first field is the column; what() gives the
// message in UTF-8.
TEST(Exceptions, MessagesAndTheirUtf8Form) {
  const struct {
    Exception E;
    std::u16string Message;
    const char* What;
  } Cases[] = {
      {TJSONSyntaxError(u"Unexpected end of input", TPosition{2, 1}), u"Unexpected end of input. (Line: 1 Col: 2)",
       "Unexpected end of input. (Line: 1 Col: 2)"},
      {TJSONSyntaxError::CreateFmt(u"Expected %s", {u":"}, TPosition{6, 1}), u"Expected :. (Line: 1 Col: 6)",
       "Expected :. (Line: 1 Col: 6)"},
      {TJSONSyntaxError::CreateFmt(u"%s %d of %d", {u"Item", 3, 7}, TPosition{1, 2}), u"Item 3 of 7. (Line: 2 Col: 1)",
       "Item 3 of 7. (Line: 2 Col: 1)"},
      {EConvertError(u"\u041d\u0435 \u0447\u0438\u0441\u043b\u043e"), u"\u041d\u0435 \u0447\u0438\u0441\u043b\u043e",
       "\xd0\x9d\xd0\xb5 \xd1\x87\xd0\xb8\xd1\x81\xd0\xbb\xd0\xbe"},
  };
  for (const auto& C : Cases) {
    // For the non-ASCII message, what() must hold its UTF-8 bytes, not a narrowed copy of the
    // text.
    EXPECT_EQ(C.E.Message(), C.Message);
    EXPECT_STREQ(C.E.what(), C.What);
  }
}

}  // namespace
}  // namespace brakolin

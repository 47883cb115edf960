// The document builder and the reader's entry point.
#include "detail/Builder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "detail/ISO8601.h"
#include "detail/JSONGrammar.h"
#include "text/Text.h"

namespace brakolin {

namespace {

using detail::MsgEndOfInput;
using detail::MsgNestingTooDeep;
using detail::ValueStarters;

using TCheckFn = bool (*)(const std::u16string&, double&, TDataType&);

// Characters that a match of the date pattern can hold: digits and "-:TZ.+".
constexpr auto DateChars = [] {
  std::array<bool, 128> Table{};
  for (char C : std::string_view("0123456789-:TZ.+")) Table[static_cast<unsigned char>(C)] = true;
  return Table;
}();

// True when the date check is the ISO-8601 check alone, as it is unless a program registers others.
bool OnlyISO8601() {
  const auto& CallBacks = TJSONDateManager::CallBacks();
  if (CallBacks.size() != 1) return false;
  const TCheckFn* Fn = CallBacks.front().target<TCheckFn>();
  return Fn && *Fn == &detail::ISO8601Check;
}

// False only when the ISO-8601 check cannot recognise S. It accepts a text only when the text,
// trimmed of characters up to U+0020, equals its one match. So the trimmed text holds nothing but
// the characters a match can hold, starts with a digit (every match does) and holds a "-" or a ":"
// (every match that is not empty does).
bool MayBeDate(std::u16string_view S) {
  const std::u16string_view Trimmed = TrimControls(S);
  const char16_t* P = Trimmed.data();
  const char16_t* const End = P + Trimmed.size();
  if (P == End || *P < u'0' || *P > u'9') return false;
  bool Separator = false;
  for (; P < End; ++P) {
    if (*P >= 128 || !DateChars[*P]) return false;
    Separator |= *P == u'-' || *P == u':';
  }
  return Separator;
}

// What DateOf finds for a text that the quick reading left undecided (or was not asked about, the
// registered checks being others than the ISO-8601 check alone, as Only tells).
bool CheckedDateOf(std::u16string_view S, bool Only, TDataType& Kind, double& Value) {
  Value = 0;
  Kind = dtNil;
  if (Only) {
    // The check itself, on the text as it stands.
    if (!MayBeDate(S) || !detail::ISO8601CheckText(S, Value, Kind)) return false;
  } else if (!TJSONDateManager::Check(std::u16string(S), Value, Kind)) {
    return false;
  }
  return Kind == dtDateTime || Kind == dtDate || Kind == dtTime;
}

}  // namespace

bool detail::DateOf(std::u16string_view S, TDataType& Kind, double& Value) {
  const size_t N = S.size();
  if (N < 5 || N > 25) return false;
  const bool Only = OnlyISO8601();
  if (Only) {
    // The usual shapes are read at once.
    switch (QuickISO8601(S, Value, Kind)) {
      case qdDate: return true;
      case qdNoDate: return false;
      case qdUnsure: break;
    }
  }
  return CheckedDateOf(S, Only, Kind, Value);
}

bool detail::PrintIfDate(std::u16string_view S, TJSONWriter& Str) {
  const size_t N = S.size();
  if (N < 5 || N > 25) return false;
  const bool Only = OnlyISO8601();
  if (Only) {
    // Most strings are no dates, and most of those show it by their first unit: a date begins
    // with a digit, or with blanks that the check drops.
    if (S[0] > u' ' && (S[0] < u'0' || S[0] > u'9')) return false;
    TQuickParts Parts;
    switch (QuickISO8601Parts(S, Parts)) {
      case qdNoDate: return false;
      case qdUnsure: break;
      case qdDate: {
        const int64_t MSecs = Parts.Shifted() || Str.UniversalTime() ? QuickISO8601MSecs(Parts) : 0;
        if (Str.UniversalTime()) {
          PrintDate(Parts.Kind, EncodeDateTime(FromLinearMSecs(MSecs)), Str);
          return true;
        }
        // From the text to the printed fields without a value between; unless a zone moves them,
        // the fields are those written.
        if (Parts.Shifted()) FieldsOfMSecs(MSecs, Parts.Fields);
        PrintLocalDateFields(Parts.Kind, Parts.Fields, Str);
        return true;
      }
    }
  }
  TDataType Kind;
  double Value;
  if (!CheckedDateOf(S, Only, Kind, Value)) return false;
  PrintDate(Kind, Value, Str);
  return true;
}

IJSONAncestor detail::RecognisedDate(std::u16string_view S) {
  TDataType Kind;
  double Value;
  if (!DateOf(S, Kind, Value)) return nullptr;
  switch (Kind) {
    case dtDateTime: return MakeIntf<TJSONDateTime>(TDateTime{Value}, DateTimeFormat);
    case dtDate: return MakeIntf<TJSONDate>(TDate{Value}, DateFormat);
    default: return MakeIntf<TJSONTime>(TTime{Value}, TimeFormat);
  }
}

IJSONAncestor TJSONObject::ParseJSONValue(const std::u16string& Str, bool CheckDate) {
  return TJSONParser::ParseJSON(Str, CheckDate);
}

IJSONAncestor TJSONParser::ParseJSON(const std::u16string& S, bool CheckDateTime) {
  TJSONBuilder Builder(S, CheckDateTime);
  return Builder.ReadValue();
}

TJSONBuilder::TJSONBuilder(const std::u16string& JSON, bool CheckDates)
    : LGen(&JSONLexGrammar(), false), FCheckDates(CheckDates) {
  LGen.Load(JSON);
}

TJSONBuilder::TJSONBuilder(TJSONTextSource& Source, bool CheckDates)
    : LGen(&JSONLexGrammar(), false), FCheckDates(CheckDates) {
  LGen.Load(Source);
}

IJSONAncestor StringOrDate(std::u16string S, bool CheckDate) {
  if (CheckDate)
    if (IJSONAncestor Date = detail::RecognisedDate(S)) return Date;
  return MakeIntf<TJSONString>(std::move(S));
}

IJSONAncestor TJSONBuilder::MakeStringValue(std::u16string S) { return StringOrDate(std::move(S), FCheckDates); }

IJSONAncestor TJSONBuilder::ReadString() {
  IJSONAncestor V = MakeStringValue(std::u16string(LGen.Text()));
  LGen.KillLexem();
  return V;
}

IJSONAncestor TJSONBuilder::ReadInteger() {
  IJSONAncestor V = MakeIntf<TJSONInteger>(LGen.IntValue());
  LGen.KillLexem();
  return V;
}

IJSONAncestor TJSONBuilder::ReadFloat() {
  IJSONAncestor V = MakeIntf<TJSONFloat>(LGen.FloatValue());
  LGen.KillLexem();
  return V;
}

IJSONAncestor TJSONBuilder::ReadTrue() {
  LGen.KillLexem();
  return MakeIntf<TJSONBoolean>(true);
}

IJSONAncestor TJSONBuilder::ReadFalse() {
  LGen.KillLexem();
  return MakeIntf<TJSONBoolean>(false);
}

IJSONAncestor TJSONBuilder::ReadNull() {
  LGen.KillLexem();
  return MakeIntf<TJSONNull>();
}

void TJSONBuilder::OpenFrame(IJSONAncestor Container, TJSONObject* Obj, TJSONArray* Arr) {
  // The opener has been scanned, so the position is the one just after it.
  if (FStack.size() >= static_cast<size_t>(MaxNestingDepth))
    throw TJSONSyntaxError(MsgNestingTooDeep, LGen.CurrPos());
  LGen.KillLexem();
  FStack.push_back(TFrame{std::move(Container), Obj, Arr, {}, Arr ? FItems.size() : FMembers.size(), false, {}, 0, 0});
}

namespace {
// A container with more items than this takes them over while it is read.
constexpr size_t DirectFrom = 1024;
}  // namespace

void TJSONBuilder::AddItem(TFrame& F, IJSONAncestor V) {
  if (F.Direct) {
    F.Arr->FList.push_back(std::move(V));
    return;
  }
  FItems.push_back(std::move(V));
  if (FItems.size() - F.First > DirectFrom) {
    Fill(F);
    F.Direct = true;
  }
}

void TJSONBuilder::AddMember(TFrame& F, IJSONPair P) {
  // Up to this many members a scan is as quick as an index.
  constexpr size_t IndexFrom = 16;
  std::vector<IJSONPair>& List = F.Direct ? F.Obj->FPairList : FMembers;
  const size_t First = F.Direct ? 0 : F.First;
  const auto At = [&List, First](size_t Position) { return List.begin() + static_cast<std::ptrdiff_t>(First + Position); };
  const std::u16string& Name = P->Name();
  uint32_t Hash = 0;
  size_t Found = detail::TMemberNames::npos;
  if (F.Names.Active()) {
    Hash = F.NameHash;
    Found = F.Names.Find(Name, Hash, [&At](size_t Position) -> const std::u16string& { return (*At(Position))->Name(); });
  } else {
    const auto It = std::find_if(At(0), List.end(), [&Name](const IJSONPair& M) { return M->Name() == Name; });
    if (It != List.end()) Found = static_cast<size_t>(It - At(0));
  }
  if (Found != detail::TMemberNames::npos && F.Names.Active()) {
    // A long list is not closed up for each replaced member: the entry is emptied, and the list is
    // compacted once half of it is empty, so that a repeated name costs what a new one does.
    *At(Found) = nullptr;
    F.Names.Remove(Found, Hash);
    ++F.Replaced;
  } else if (Found != detail::TMemberNames::npos) {
    List.erase(At(Found));
  }
  List.push_back(std::move(P));
  const size_t Count = List.size() - First;
  if (F.Names.Active()) {
    F.Names.Add(Count - 1, Hash);
    if (F.Replaced * 2 > Count) Compact(F, true);
  } else if (Count > IndexFrom) {
    for (size_t I = 0; I < Count; ++I) F.Names.Add(I, detail::ExactNameHash((*At(I))->Name()));
  }
  if (!F.Direct && Count > DirectFrom) {
    Fill(F);
    F.Direct = true;
  }
}

void TJSONBuilder::Compact(TFrame& F, bool Renumber) {
  std::vector<IJSONPair>& List = F.Direct ? F.Obj->FPairList : FMembers;
  const auto Begin = List.begin() + static_cast<std::ptrdiff_t>(F.Direct ? 0 : F.First);
  List.erase(std::remove(Begin, List.end(), nullptr), List.end());
  F.Replaced = 0;
  F.Names.Clear();
  if (!Renumber) return;
  size_t Position = 0;
  for (auto It = Begin; It != List.end(); ++It) F.Names.Add(Position++, detail::ExactNameHash((*It)->Name()));
}

void TJSONBuilder::Fill(TFrame& F) {
  if (F.Arr) {
    const auto Begin = FItems.begin() + static_cast<std::ptrdiff_t>(F.First);
    F.Arr->FList.assign(std::make_move_iterator(Begin), std::make_move_iterator(FItems.end()));
    FItems.erase(Begin, FItems.end());
  } else {
    const auto Begin = FMembers.begin() + static_cast<std::ptrdiff_t>(F.First);
    F.Obj->FPairList.assign(std::make_move_iterator(Begin), std::make_move_iterator(FMembers.end()));
    FMembers.erase(Begin, FMembers.end());
  }
}

bool TJSONBuilder::ReadArray() {
  auto Arr = MakeIntf<TJSONArray>();
  TJSONArray* Raw = Arr.get();
  OpenFrame(std::move(Arr), nullptr, Raw);
  return true;
}

bool TJSONBuilder::ReadObject() {
  auto Obj = MakeIntf<TJSONObject>();
  TJSONObject* Raw = Obj.get();
  OpenFrame(std::move(Obj), Raw, nullptr);
  return ReadMemberName(FStack.back());
}

bool TJSONBuilder::ReadMemberName(TFrame& F) {
  if (!LGen.CheckName(F.Name)) return false;
  if (F.Names.Active()) {
    // The table's slot is fetched while the value is read: a large object's table is cold.
    F.NameHash = detail::ExactNameHash(F.Name);
    F.Names.Prefetch(F.NameHash);
  }
  LGen.KillLexem();
  if (!LGen.CheckKill(ltColon)) throw TJSONSyntaxError::CreateFmt(u"Expected %s", {u":"}, LGen.CurrPos());
  return true;
}

// The recursive description (a value; an array as values between commas; an object as members
// between commas) is run over an explicit stack of open containers, so that no input can exhaust
// the call stack. Tokens are pulled in exactly the order the recursion would pull them.
IJSONAncestor TJSONBuilder::ReadValue() {
  for (;;) {
    IJSONAncestor V;
    switch (LGen.Check(ValueStarters)) {
      case ltSValue: V = ReadString(); break;
      case ltIValue: V = ReadInteger(); break;
      case ltDValue: V = ReadFloat(); break;
      case ltNull: V = ReadNull(); break;
      case ltTrue: V = ReadTrue(); break;
      case ltFalse: V = ReadFalse(); break;
      case ltCLeft:
        if (ReadArray()) continue;
        break;
      case ltBLeft:
        if (ReadObject()) continue;
        break;
      default: break;  // no value here: the pending token, if any, stays for the caller
    }
    // Hand V (or nothing) to the innermost open container, then run that container's loop until
    // another value is due; a container whose closer is found is handed on to its parent in turn.
    for (;;) {
      if (FStack.empty()) return V;
      TFrame& F = FStack.back();
      if (V) {
        if (F.Arr) {
          AddItem(F, std::move(V));
        } else {
          AddMember(F, MakeIntf<TJSONPair>(std::move(F.Name), std::move(V)));
        }
        V = nullptr;
      }
      if (LGen.CheckKill(ltVirgule)) {
        if (F.Arr || ReadMemberName(F)) break;
        continue;  // no member name in this place: the loop goes on to the next comma
      }
      if (!LGen.CheckKill(F.Arr ? ltCRight : ltBRight)) throw TJSONSyntaxError(MsgEndOfInput, LGen.CurrPos());
      if (F.Replaced) Compact(F, false);
      if (!F.Direct) Fill(F);
      V = std::move(F.Container);
      FStack.pop_back();
    }
  }
}

}  // namespace brakolin

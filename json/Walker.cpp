// Reading without a tree: one reading checks a text, another prints it while reading.
#include "detail/Walker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "detail/Builder.h"
#include "detail/FloatText.h"
#include "detail/JSONGrammar.h"
#include "detail/PrintedFloat.h"
#include "detail/TreePrinter.h"

namespace brakolin {

namespace detail {

namespace {
// Up to this many members a scan finds a name as quickly as the table.
constexpr size_t IndexFrom = 16;
}  // namespace

TJSONWalker::TJSONWalker(const std::u16string& Text) : LGen(&JSONLexGrammar(), false) { LGen.Load(Text); }

TJSONWalker::TJSONWalker(TJSONTextSource& Source) : LGen(&JSONLexGrammar(), false) { LGen.Load(Source); }

bool TJSONWalker::Check(TReplacedMembers& Replaced) {
  FReplaced = &Replaced;
  LGen.ValuesUnused(true);
  Replaced.clear();
  const bool Found = Walk();
  // Found where the replacing member came, in the order the members are met when printing.
  std::sort(Replaced.begin(), Replaced.end());
  return Found;
}

void TJSONWalker::Print(const TReplacedMembers& Replaced, bool CheckDates, TTreePrinter& Printer) {
  FSkip = &Replaced;
  FPrinter = &Printer;
  FCheckDates = CheckDates;
  LGen.FloatsLater(true);
  Walk();
}

bool TJSONWalker::ReadMemberName(TFrame& F) {
  if (!FPrinter) NotePending(F);
  if (!LGen.CheckName(F.Name)) return false;
  F.Member = FMembers++;
  if (FPrinter) {
    // Every member is counted, printed or not, so the numbers follow those of the check.
    F.Skip = FNextSkip < FSkip->size() && (*FSkip)[FNextSkip] == F.Member;
    FNextSkip += F.Skip;
  } else if (F.Names.Active()) {
    // The table's slot is fetched while the value is read: a large object's table is cold.
    F.NameHash = ExactNameHash(F.Name);
    F.Names.Prefetch(F.NameHash);
  }
  LGen.KillLexem();
  if (!LGen.CheckKill(ltColon)) throw TJSONSyntaxError::CreateFmt(u"Expected %s", {u":"}, LGen.CurrPos());
  return true;
}

std::string_view TJSONWalker::NameBytes(size_t Index) const noexcept {
  const uint64_t At = FNames[Index].At & ~WideName;
  const uint64_t End = Index + 1 < FNames.size() ? FNames[Index + 1].At & ~WideName : FArena.size();
  return {FArena.data() + At, End - At};
}

bool TJSONWalker::SameName(size_t Index, std::u16string_view Name) const noexcept {
  const std::string_view Text = NameBytes(Index);
  if (FNames[Index].At & WideName)
    return Text.size() == 2 * Name.size() && std::memcmp(Text.data(), Name.data(), Text.size()) == 0;
  if (Text.size() != Name.size()) return false;
  for (size_t I = 0; I < Name.size(); ++I)
    if (static_cast<unsigned char>(Text[I]) != Name[I]) return false;
  return true;
}

uint32_t TJSONWalker::NameHash(size_t Index) const noexcept {
  const std::string_view Text = NameBytes(Index);
  const unsigned Width = FNames[Index].At & WideName ? 2 : 1;
  return ExactNameHash(Text.data(), Text.size() / Width, Width);
}

void TJSONWalker::NoteMember(TFrame& F) {
  const std::u16string_view Name = F.Name;
  const size_t Count = FNames.size() - F.First;
  // What the table compares a name with: the name at a position of this object.
  struct TStored {
    const TJSONWalker* Walker;
    size_t Index;
    bool operator==(std::u16string_view Other) const noexcept { return Walker->SameName(Index, Other); }
  };
  size_t Found = TMemberNames::npos;
  if (F.Names.Active()) {
    Found = F.Names.Find(Name, F.NameHash, [this, &F](size_t Position) { return TStored{this, F.First + Position}; });
  } else {
    for (size_t I = 0; I < Count; ++I)
      if (SameName(F.First + I, Name)) {
        Found = I;
        break;
      }
  }
  if (Found != TMemberNames::npos) {
    // Only exactly equal names replace; the later member keeps the name's entry.
    TName& Earlier = FNames[F.First + Found];
    FReplaced->push_back(Earlier.Member);
    Earlier.Member = F.Member;
    return;
  }
  const bool Wide = std::any_of(Name.begin(), Name.end(), [](char16_t C) { return C > 0xFF; });
  FNames.push_back(TName{FArena.size() | (Wide ? WideName : 0), F.Member});
  if (Wide) {
    FArena.append(reinterpret_cast<const char*>(Name.data()), 2 * Name.size());
  } else {
    const size_t At = FArena.size();
    FArena.resize(At + Name.size());
    char* const Text = FArena.data() + At;
    for (size_t I = 0; I < Name.size(); ++I) Text[I] = static_cast<char>(Name[I]);
  }
  if (F.Names.Active()) {
    F.Names.Add(Count, F.NameHash);
  } else if (Count + 1 > IndexFrom) {
    for (size_t I = 0; I <= Count; ++I) F.Names.Add(I, NameHash(F.First + I));
  }
}

bool TJSONWalker::ValueStarts(bool Container) {
  if (FStack.empty()) return FPrinter != nullptr;
  TFrame& F = FStack.back();
  if (!FPrinter) {
    F.Pending = F.Object;
    return false;
  }
  if (F.Quiet || (F.Object && F.Skip)) return false;
  const bool First = F.Count++ == 0;
  if (F.Object) FPrinter->MemberName(F.Name, First, Container);
  else if (!First) FPrinter->Separator();
  return true;
}

void TJSONWalker::Open(bool Object) {
  // The opener has been scanned, so the position is the one just after it.
  if (FStack.size() >= static_cast<size_t>(MaxNestingDepth))
    throw TJSONSyntaxError(MsgNestingTooDeep, LGen.CurrPos());
  LGen.KillLexem();
  const bool Printed = ValueStarts(true);
  TFrame& F = FStack.emplace_back();
  F.Object = Object;
  F.Quiet = FPrinter && !Printed;
  F.First = FNames.size();
  F.ArenaFirst = FArena.size();
  if (Printed) {
    if (Object) FPrinter->OpenObject();
    else FPrinter->OpenArray();
  }
}

void TJSONWalker::Close() {
  TFrame& F = FStack.back();
  if (!FPrinter) NotePending(F);
  if (FPrinter && !F.Quiet) {
    if (F.Object) FPrinter->CloseObject();
    else FPrinter->CloseArray();
  }
  FNames.resize(F.First);
  FArena.resize(F.ArenaFirst);
  FStack.pop_back();
}

void TJSONWalker::PrintScalar(TLexemType Kind) {
  TJSONWriter& Str = FPrinter->Writer();
  switch (Kind) {
    case ltSValue: {
      const std::u16string_view S = LGen.Text();
      if (FCheckDates && PrintIfDate(S, Str)) return;
      Str.AppendQuoted(S);
      return;
    }
    case ltIValue: Str.AppendVal(LGen.IntValue()); return;
    case ltDValue: {
      // Most floats print from their text alone; the others from their value.
      char16_t Text[MaxFloatText];
      size_t Length = PrintedFloatOfText(LGen.Text(), Text);
      if (Length == 0) Length = FormatFloat(LGen.FloatValue(), Text);
      Str.AppendVal(std::u16string_view(Text, Length));
      return;
    }
    case ltTrue: Str.AppendVal(u"true"); return;
    case ltFalse: Str.AppendVal(u"false"); return;
    default: Str.AppendVal(u"null"); return;
  }
}

// The builder's loop (TJSONBuilder::ReadValue) without the values: the same tokens are asked for
// in the same order, so every error comes where and as reading the tree raises it.
bool TJSONWalker::Walk() {
  for (;;) {
    bool Value = false;
    switch (const TLexemType Kind = LGen.Check(ValueStarters)) {
      case ltSValue:
      case ltIValue:
      case ltDValue:
      case ltNull:
      case ltTrue:
      case ltFalse:
        if (ValueStarts(false)) PrintScalar(Kind);
        LGen.KillLexem();
        Value = true;
        break;
      case ltCLeft: Open(false); continue;
      case ltBLeft:
        Open(true);
        if (ReadMemberName(FStack.back())) continue;
        break;
      default: break;  // no value here: the pending token, if any, stays
    }
    // Run the innermost container's loop until another value is due; a container whose closer
    // is found is a finished value of its parent in turn.
    for (;;) {
      if (FStack.empty()) return Value;
      TFrame& F = FStack.back();
      if (LGen.CheckKill(ltVirgule)) {
        if (!F.Object || ReadMemberName(F)) break;
        continue;  // no member name in this place: the loop goes on to the next comma
      }
      if (!LGen.CheckKill(F.Object ? ltBRight : ltCRight)) throw TJSONSyntaxError(MsgEndOfInput, LGen.CurrPos());
      Close();
      Value = true;
    }
  }
}

}  // namespace detail

bool CheckJSON(const std::u16string& Text, TReplacedMembers& Replaced) {
  return detail::TJSONWalker(Text).Check(Replaced);
}

bool CheckJSON(TJSONTextSource& Source, TReplacedMembers& Replaced) {
  return detail::TJSONWalker(Source).Check(Replaced);
}

void PrintCheckedJSON(const std::u16string& Text, bool CheckDate, const TReplacedMembers& Replaced,
                      TJSONWriter& Str) {
  detail::TTreePrinter Printer(Str);
  detail::TJSONWalker(Text).Print(Replaced, CheckDate, Printer);
}

void PrintCheckedJSON(TJSONTextSource& Source, bool CheckDate, const TReplacedMembers& Replaced, TJSONWriter& Str) {
  detail::TTreePrinter Printer(Str);
  detail::TJSONWalker(Source).Print(Replaced, CheckDate, Printer);
}

}  // namespace brakolin

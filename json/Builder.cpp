// The document builder and the reader's entry point.
#include "detail/Builder.h"

#include <utility>

#include "detail/ISO8601.h"
#include "detail/JSONGrammar.h"

namespace brakolin {

namespace {

// The kinds that start a value: ltSValue ltIValue ltDValue ltNull ltCLeft ltBLeft ltTrue ltFalse.
constexpr TLexemTypes ValueStarters{ltSValue, ltIValue, ltDValue, ltNull, ltCLeft, ltBLeft, ltTrue, ltFalse};
static_assert(ValueStarters.Mask == 49342);

constexpr char16_t MsgEndOfInput[] = u"Unexpected end of input";
constexpr char16_t MsgNestingTooDeep[] = u"Nesting too deep";

using TCheckFn = bool (*)(const std::u16string&, double&, TDataType&);

// False only when the date check cannot recognise S. The registered ISO-8601 check accepts a text
// only when the text, trimmed of characters up to U+0020, equals its one match, and every match
// starts with a digit; so the first character above U+0020 must be a digit (anything from U+0080
// up is let through as well). Other callbacks get every text.
bool MayBeDate(const std::u16string& S) {
  const auto& CallBacks = TJSONDateManager::CallBacks();
  if (CallBacks.size() != 1) return true;
  const TCheckFn* Fn = CallBacks.front().target<TCheckFn>();
  if (!Fn || *Fn != &detail::ISO8601Check) return true;
  for (char16_t C : S) {
    if (C <= 0x20) continue;
    return (C >= u'0' && C <= u'9') || C >= 0x80;
  }
  return false;
}

}  // namespace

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

IJSONAncestor TJSONBuilder::MakeStringValue(const std::u16string& S) {
  const size_t N = S.size();
  if (FCheckDates && N >= 5 && N <= 25 && MayBeDate(S)) {
    double Value = 0;
    TDataType Kind = dtNil;
    if (TJSONDateManager::Check(S, Value, Kind)) {
      switch (Kind) {
        case dtDateTime: return MakeIntf<TJSONDateTime>(TDateTime{Value}, DateTimeFormat);
        case dtDate: return MakeIntf<TJSONDate>(TDate{Value}, DateFormat);
        case dtTime: return MakeIntf<TJSONTime>(TTime{Value}, TimeFormat);
        default: break;
      }
    }
  }
  return MakeIntf<TJSONString>(S);
}

IJSONAncestor TJSONBuilder::ReadString() {
  // Copied rather than taken over: the token's text keeps its storage for the next token.
  IJSONAncestor V = MakeStringValue(LGen.Current()->Str);
  LGen.KillLexem();
  return V;
}

IJSONAncestor TJSONBuilder::ReadInteger() {
  IJSONAncestor V = MakeIntf<TJSONInteger>(LGen.Current()->Int);
  LGen.KillLexem();
  return V;
}

IJSONAncestor TJSONBuilder::ReadFloat() {
  IJSONAncestor V = MakeIntf<TJSONFloat>(LGen.Current()->Dbl);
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
  FStack.push_back(TFrame{std::move(Container), Obj, Arr, {}});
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
  LGen.KillLexem();
  if (!LGen.CheckKill(ltColon)) throw TJSONSyntaxError::CreateFmt(u"Expected %s", u":", LGen.CurrPos());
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
        if (F.Arr) F.Arr->Add(V);
        else F.Obj->AddPairExact(MakeIntf<TJSONPair>(std::move(F.Name), std::move(V)));
        V = nullptr;
      }
      if (LGen.CheckKill(ltVirgule)) {
        if (F.Arr || ReadMemberName(F)) break;
        continue;  // no member name in this place: the loop goes on to the next comma
      }
      if (!LGen.CheckKill(F.Arr ? ltCRight : ltBRight)) throw TJSONSyntaxError(MsgEndOfInput, LGen.CurrPos());
      V = std::move(F.Container);
      FStack.pop_back();
    }
  }
}

}  // namespace brakolin

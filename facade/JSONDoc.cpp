// Document handles and the two parse entry points.
#include "facade/JSONDoc.h"

#include <fstream>
#include <ostream>
#include <variant>

#include "text/Text.h"

namespace brakolin {

// Parses the text once and sorts the result by kind: a value of the handle's own root type becomes
// the root, held both typed in FJSONObj and as FInterface, and any other value is kept only in
// FCasted. An array text given to an object handle, for example, leaves FJSONObj empty, and
// TDocObject::AsArray can still wrap it. A text with no value throws before anything is stored.
template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(const std::u16string& JSON, bool CheckDate)
    : FCheckDate(CheckDate) {
  IJSONAncestor Value = TJSONObject::ParseJSONValue(JSON, FCheckDate);
  if (!Value) throw Exception(NoJSONValueMessage);
  using TTyped = std::remove_pointer_t<decltype(FJSONObj.get())>;
  // Supports gives an empty root when Value is not of the root's type, which sends the value to
  // the else branch.
  if (TRoot Typed = Supports<TTyped>(Value)) {
    FJSONObj = std::move(Typed);
    FInterface = std::move(Value);
  } else {
    // With FJSONObj left empty, every member read finds nothing and every store throws, because
    // MemberOf and StoreIn both test the root first.
    FCasted = std::move(Value);
  }
}

// Wraps a root that already exists; FCasted stays empty, so this handle's AsObject or AsArray
// finds nothing.
template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(const TRoot& JSON, bool CheckDate)
    : FJSONObj(JSON), FInterface(JSON), FCheckDate(CheckDate) {}

// Used only by CreateCasted: the value is held as FCasted alone, and FJSONObj stays empty.
template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(TCastedTag, const IJSONAncestor& Value, bool CheckDate)
    : FCasted(Value), FCheckDate(CheckDate) {}

// Prints whatever Root() gives. When it gives nothing, the writer's output is returned as it
// stands.
template <class TRoot, class TKey>
std::u16string TBaseJSON<TRoot, TKey>::AsJSON(bool Ident, bool UniversalTime) const {
  TJSONWriter Writer(Ident, UniversalTime);
  if (const IJSONAncestor& R = Root()) R->AsJSONString(Writer);
  return Writer.ToString();
}

// Same print as AsJSON, but the writer hands its text to Sink in pieces of ChunkSize. Flush passes
// on what the writer still holds, so without it the tail of the text would never reach Sink.
template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::AsJSONTo(bool Ident, bool UniversalTime, const TJSONSink& Sink,
                                      size_t ChunkSize) const {
  TJSONWriter Writer(Ident, UniversalTime, Sink, ChunkSize);
  if (const IJSONAncestor& R = Root()) R->AsJSONString(Writer);
  Writer.Flush();
}

// The typed root wins over the casted value; a handle holding neither reports dtNil.
template <class TRoot, class TKey>
TDataType TBaseJSON<TRoot, TKey>::GetDataType() const {
  if (FJSONObj) return FJSONObj->DataType();
  if (FCasted) return FCasted->DataType();
  return dtNil;
}

// ---- Members -----------------------------------------------------------------------------------

namespace {

// The member Name of an object, or nothing.
IJSONAncestor MemberOf(const IJSONObject& Root, const std::u16string& Name) {
  // An empty root and a missing name both give an empty result, so callers need only one test.
  const IJSONPair P = Root ? Root->Get(Name) : IJSONPair();
  return P ? P->JSONValue() : IJSONAncestor();
}

// The element Index of an array, or nothing.
IJSONAncestor MemberOf(const IJSONArray& Root, int32_t Index) {
  // Only 0 to Count minus 1 are found: with Count 3, index 3 or -1 gives nothing.
  return Root && Index >= 0 && Index < Root->Count() ? Root->Get(Index) : IJSONAncestor();
}

// What a member set to nothing holds: JSON null, so that it stays a member that prints and reads.
IJSONAncestor NullIfNothing(IJSONAncestor Value) {
  // Turns an empty value into a JSON null, so the member still prints and reads back.
  return Value ? std::move(Value) : IJSONAncestor(MakeIntf<TJSONNull>());
}

void StoreIn(const IJSONObject& Root, const std::u16string& Name, IJSONAncestor Value) {
  if (!Root) throw Exception(u"The document's root is not an object");
  Value = NullIfNothing(std::move(Value));
  // An existing pair has its value replaced in place, so storing under the same name twice keeps
  // one member.
  if (const IJSONPair P = Root->Get(Name)) P->SetJSONValue(std::move(Value));
  else Root->AddPair(Name, Value);
}

void StoreIn(const IJSONArray& Root, int32_t Index, IJSONAncestor Value) {
  if (!Root) throw Exception(u"The document's root is not an array");
  // Index may equal Count, which appends: with Count 3, indexes 0 to 2 replace, 3 appends and 4
  // throws.
  if (Index < 0 || Index > Root->Count()) throw EArgumentOutOfRangeException();
  Value = NullIfNothing(std::move(Value));
  if (Index == Root->Count()) Root->Add(Value);
  else Root->SetIndex(Index, Value);
}

// V converted by Convert, or the zero value of its type when V is nothing.
template <class T, class F>
T Converted(const IJSONAncestor& V, F Convert) {
  // Convert runs only on a value that exists; an empty one gives T{}, such as 0, false or an empty
  // string.
  return V ? Convert(V->AsVariant()) : T{};
}

}  // namespace

template <class TRoot, class TKey>
IJSONAncestor TBaseJSON<TRoot, TKey>::GetAncestor(const TKey& Key) const {
  // Looks only through FJSONObj, so a handle that holds its value in FCasted has no members.
  return MemberOf(FJSONObj, Key);
}

template <class TRoot, class TKey>
IJSONAncestor TBaseJSON<TRoot, TKey>::Present(const TKey& Key) const {
  // Treats a JSON null like a missing member, so the getters built on it return zero values for
  // both: GetInteger of a null member gives 0.
  IJSONAncestor V = GetAncestor(Key);
  return V && !V->IsNull() ? V : IJSONAncestor();
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::Store(const TKey& Key, IJSONAncestor Value) {
  StoreIn(FJSONObj, Key, std::move(Value));
}

template <class TRoot, class TKey>
IDocObject TBaseJSON<TRoot, TKey>::GetObject(const TKey& Key) const {
  // The new handle shares this handle's CheckDate setting.
  const IJSONObject Obj = Supports<TJSONObject>(GetAncestor(Key));
  return Obj ? MakeIntf<TDocObject>(Obj, FCheckDate) : IDocObject();
}

template <class TRoot, class TKey>
IDocArray TBaseJSON<TRoot, TKey>::GetArray(const TKey& Key) const {
  const IJSONArray Arr = Supports<TJSONArray>(GetAncestor(Key));
  return Arr ? MakeIntf<TDocArray>(Arr, FCheckDate) : IDocArray();
}

template <class TRoot, class TKey>
bool TBaseJSON<TRoot, TKey>::GetBoolean(const TKey& Key) const {
  return Converted<bool>(Present(Key), VarToBoolean);
}

template <class TRoot, class TKey>
int64_t TBaseJSON<TRoot, TKey>::GetInteger(const TKey& Key) const {
  return Converted<int64_t>(Present(Key), VarToInt64);
}

template <class TRoot, class TKey>
std::u16string TBaseJSON<TRoot, TKey>::GetString(const TKey& Key) const {
  const IJSONAncestor V = Present(Key);
  // Date, time and date-time values print through their own GetAsString; every other kind goes
  // through the variant.
  switch (V ? V->DataType() : dtNil) {
    case dtDateTime: return static_cast<const TJSONDateTime&>(*V).GetAsString();
    case dtDate: return static_cast<const TJSONDate&>(*V).GetAsString();
    case dtTime: return static_cast<const TJSONTime&>(*V).GetAsString();
    default: return Converted<std::u16string>(V, VarToString);
  }
}

template <class TRoot, class TKey>
double TBaseJSON<TRoot, TKey>::GetDouble(const TKey& Key) const {
  return Converted<double>(Present(Key), VarToDouble);
}

template <class TRoot, class TKey>
bool TBaseJSON<TRoot, TKey>::GetNull(const TKey& Key) const {
  // Unlike Present, this tells a null member (true) from a missing one (false).
  const IJSONAncestor V = GetAncestor(Key);
  return V && V->IsNull();
}

template <class TRoot, class TKey>
TDateTime TBaseJSON<TRoot, TKey>::GetDateTime(const TKey& Key) const {
  // Read as a number through GetDouble, so a missing or null member gives TDateTime{0}.
  return TDateTime{GetDouble(Key)};
}

template <class TRoot, class TKey>
TDate TBaseJSON<TRoot, TKey>::GetDate(const TKey& Key) const {
  return TDate{GetDouble(Key)};
}

template <class TRoot, class TKey>
TTime TBaseJSON<TRoot, TKey>::GetTime(const TKey& Key) const {
  return TTime{GetDouble(Key)};
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetDate(const TKey& Key, TDate Value) {
  // Each date kind is stored with its own format constant, which decides how it prints.
  Store(Key, MakeIntf<TJSONDate>(Value, DateFormat));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetTime(const TKey& Key, TTime Value) {
  Store(Key, MakeIntf<TJSONTime>(Value, TimeFormat));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetDateTime(const TKey& Key, TDateTime Value) {
  Store(Key, MakeIntf<TJSONDateTime>(Value, DateTimeFormat));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetObject(const TKey& Key, const IJSONObject& Value) {
  Store(Key, Value);
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetObject(const TKey& Key, const IDocObject& Value) {
  // An empty handle stores an empty value, which StoreIn turns into null.
  SetObject(Key, Value ? Value->GetSelf() : IJSONObject());
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetArray(const TKey& Key, const IJSONArray& Value) {
  Store(Key, Value);
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetArray(const TKey& Key, const IDocArray& Value) {
  SetArray(Key, Value ? Value->GetSelf() : IJSONArray());
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetBoolean(const TKey& Key, bool Value) {
  Store(Key, MakeIntf<TJSONBoolean>(Value));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetInteger(const TKey& Key, int64_t Value) {
  Store(Key, MakeIntf<TJSONInteger>(Value));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetString(const TKey& Key, const std::u16string& Value) {
  // The stored value is built by StringOrDate under this handle's FCheckDate setting, so the same
  // text may be stored differently on handles with different settings.
  Store(Key, StringOrDate(Value, FCheckDate));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetDouble(const TKey& Key, double Value) {
  Store(Key, MakeIntf<TJSONFloat>(Value));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetNull(const TKey& Key) {
  Store(Key, MakeIntf<TJSONNull>());
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::Sort(const TJSONComparison<TItem>& Comparison) {
  // Does nothing when the handle has no typed root.
  if (FJSONObj) FJSONObj->Sort(Comparison);
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SaveTo(std::ostream& Stream, bool Ident, bool UniversalTime) const {
  // The whole text is built in memory and converted to UTF-8 before a single write.
  const std::string Text = Utf16ToUtf8(AsJSON(Ident, UniversalTime));
  Stream.write(Text.data(), static_cast<std::streamsize>(Text.size()));
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SaveTo(const std::string& FileName, bool Ident, bool UniversalTime) const {
  // The file is truncated on open. Each step runs only while the stream is good, so a failed open,
  // write or close all end in the exception.
  std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
  if (File) SaveTo(File, Ident, UniversalTime);
  if (File) File.close();
  if (!File) throw Exception(u"Cannot write the file " + Utf8ToUtf16(FileName));
}

template <class TRoot, class TKey>
int32_t TBaseJSON<TRoot, TKey>::GetType(const TKey& Key) const {
  const IJSONAncestor V = GetAncestor(Key);
  // Absence and null are tested before the type switch. The three date kinds all report dvDate,
  // and any kind not listed reports dvNull.
  if (!V) return dvAbsent;
  if (V->IsNull()) return dvNull;
  switch (V->DataType()) {
    case dtObject: return dvObject;
    case dtArray: return dvArray;
    case dtString: return dvString;
    case dtInteger: return dvInteger;
    case dtFloat: return dvDouble;
    case dtBoolean: return dvBoolean;
    case dtDateTime:
    case dtDate:
    case dtTime: return dvDate;
    default: return dvNull;
  }
}

template <class TRoot, class TKey>
Variant TBaseJSON<TRoot, TKey>::GetVariant(const TKey& Key) const {
  const IJSONAncestor V = GetAncestor(Key);
  return V ? V->AsVariant() : Variant();
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::SetVariant(const TKey& Key, const Variant& Value) {
  // An empty variant stores null; every alternative not matched above is stored as a date-time.
  std::visit(
      [&](const auto& V) {
        using T = std::decay_t<decltype(V)>;
        if constexpr (std::is_same_v<T, std::monostate>) SetNull(Key);
        else if constexpr (std::is_same_v<T, std::u16string>) SetString(Key, V);
        else if constexpr (std::is_same_v<T, int64_t>) SetInteger(Key, V);
        else if constexpr (std::is_same_v<T, double>) SetDouble(Key, V);
        else if constexpr (std::is_same_v<T, bool>) SetBoolean(Key, V);
        else SetDateTime(Key, V);
      },
      Value);
}

// The member definitions live only in this file, so these two root and key pairs are the only ones
// that link.
template class TBaseJSON<IJSONObject, std::u16string>;
template class TBaseJSON<IJSONArray, int32_t>;

IDocArray TDocObject::AsArray() {
  // Gives a handle only when the casted value is an array; a typed object root gives nothing.
  const IJSONArray Arr = Supports<TJSONArray>(FCasted);
  return Arr ? MakeIntf<TDocArray>(Arr, FCheckDate) : IDocArray();
}

IDocObject TDocObject::CreateCasted(const IJSONAncestor& Value, bool CheckDate) {
  return IDocObject(new TDocObject(TCastedTag{}, Value, CheckDate));
}

IDocObject TDocObject::CreateWithEscape(const std::u16string& JSON, bool CheckDate) {
  // Control characters are escaped before the text is parsed.
  return MakeIntf<TDocObject>(EscapeControlChars(JSON), CheckDate);
}

namespace {

// An array handle reads an empty object as an empty array.
std::u16string EmptyObjectAsArray(const std::u16string& JSON) {
  // A text that is "{}" once trimmed, such as " {} ", becomes "[]", so an array handle reads it as
  // an empty array instead of casting it.
  return TrimControls(JSON) == u"{}" ? std::u16string(u"[]") : JSON;
}

}  // namespace

TDocArray::TDocArray(const std::u16string& JSON, bool CheckDate)
    : TBaseJSON(EmptyObjectAsArray(JSON), CheckDate) {}

IDocObject TDocArray::AsObject() {
  const IJSONObject Obj = Supports<TJSONObject>(FCasted);
  return Obj ? MakeIntf<TDocObject>(Obj, FCheckDate) : IDocObject();
}

IDocArray TDocArray::CreateCasted(const IJSONAncestor& Value, bool CheckDate) {
  return IDocArray(new TDocArray(TCastedTag{}, Value, CheckDate));
}

IDocArray TDocArray::CreateWithEscape(const std::u16string& JSON, bool CheckDate) {
  return MakeIntf<TDocArray>(EscapeControlChars(JSON), CheckDate);
}

IDocObject ParseDocObject(const std::u16string& JSON) {
  // An empty text is read as "{}", and date checking is always on.
  return MakeIntf<TDocObject>(JSON.empty() ? std::u16string(u"{}") : JSON, true);
}

// Date checking is always on; the text is passed on unchanged, so an empty text gets no substitute
// here.
IDocArray ParseDocArray(const std::u16string& JSON) { return MakeIntf<TDocArray>(JSON, true); }

}  // namespace brakolin

// Document handles and the two parse entry points.
#include "facade/JSONDoc.h"

#include "facade/detail/Trim.h"

namespace brakolin {

template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(const std::u16string& JSON, bool CheckDate)
    : FCheckDate(CheckDate) {
  IJSONAncestor Value = TJSONObject::ParseJSONValue(JSON, FCheckDate);
  if (!Value) throw Exception(NoJSONValueMessage);
  using TTyped = std::remove_pointer_t<decltype(FJSONObj.get())>;
  if (TRoot Typed = Supports<TTyped>(Value)) {
    FJSONObj = std::move(Typed);
    FInterface = std::move(Value);
  } else {
    FCasted = std::move(Value);
  }
}

template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(const TRoot& JSON, bool CheckDate)
    : FJSONObj(JSON), FInterface(JSON), FCheckDate(CheckDate) {}

template <class TRoot, class TKey>
TBaseJSON<TRoot, TKey>::TBaseJSON(TCastedTag, const IJSONAncestor& Value, bool CheckDate)
    : FCasted(Value), FCheckDate(CheckDate) {}

template <class TRoot, class TKey>
std::u16string TBaseJSON<TRoot, TKey>::AsJSON(bool Ident, bool UniversalTime) const {
  TJSONWriter Writer(Ident, UniversalTime);
  if (const IJSONAncestor& R = Root()) R->AsJSONString(Writer);
  return Writer.ToString();
}

template <class TRoot, class TKey>
void TBaseJSON<TRoot, TKey>::AsJSONTo(bool Ident, bool UniversalTime, const TJSONSink& Sink,
                                      size_t ChunkSize) const {
  TJSONWriter Writer(Ident, UniversalTime, Sink, ChunkSize);
  if (const IJSONAncestor& R = Root()) R->AsJSONString(Writer);
  Writer.Flush();
}

template <class TRoot, class TKey>
TDataType TBaseJSON<TRoot, TKey>::GetDataType() const {
  if (FJSONObj) return FJSONObj->DataType();
  if (FCasted) return FCasted->DataType();
  return dtNil;
}

template class TBaseJSON<IJSONObject, std::u16string>;
template class TBaseJSON<IJSONArray, int32_t>;

IDocObject TDocObject::CreateCasted(const IJSONAncestor& Value, bool CheckDate) {
  return IDocObject(new TDocObject(TCastedTag{}, Value, CheckDate));
}

IDocObject TDocObject::CreateWithEscape(const std::u16string& JSON, bool CheckDate) {
  return MakeIntf<TDocObject>(EscapeControlChars(JSON), CheckDate);
}

namespace {

// An array handle reads an empty object as an empty array.
std::u16string EmptyObjectAsArray(const std::u16string& JSON) {
  return detail::TrimControls(JSON) == u"{}" ? std::u16string(u"[]") : JSON;
}

}  // namespace

TDocArray::TDocArray(const std::u16string& JSON, bool CheckDate)
    : TBaseJSON(EmptyObjectAsArray(JSON), CheckDate) {}

IDocArray TDocArray::CreateCasted(const IJSONAncestor& Value, bool CheckDate) {
  return IDocArray(new TDocArray(TCastedTag{}, Value, CheckDate));
}

IDocArray TDocArray::CreateWithEscape(const std::u16string& JSON, bool CheckDate) {
  return MakeIntf<TDocArray>(EscapeControlChars(JSON), CheckDate);
}

IDocObject ParseDocObject(const std::u16string& JSON) {
  return MakeIntf<TDocObject>(JSON.empty() ? std::u16string(u"{}") : JSON, true);
}

IDocArray ParseDocArray(const std::u16string& JSON) { return MakeIntf<TDocArray>(JSON, true); }

}  // namespace brakolin

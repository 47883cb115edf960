// The kinds of values and the printing of scalars.
#include "json/JSONCore.h"
#include "json/detail/FloatText.h"

namespace brakolin {

// The base kind has no data type of its own: asking for it throws a DocException.
TDataType TJSONAncestor::DataType() const { throw DocException(u"Unknown JSON Type"); }

// The base kind prints nothing: it appends an empty text.
void TJSONAncestor::AsJSONString(TJSONWriter& Str) const { Str.Append(u""); }

void TJSONNull::AsJSONString(TJSONWriter& Str) const { Str.AppendVal(u"null"); }

void TJSONBoolean::AsJSONString(TJSONWriter& Str) const {
  // The null flag wins over the data, so a null boolean prints null whatever FData holds.
  Str.AppendVal(FNull ? u"null" : FData ? u"true" : u"false");
}

void TJSONString::AsJSONString(TJSONWriter& Str) const {
  if (FNull)
    Str.AppendVal(u"null");
  else
    Str.AppendQuoted(FData);
}

void TJSONRaw::AsJSONString(TJSONWriter& Str) const { Str.AppendVal(FData); }

void TJSONInteger::AsJSONString(TJSONWriter& Str) const {
  if (FNull)
    Str.AppendVal(u"null");
  else
    Str.AppendVal(FData);
}

void TJSONFloat::AsJSONString(TJSONWriter& Str) const {
  if (FNull) {
    Str.AppendVal(u"null");
    return;
  }
  // FormatFloat writes the digits into Text and returns how many it wrote, which becomes the
  // view's length; MaxFloatText bounds that count.
  char16_t Text[detail::MaxFloatText];
  Str.AppendVal(std::u16string_view(Text, detail::FormatFloat(FData, Text)));
}

}  // namespace brakolin

// The engine's exception kinds and their messages.
#include <string>

#include "json/JSONCore.h"
#include "text/Text.h"

namespace brakolin {

// Keeps the message as given and stores a UTF-8 conversion of it in FWhat.
Exception::Exception(std::u16string Message)
    : FMessage(std::move(Message)), FWhat(Utf16ToUtf8(FMessage)) {}

EArgumentOutOfRangeException::EArgumentOutOfRangeException() : Exception(u"Argument out of range") {}

EVariantTypeCastError::EVariantTypeCastError() : Exception(u"Invalid variant type conversion") {}

EAbort::EAbort() : Exception(u"Operation aborted") {}

namespace {

// Widens each ASCII character from std::to_string, so a negative value keeps its minus: -12 gives
// u"-12".
std::u16string Decimal(int64_t Value) {
  std::string Digits = std::to_string(Value);
  return std::u16string(Digits.begin(), Digits.end());
}

}  // namespace

TJSONSyntaxError::TJSONSyntaxError(const std::u16string& Msg, const TPosition& Pos)
    : Exception(Msg + u". (Line: " + Decimal(Pos.Line) + u" Col: " + Decimal(Pos.Col) + u")") {}

// Fills Msg through Format, which throws EConvertError on a bad specifier or mismatched argument,
// before adding the position.
TJSONSyntaxError TJSONSyntaxError::CreateFmt(const std::u16string& Msg, std::initializer_list<TFormatArg> Args,
                                             const TPosition& Pos) {
  return TJSONSyntaxError(Format(Msg, Args), Pos);
}

}  // namespace brakolin

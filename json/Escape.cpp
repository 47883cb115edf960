// Escaping of string bodies: short forms, lower-case backslash-u escapes, runs copied whole.
#include "json/detail/Escape.h"

#include "json/JSONCore.h"

namespace brakolin {

namespace detail {

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";

// Appends the short form or the backslash-u form of C (U+0000 included, wherever it stands).
void AppendEscapeOf(std::u16string& Out, char16_t C) {
  switch (C) {
    case u'\b': Out.append(u"\\b", 2); return;
    case u'\t': Out.append(u"\\t", 2); return;
    case u'\n': Out.append(u"\\n", 2); return;
    case u'\f': Out.append(u"\\f", 2); return;
    case u'\r': Out.append(u"\\r", 2); return;
    default: break;
  }
  const char16_t Escape[6] = {u'\\', u'u', HexDigits[(C >> 12) & 15], HexDigits[(C >> 8) & 15],
                              HexDigits[(C >> 4) & 15], HexDigits[C & 15]};
  Out.append(Escape, 6);
}

// Copies unescaped runs in one piece and hands every character that NeedsEscape to Escape.
template <class TNeeds, class TEscape>
void Walk(std::u16string& Out, std::u16string_view Value, TNeeds NeedsEscape, TEscape Escape) {
  const char16_t* Run = Value.data();
  const char16_t* const End = Run + Value.size();
  for (const char16_t* P = Run; P < End; ++P) {
    if (!NeedsEscape(*P)) continue;
    Out.append(Run, P - Run);
    Escape(*P);
    Run = P + 1;
  }
  Out.append(Run, End - Run);
}

}  // namespace

void AppendEscaped(std::u16string& Out, std::u16string_view Value) {
  Walk(
      Out, Value, [](char16_t C) { return C < 0x20 || C >= 0x7F || C == u'"' || C == u'\\'; },
      [&Out](char16_t C) {
        if (C == u'"')
          Out.append(u"\\\"", 2);
        else if (C == u'\\')
          Out.append(u"\\\\", 2);
        else
          AppendEscapeOf(Out, C);  // also the backslash-u form of U+007F and above
      });
}

void AppendControlEscaped(std::u16string& Out, std::u16string_view Value) {
  Walk(
      Out, Value, [](char16_t C) { return C < 0x20; }, [&Out](char16_t C) { AppendEscapeOf(Out, C); });
}

}  // namespace detail

std::u16string EscapeString(std::u16string_view Value) {
  std::u16string Out;
  Out.reserve(Value.size());
  detail::AppendEscaped(Out, Value);
  return Out;
}

std::u16string EscapeControlChars(std::u16string_view Value) {
  std::u16string Out;
  Out.reserve(Value.size());
  detail::AppendControlEscaped(Out, Value);
  return Out;
}

}  // namespace brakolin

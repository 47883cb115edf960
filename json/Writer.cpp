// The text writer and the printing of nested objects and arrays.
#include <algorithm>
#include <cstring>
#include <charconv>
#include <typeinfo>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Escape.h"
#include "json/detail/TreePrinter.h"

namespace brakolin {

namespace {

constexpr size_t MaxInt64Text = 24;

size_t FormatInt64(int64_t Value, char16_t* Out) {
  char Text[MaxInt64Text];
  const auto Res = std::to_chars(Text, Text + sizeof(Text), Value);
  const size_t Length = static_cast<size_t>(Res.ptr - Text);
  std::copy(Text, Res.ptr, Out);
  return Length;
}

}  // namespace

TJSONWriter::TJSONWriter(bool useIdent, bool useUniversalTime)
    : FIdent(useIdent), FUniversalTime(useUniversalTime) {}

TJSONWriter::TJSONWriter(bool useIdent, bool useUniversalTime, TJSONSink Sink, size_t ChunkSize)
    : FIdent(useIdent), FUniversalTime(useUniversalTime), FSink(std::move(Sink)),
      FChunkSize(std::max<size_t>(ChunkSize, 1)) {}

void TJSONWriter::Grow(size_t Count) {
  const size_t Size = std::max({FData.size() * 2, FLength + Count, size_t{256}});
  // Dropping the room first, the new storage receives only the text.
  FData.resize(FLength);
  FData.reserve(Size);
  FData.resize(Size);
}

void TJSONWriter::Put(std::u16string_view Value) {
  char16_t* Out = Room(Value.size());
  std::copy(Value.begin(), Value.end(), Out);
  FLength += Value.size();
}

TJSONWriter& TJSONWriter::Inc() {
  FIdentOffset += 2;
  return *this;
}

TJSONWriter& TJSONWriter::Dec() {
  FIdentOffset -= 2;
  return *this;
}

TJSONWriter& TJSONWriter::Append(std::u16string_view Value, bool CRLF) {
  if (FIdent) {
    const size_t Spaces = FIdentOffset > 0 ? static_cast<size_t>(FIdentOffset) : 0;
    char16_t* Out = Room(Spaces + Value.size() + 2);
    Out = std::fill_n(Out, Spaces, u' ');
    Out = std::copy(Value.begin(), Value.end(), Out);
    if (CRLF) {
      *Out++ = u'\r';
      *Out++ = u'\n';
    }
    FLength = static_cast<size_t>(Out - FData.data());
  } else {
    Put(Value);
  }
  MaybeFlush();
  return *this;
}

TJSONWriter& TJSONWriter::Append(int64_t Value, bool CRLF) {
  char16_t Text[MaxInt64Text];
  return Append(std::u16string_view(Text, FormatInt64(Value, Text)), CRLF);
}

TJSONWriter& TJSONWriter::AppendVal(std::u16string_view Value, bool CRLF) {
  char16_t* Out = Room(Value.size() + 2);
  Out = std::copy(Value.begin(), Value.end(), Out);
  if (CRLF) {
    *Out++ = u'\r';
    *Out++ = u'\n';
  }
  FLength = static_cast<size_t>(Out - FData.data());
  MaybeFlush();
  return *this;
}

TJSONWriter& TJSONWriter::AppendVal(int64_t Value, bool CRLF) {
  char16_t Text[MaxInt64Text];
  return AppendVal(std::u16string_view(Text, FormatInt64(Value, Text)), CRLF);
}

TJSONWriter& TJSONWriter::AppendQuoted(std::u16string_view Value) {
  // Escaping at most sextuples the text: room for that is made slice by slice, so that a long
  // string needs no outsized buffer and a streaming writer hands it on as it goes.
  constexpr size_t Slice = 4096;
  *Room(1) = u'"';
  ++FLength;
  while (!Value.empty()) {
    const std::u16string_view Part = Value.substr(0, Slice);
    char16_t* Out = Room(Part.size() * detail::MaxEscapeGrowth);
    Out = FKeepUnicode ? detail::WriteEscapedKeepingUnicode(Part, Out) : detail::WriteEscaped(Part, Out);
    FLength = static_cast<size_t>(Out - FData.data());
    Value.remove_prefix(Part.size());
    if (!Value.empty()) MaybeFlush();
  }
  *Room(1) = u'"';
  ++FLength;
  MaybeFlush();
  return *this;
}

void TJSONWriter::Flush() {
  if (FSink && FLength > 0) {
    FSink(FData.data(), FLength);
    FLength = 0;
  }
}

namespace detail {

namespace {

// How the printer treats a node: plain objects and arrays are walked here, everything else prints
// itself. A subclass of either prints itself too, so that an override of its printing is honoured
// wherever the node stands; when it does not override, the inherited printing walks it in turn.
enum class TNodeKind : uint8_t {
  nkSelf,    // prints through its own AsJSONString
  nkObject,  // walked as an object
  nkArray,   // walked as an array
};

TNodeKind KindOf(const TJSONAncestor& Node) {
  // These classes have out-of-line virtual functions, so each has one type_info object in the
  // program: comparing addresses settles the common kinds without comparing type names. Anything
  // else (subclasses, or a type_info duplicated by a shared library) takes the full comparison.
  const std::type_info* Type = &typeid(Node);
  if (Type == &typeid(TJSONObject)) return TNodeKind::nkObject;
  if (Type == &typeid(TJSONArray)) return TNodeKind::nkArray;
  if (Type == &typeid(TJSONString) || Type == &typeid(TJSONInteger) || Type == &typeid(TJSONFloat) ||
      Type == &typeid(TJSONBoolean) || Type == &typeid(TJSONNull))
    return TNodeKind::nkSelf;
  if (*Type == typeid(TJSONObject)) return TNodeKind::nkObject;
  if (*Type == typeid(TJSONArray)) return TNodeKind::nkArray;
  return TNodeKind::nkSelf;
}

}  // namespace

void TTreePrinter::Print(const TJSONAncestor* Node) {
  Visit(Node);
  Finish();
}

void TTreePrinter::PrintObject(const TJSONObject& Obj) {
  Open(Obj);
  Finish();
}

void TTreePrinter::PrintArray(const TJSONArray& Arr) {
  Open(Arr);
  Finish();
}

void TTreePrinter::Finish() {
  while (!FStack.empty()) Step();
}

void TTreePrinter::Open(const TJSONObject& Obj) {
  if (Obj.IsNull()) {
    FStr.AppendVal(u"null");
    return;
  }
  OpenObject();
  FStack.push_back({&Obj, nullptr, 0});
}

void TTreePrinter::Open(const TJSONArray& Arr) {
  if (Arr.IsNull()) {
    FStr.AppendVal(u"null");
    return;
  }
  OpenArray();
  FStack.push_back({nullptr, &Arr, 0});
}

void TTreePrinter::OpenArray() { FStr.Append(u"[", true).Inc(); }

void TTreePrinter::Separator() { FStr.AppendVal(u",", FStr.Ident()); }

void TTreePrinter::CloseArray() {
  FStr.Dec();
  if (FStr.Ident()) FStr.Append(u"\r\n");
  FStr.Append(u"]");
}

void TTreePrinter::OpenObject() { FStr.Append(u"{", true).Inc(); }

void TTreePrinter::MemberName(std::u16string_view Name, bool First, bool ContainerValue) {
  // A name within one slice of AppendQuoted, as nearly all are, is written with one reservation:
  // the same text as the steps below, which a long name takes.
  constexpr size_t ShortName = 4096;
  if (Name.size() > ShortName) {
    if (!First) Separator();
    FStr.Append(u"").AppendQuoted(Name).AppendVal(u":");
    if (ContainerValue && FStr.Ident()) FStr.Append(u"", true);
    return;
  }
  const bool Ident = FStr.FIdent;
  const size_t Spaces = Ident && FStr.FIdentOffset > 0 ? static_cast<size_t>(FStr.FIdentOffset) : 0;
  char16_t* Out = FStr.Room(2 * Spaces + Name.size() * MaxEscapeGrowth + 8);
  if (!First) {
    *Out++ = u',';
    if (Ident) {
      *Out++ = u'\r';
      *Out++ = u'\n';
    }
  }
  Out = std::fill_n(Out, Spaces, u' ');
  *Out++ = u'"';
  Out = FStr.FKeepUnicode ? WriteEscapedKeepingUnicode(Name, Out) : WriteEscaped(Name, Out);
  *Out++ = u'"';
  *Out++ = u':';
  if (ContainerValue && Ident) {
    Out = std::fill_n(Out, Spaces, u' ');
    *Out++ = u'\r';
    *Out++ = u'\n';
  }
  FStr.FLength = static_cast<size_t>(Out - FStr.FData.data());
  FStr.MaybeFlush();
}

void TTreePrinter::CloseObject() {
  FStr.Dec();
  if (FStr.Ident()) FStr.Append(u"\r\n");
  FStr.Append(u"}");
}

// Prints Node, or opens it when it is a container that is not null.
void TTreePrinter::Visit(const TJSONAncestor* Node) {
  if (!Node) {
    // A member or element holding no value prints as JSON null.
    FStr.AppendVal(u"null");
    return;
  }
  switch (KindOf(*Node)) {
    case TNodeKind::nkSelf: Node->AsJSONString(FStr); return;
    case TNodeKind::nkObject: Open(*static_cast<const TJSONObject*>(Node)); return;
    case TNodeKind::nkArray: Open(*static_cast<const TJSONArray*>(Node)); return;
  }
}

// Prints the next member or element of the innermost open container, or closes it.
void TTreePrinter::Step() {
  TFrame& Top = FStack.back();
  const size_t Count = Top.Object ? Top.Object->Pairs().size() : Top.Array->Items().size();
  if (Top.Next >= Count) {
    const bool IsObject = Top.Object != nullptr;
    FStack.pop_back();
    if (IsObject) CloseObject();
    else CloseArray();
    return;
  }
  const size_t I = Top.Next++;
  if (!Top.Object) {
    if (I > 0) Separator();
    Visit(Top.Array->Items()[I].get());  // may grow the stack: Top is not used after this
    return;
  }
  const TJSONPair& Pair = *Top.Object->Pairs()[I];
  const TJSONAncestor* Value = Pair.JSONValue().get();
  // Only the indented layout asks the value its kind.
  bool Container = false;
  if (FStr.Ident() && Value) {
    const TDataType Kind = Value->DataType();
    Container = Kind == dtObject || Kind == dtArray;
  }
  MemberName(Pair.Name(), I == 0, Container);
  Visit(Value);
}

void PrintContainer(const TJSONObject& Root, TJSONWriter& Str) { TTreePrinter(Str).PrintObject(Root); }

void PrintContainer(const TJSONArray& Root, TJSONWriter& Str) { TTreePrinter(Str).PrintArray(Root); }

}  // namespace detail

}  // namespace brakolin

// The text writer and the printing of nested objects and arrays.
#include <algorithm>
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
      FChunkSize(std::max<size_t>(ChunkSize, 1)) {
  FData.reserve(FChunkSize + 256);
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
    if (FIdentOffset > 0) FData.append(static_cast<size_t>(FIdentOffset), u' ');
    FData.append(Value);
    if (CRLF) FData.append(u"\r\n", 2);
  } else {
    FData.append(Value);
  }
  MaybeFlush();
  return *this;
}

TJSONWriter& TJSONWriter::Append(int64_t Value, bool CRLF) {
  char16_t Text[MaxInt64Text];
  return Append(std::u16string_view(Text, FormatInt64(Value, Text)), CRLF);
}

TJSONWriter& TJSONWriter::AppendVal(std::u16string_view Value, bool CRLF) {
  FData.append(Value);
  if (CRLF) FData.append(u"\r\n", 2);
  MaybeFlush();
  return *this;
}

TJSONWriter& TJSONWriter::AppendVal(int64_t Value, bool CRLF) {
  char16_t Text[MaxInt64Text];
  return AppendVal(std::u16string_view(Text, FormatInt64(Value, Text)), CRLF);
}

TJSONWriter& TJSONWriter::AppendQuoted(std::u16string_view Value) {
  FData.push_back(u'"');
  detail::AppendEscaped(FData, Value);
  FData.push_back(u'"');
  MaybeFlush();
  return *this;
}

void TJSONWriter::Flush() {
  if (FSink && !FData.empty()) {
    FSink(FData.data(), FData.size());
    FData.clear();
  }
}

void TJSONWriter::MaybeFlush() {
  if (FSink && FData.size() >= FChunkSize) Flush();
}

namespace detail {

namespace {

// How the printer treats a node: containers are walked here, everything else prints itself.
enum class TNodeKind : uint8_t {
  nkScalar,  // prints through its own AsJSONString
  nkObject,  // walked as an object
  nkArray,   // walked as an array
};

TNodeKind KindOf(const TJSONAncestor& Node) {
  // These classes have out-of-line virtual functions, so each has one type_info object in the
  // program: comparing addresses settles the common kinds without comparing type names. Anything
  // else (subclasses, or a type_info duplicated by a shared library) takes the full casts.
  const std::type_info* Type = &typeid(Node);
  if (Type == &typeid(TJSONObject)) return TNodeKind::nkObject;
  if (Type == &typeid(TJSONArray)) return TNodeKind::nkArray;
  if (Type == &typeid(TJSONString) || Type == &typeid(TJSONInteger) || Type == &typeid(TJSONFloat) ||
      Type == &typeid(TJSONBoolean) || Type == &typeid(TJSONNull))
    return TNodeKind::nkScalar;
  if (dynamic_cast<const TJSONObject*>(&Node)) return TNodeKind::nkObject;
  if (dynamic_cast<const TJSONArray*>(&Node)) return TNodeKind::nkArray;
  return TNodeKind::nkScalar;
}

// One open container: which one, and the index of the next member or element to print.
struct TFrame {
  const TJSONObject* Object;  // set for an object
  const TJSONArray* Array;    // set for an array
  size_t Next;
};

class TTreePrinter {
 public:
  explicit TTreePrinter(TJSONWriter& Str) : FStr(Str) {}

  void Run(const TJSONAncestor& Root) {
    Visit(&Root);
    while (!FStack.empty()) Step();
  }

 private:
  // Prints Node, or opens it when it is a container that is not null.
  void Visit(const TJSONAncestor* Node) {
    if (!Node) {
      // A member or element holding no value prints as JSON null.
      FStr.AppendVal(u"null");
      return;
    }
    switch (KindOf(*Node)) {
      case TNodeKind::nkScalar:
        Node->AsJSONString(FStr);
        return;
      case TNodeKind::nkObject:
        if (Node->IsNull()) {
          FStr.AppendVal(u"null");
          return;
        }
        FStr.Append(u"{", true).Inc();
        FStack.push_back({static_cast<const TJSONObject*>(Node), nullptr, 0});
        return;
      case TNodeKind::nkArray:
        if (Node->IsNull()) {
          FStr.AppendVal(u"null");
          return;
        }
        FStr.Append(u"[", true).Inc();
        FStack.push_back({nullptr, static_cast<const TJSONArray*>(Node), 0});
        return;
    }
  }

  // Prints the next member or element of the innermost open container, or closes it.
  void Step() {
    TFrame& Top = FStack.back();
    const size_t Count = Top.Object ? Top.Object->Pairs().size() : Top.Array->Items().size();
    if (Top.Next > 0 && Top.Next < Count) FStr.AppendVal(u",", FStr.Ident());
    if (Top.Next >= Count) {
      const bool IsObject = Top.Object != nullptr;
      FStack.pop_back();
      FStr.Dec();
      if (FStr.Ident()) FStr.Append(u"\r\n");
      FStr.Append(IsObject ? u"}" : u"]");
      return;
    }
    const size_t I = Top.Next++;
    if (!Top.Object) {
      Visit(Top.Array->Items()[I].get());  // may grow the stack: Top is not used after this
      return;
    }
    const TJSONPair& Pair = *Top.Object->Pairs()[I];
    FStr.Append(u"").AppendQuoted(Pair.Name()).AppendVal(u":");
    const TJSONAncestor* Value = Pair.JSONValue().get();
    if (FStr.Ident() && Value) {
      const TDataType Kind = Value->DataType();
      if (Kind == dtObject || Kind == dtArray) FStr.Append(u"", true);
    }
    Visit(Value);
  }

  TJSONWriter& FStr;
  std::vector<TFrame> FStack;
};

}  // namespace

void PrintContainer(const TJSONAncestor& Root, TJSONWriter& Str) { TTreePrinter(Str).Run(Root); }

}  // namespace detail

}  // namespace brakolin

// Document handles: read a whole JSON text into a counted handle and print its root back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/JSONCore.h"

namespace brakolin {

// Message of the failure raised when a text holds no JSON value at its start.
inline constexpr char16_t NoJSONValueMessage[] = u"No JSON value found";

class TDocObject;
class TDocArray;
// Counted reference to an object handle.
using IDocObject = TIntf<TDocObject>;
// Counted reference to an array handle.
using IDocArray = TIntf<TDocArray>;

// Common root of the document handles; each handle answers for its own kind.
class TBase : public TInterfacedObject {
 public:
  // This handle as an object handle, or nothing.
  virtual IDocObject AsObject() { return nullptr; }
  // This handle as an array handle, or nothing.
  virtual IDocArray AsArray() { return nullptr; }
};
// Counted reference to any document handle.
using IBase = TIntf<TBase>;

// A handle over a root of any kind; TRoot is the root kind it holds typed, TKey how members are addressed.
template <class TRoot, class TKey>
class TBaseJSON : public TBase {
 public:
  // Reads JSON and holds its root; Exception("No JSON value found") when the text holds none.
  TBaseJSON(const std::u16string& JSON, bool CheckDate);
  // Wraps an existing typed root.
  TBaseJSON(const TRoot& JSON, bool CheckDate);

  // The root printed as JSON text, indented when Ident is set, dates in UTC when UniversalTime is.
  std::u16string AsJSON(bool Ident, bool UniversalTime) const;
  // As AsJSON, but the text goes to Sink in pieces of about ChunkSize code units.
  void AsJSONTo(bool Ident, bool UniversalTime, const TJSONSink& Sink,
                size_t ChunkSize = 1 << 16) const;
  // The typed root, or nothing when the root is held casted.
  TRoot GetSelf() const { return FJSONObj; }
  // The kind of the root; dtNil when the handle holds none.
  TDataType GetDataType() const;

 protected:
  struct TCastedTag {};
  // Wraps any value as the casted root.
  TBaseJSON(TCastedTag, const IJSONAncestor& Value, bool CheckDate);
  // The value that prints for this handle.
  const IJSONAncestor& Root() const { return FCasted ? FCasted : FInterface; }

  TRoot FJSONObj;            // the root, when it is of the handle's kind
  IJSONAncestor FCasted;     // the root, when it is not
  IJSONAncestor FInterface;  // FJSONObj again, as a plain value; the printer goes through it
  bool FCheckDate = false;   // date recognition on for this handle
};

// Counted reference to a handle of either kind, seen through its common operations.
template <class TRoot, class TKey>
using IBaseJSON = TIntf<TBaseJSON<TRoot, TKey>>;

extern template class TBaseJSON<IJSONObject, std::u16string>;
extern template class TBaseJSON<IJSONArray, int32_t>;

// A handle whose typed root is an object; members are addressed by name.
class TDocObject : public TBaseJSON<IJSONObject, std::u16string> {
 public:
  using TBaseJSON::TBaseJSON;
  IDocObject AsObject() override { return IDocObject(this); }
  // A handle holding Value as its casted root.
  static IDocObject CreateCasted(const IJSONAncestor& Value, bool CheckDate);
  // A handle read from JSON after its control characters are escaped.
  static IDocObject CreateWithEscape(const std::u16string& JSON, bool CheckDate);

 private:
  TDocObject(TCastedTag Tag, const IJSONAncestor& Value, bool CheckDate)
      : TBaseJSON(Tag, Value, CheckDate) {}
};

// A handle whose typed root is an array; elements are addressed by index.
class TDocArray : public TBaseJSON<IJSONArray, int32_t> {
 public:
  // Reads JSON; a text that is "{}" once trimmed is read as "[]".
  TDocArray(const std::u16string& JSON, bool CheckDate);
  TDocArray(const IJSONArray& JSON, bool CheckDate) : TBaseJSON(JSON, CheckDate) {}
  IDocArray AsArray() override { return IDocArray(this); }
  // A handle holding Value as its casted root.
  static IDocArray CreateCasted(const IJSONAncestor& Value, bool CheckDate);
  // A handle read from JSON after its control characters are escaped.
  static IDocArray CreateWithEscape(const std::u16string& JSON, bool CheckDate);

 private:
  TDocArray(TCastedTag Tag, const IJSONAncestor& Value, bool CheckDate)
      : TBaseJSON(Tag, Value, CheckDate) {}
};

// Reads JSON into an object handle with date recognition; the empty text reads as "{}".
IDocObject ParseDocObject(const std::u16string& JSON);
// Reads JSON into an array handle with date recognition.
IDocArray ParseDocArray(const std::u16string& JSON);

// The formatter's text: Input read, printed indented with local dates, escapes decoded.
std::u16string FormatText(const std::u16string& Input);
// FormatText's text handed to Out in pieces, without holding the printed text whole.
void FormatTextTo(const std::u16string& Input,
                  const std::function<void(std::u16string_view)>& Out);
// FormatText's text of the input that Source supplies, handed to Out in pieces, without holding
// the input, its tree or the printed text whole: Source is read twice, first to check it (what
// formatting raises is raised then, before Out receives anything), then, rewound, to print it
// while it is read.
void FormatStreamTo(TJSONTextSource& Source, const std::function<void(std::u16string_view)>& Out);
// The first reading of FormatStreamTo: raises what formatting the text raises; gives what the
// second needs.
TReplacedMembers CheckForFormat(TJSONTextSource& Source);
// The second reading of FormatStreamTo, of a text that CheckForFormat accepted (Replaced is what it
// gave), Source read again from the start.
void FormatCheckedTo(TJSONTextSource& Source, const TReplacedMembers& Replaced,
                     const std::function<void(std::u16string_view)>& Out);

}  // namespace brakolin

// Document handles: read a whole JSON text into a counted handle and print its root back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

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
  // This handle as an object handle, or nothing. A handle of the other kind whose root is an
  // object gives a new handle over that root, so that its members are reached the same way.
  virtual IDocObject AsObject() { return nullptr; }
  // This handle as an array handle, or nothing; likewise for a root that is an array.
  virtual IDocArray AsArray() { return nullptr; }
};
// Counted reference to any document handle.
using IBase = TIntf<TBase>;

// What GetType says of a member: the variant type code of its value.
enum TDocVarType : int32_t {
  dvNull = 1,        // JSON null, or a value whose null flag is set
  dvDouble = 5,      // a float
  dvDate = 7,        // a date-time, date or time
  dvBoolean = 11,    // true or false
  dvAbsent = 13,     // no such member
  dvInteger = 20,    // an integer
  dvObject = 73,     // an object
  dvString = 256,    // a string
  dvArray = 8192,    // an array
};

// A handle over a root of any kind; TRoot is the root kind it holds typed, TKey how members are
// addressed. Its member operations read and change the typed root in place; handles of members
// share the document with the handle they came from.
template <class TRoot, class TKey>
class TBaseJSON : public TBase {
 public:
  // What the typed root's Sort orders: pairs of an object, values of an array.
  using TItem = std::conditional_t<std::is_same_v<TRoot, IJSONObject>, IJSONPair, IJSONAncestor>;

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
  // The root, typed or casted: any value.
  const IJSONAncestor& Root() const { return FCasted ? FCasted : FInterface; }
  // The kind of the root; dtNil when the handle holds none.
  TDataType GetDataType() const;

  // Member operations. A member is addressed by name in an object handle, by index in an array
  // handle; a handle whose root is not of its kind has no members.
  //
  // The typed getters give the member's value converted as a variant would be (VarToInt64 and the
  // like: EVariantTypeCastError when it does not convert), and the zero value of their type when
  // the member is absent or null. The handles of GetObject and GetArray are nothing when the
  // member is absent or of another kind.
  virtual IDocObject GetObject(const TKey& Key) const;
  virtual IDocArray GetArray(const TKey& Key) const;
  virtual bool GetBoolean(const TKey& Key) const;
  virtual int64_t GetInteger(const TKey& Key) const;
  // A date, time or date-time gives its own text.
  virtual std::u16string GetString(const TKey& Key) const;
  virtual double GetDouble(const TKey& Key) const;
  // True when the member is present and null.
  virtual bool GetNull(const TKey& Key) const;
  virtual TDateTime GetDateTime(const TKey& Key) const;
  virtual TDate GetDate(const TKey& Key) const;
  virtual TTime GetTime(const TKey& Key) const;

  // The setters give the member a new value of their kind. An object member keeps its place when
  // it exists and goes last when it is new; an array element is replaced, or appended when Key is
  // the count (EArgumentOutOfRangeException past that or below zero). A handle whose root is not
  // of its kind raises Exception. A string is recognised as a date when the handle's CheckDate is.
  virtual void SetDate(const TKey& Key, TDate Value);
  virtual void SetTime(const TKey& Key, TTime Value);
  virtual void SetDateTime(const TKey& Key, TDateTime Value);
  // Sets the member to Value itself (no copy); a handle's typed root when a handle is given.
  // Nothing (or a handle without a typed root) makes the member null.
  virtual void SetObject(const TKey& Key, const IJSONObject& Value);
  void SetObject(const TKey& Key, const IDocObject& Value);
  virtual void SetArray(const TKey& Key, const IJSONArray& Value);
  void SetArray(const TKey& Key, const IDocArray& Value);
  virtual void SetBoolean(const TKey& Key, bool Value);
  virtual void SetInteger(const TKey& Key, int64_t Value);
  virtual void SetString(const TKey& Key, const std::u16string& Value);
  virtual void SetDouble(const TKey& Key, double Value);
  virtual void SetNull(const TKey& Key);
  // Orders the typed root's members or elements.
  virtual void Sort(const TJSONComparison<TItem>& Comparison);
  // Writes the root's JSON text as UTF-8, indented unless Ident is false; a file is made anew, and
  // Exception says when it cannot be written.
  virtual void SaveTo(std::ostream& Stream, bool Ident = true, bool UniversalTime = false) const;
  virtual void SaveTo(const std::string& FileName, bool Ident = true, bool UniversalTime = false) const;

  // True when the member exists.
  bool Contains(const TKey& Key) const { return static_cast<bool>(GetAncestor(Key)); }
  // The variant type code of the member (TDocVarType).
  int32_t GetType(const TKey& Key) const;
  // The member's value, or nothing.
  IJSONAncestor GetAncestor(const TKey& Key) const;
  // The member's value as a variant (AsVariant); the null variant when it is absent.
  Variant GetVariant(const TKey& Key) const;
  // Sets the member to a new value of the variant's kind (the null variant makes JSON null).
  void SetVariant(const TKey& Key, const Variant& Value);

 protected:
  struct TCastedTag {};
  // Wraps any value as the casted root.
  TBaseJSON(TCastedTag, const IJSONAncestor& Value, bool CheckDate);
  // Stores Value as the member Key of the typed root.
  void Store(const TKey& Key, IJSONAncestor Value);
  // The member Key when it is present and not null.
  IJSONAncestor Present(const TKey& Key) const;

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
  IDocArray AsArray() override;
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
  IDocObject AsObject() override;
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
// FormatCheckedTo with Source read ahead on one more thread and Out called on another, in order,
// so that reading, printing and writing go on at once. Source and Out are used by those threads
// alone until it returns.
void FormatCheckedOnThreads(TJSONTextSource& Source, const TReplacedMembers& Replaced,
                            const std::function<void(std::u16string_view)>& Out);

}  // namespace brakolin

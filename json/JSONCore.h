// Public face of the JSON engine: the value tree, its printing, date values and the reader's entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brakolin {

// ---------------------------------------------------------------------------------------------
// Exceptions. Messages are UTF-16, as shown to the user; what() gives them in UTF-8.

// The general exception kind: every failure of the engine derives from it.
class Exception : public std::exception {
 public:
  explicit Exception(std::u16string Message);
  // The message as the user sees it.
  const std::u16string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  std::u16string FMessage;
  std::string FWhat;
};

// A bad index on a container ("Argument out of range").
class EArgumentOutOfRangeException : public Exception {
 public:
  EArgumentOutOfRangeException();
};

// A text that does not convert to a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A variant that does not convert to a value's own type.
class EVariantTypeCastError : public Exception {
 public:
  EVariantTypeCastError();
};

// The silent abort raised by a tokenizer created with ExceptBlock set.
class EAbort : public Exception {
 public:
  EAbort();
};

// A value of no known kind ("Unknown JSON Type").
class DocException : public Exception {
 public:
  using Exception::Exception;
};

// A place in the reader's input: column, then line. 64-bit, so that no text that fits in memory
// can carry them past their range.
struct TPosition {
  int64_t Col = 0;
  int64_t Line = 0;
};

// One argument of Format: a text, a whole number or a floating-point number. It refers to the
// text it was made from, which must outlive it.
class TFormatArg {
 public:
  // What an argument holds.
  enum TKind : uint8_t {
    fkText,     // a text (for %s)
    fkInteger,  // a whole number (for %d, %u, %x, and the floating-point types)
    fkFloat,    // a floating-point number (for %e, %f, %g, %n)
  };
  TFormatArg(std::u16string_view Text) noexcept : FKind(fkText), FText(Text) {}
  TFormatArg(const char16_t* Text) noexcept : TFormatArg(std::u16string_view(Text)) {}
  TFormatArg(const std::u16string& Text) noexcept : TFormatArg(std::u16string_view(Text)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  TFormatArg(T Value) noexcept : FKind(fkInteger), FInteger(static_cast<int64_t>(Value)) {}
  TFormatArg(double Value) noexcept : FKind(fkFloat), FFloat(Value) {}

  TKind Kind() const noexcept { return FKind; }
  std::u16string_view Text() const noexcept { return FText; }
  int64_t Integer() const noexcept { return FInteger; }
  double Float() const noexcept { return FKind == fkInteger ? static_cast<double>(FInteger) : FFloat; }

 private:
  TKind FKind;
  std::u16string_view FText;
  int64_t FInteger = 0;
  double FFloat = 0;
};

// Fmt with each format specifier, "%" [index ":"] ["-"] [width] ["." precision] type, replaced by
// its argument; "%%" stands for "%". Types: d (decimal), u (unsigned), x (hexadecimal), e
// (scientific), f (fixed), g (general), n (fixed with thousands separated), s (text); "." is the
// decimal separator whatever the locale. EConvertError ("Format '...' invalid or incompatible
// with argument list") when an argument is missing or of the wrong kind, or a type is unknown.
std::u16string Format(std::u16string_view Fmt, std::initializer_list<TFormatArg> Args);

// Every reading error; its message ends with ". (Line: L Col: C)".
class TJSONSyntaxError : public Exception {
 public:
  TJSONSyntaxError(const std::u16string& Msg, const TPosition& Pos);
  // Msg formatted with Args (Format), then the position appended.
  static TJSONSyntaxError CreateFmt(const std::u16string& Msg, std::initializer_list<TFormatArg> Args,
                                    const TPosition& Pos);
};

// ---------------------------------------------------------------------------------------------
// Reference counting.

// Base of every counted object; the count changes atomically.
class TInterfacedObject {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() = default;

  // Takes one more reference.
  void _AddRef() const noexcept { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one frees the object (never recursively, however deep the tree).
  void _Release() const noexcept {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseLast(this);
  }
  // The current number of references.
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  // Counted objects are small and many: they come from per-thread pools of fixed-size blocks, and
  // any thread may free what another allocated.
  static void* operator new(size_t Size);
  static void operator delete(void* Block, size_t Size) noexcept;
  static void* operator new(size_t Size, std::align_val_t Align) { return ::operator new(Size, Align); }
  static void operator delete(void* Block, size_t, std::align_val_t Align) noexcept {
    // The unsized form: clang before 19 declares the sized ones only with -fsized-deallocation.
    ::operator delete(Block, Align);
  }
  static void* operator new(size_t, void* Place) noexcept { return Place; }
  static void operator delete(void*, void*) noexcept {}

 private:
  static void ReleaseLast(const TInterfacedObject* Obj) noexcept;
  mutable std::atomic<int32_t> FRefCount{0};
};

// A counted reference: the C++ form of an interface reference (IJSONObject = TIntf<TJSONObject>).
template <class T>
class TIntf {
 public:
  TIntf() noexcept = default;
  TIntf(std::nullptr_t) noexcept {}
  // Adopts Obj with one new reference.
  TIntf(T* Obj) noexcept : FPtr(Obj) {
    if (FPtr) FPtr->_AddRef();
  }
  TIntf(const TIntf& Other) noexcept : TIntf(Other.FPtr) {}
  TIntf(TIntf&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TIntf(const TIntf<U>& Other) noexcept : TIntf(static_cast<T*>(Other.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TIntf(TIntf<U>&& Other) noexcept : FPtr(Other.detach()) {}
  ~TIntf() {
    if (FPtr) FPtr->_Release();
  }
  TIntf& operator=(TIntf Other) noexcept {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  // Gives up the reference without releasing it.
  T* detach() noexcept { return std::exchange(FPtr, nullptr); }
  friend bool operator==(const TIntf& A, const TIntf& B) noexcept { return A.FPtr == B.FPtr; }
  friend bool operator==(const TIntf& A, std::nullptr_t) noexcept { return A.FPtr == nullptr; }

 private:
  T* FPtr = nullptr;
};

// Makes a new counted object and returns the first reference to it.
template <class T, class... A>
TIntf<T> MakeIntf(A&&... Args) {
  return TIntf<T>(new T(std::forward<A>(Args)...));
}

// The interface query: the same object as a T, or an empty reference when it is not one.
template <class T, class U>
TIntf<T> Supports(const TIntf<U>& Ref) noexcept {
  return TIntf<T>(dynamic_cast<T*>(Ref.get()));
}

// ---------------------------------------------------------------------------------------------
// Kinds and scalar types.

// The kind of a JSON value.
enum class TDataType : uint8_t {
  dtNil,       // no value at all
  dtNull,      // JSON null
  dtObject,    // an object
  dtArray,     // an array
  dtString,    // a string (also raw text)
  dtInteger,   // a 64-bit signed integer
  dtFloat,     // a double
  dtBoolean,   // true or false
  dtDateTime,  // a date with a time of day
  dtDate,      // a calendar date
  dtTime,      // a time of day
};
using enum TDataType;

// A date-time: days since 1899-12-30 00:00, the time of day being the fraction.
struct TDateTime {
  double Value = 0;
  friend bool operator==(const TDateTime&, const TDateTime&) = default;
};
// A calendar date, held like a date-time.
struct TDate {
  double Value = 0;
  friend bool operator==(const TDate&, const TDate&) = default;
};
// A time of day, held like a date-time.
struct TTime {
  double Value = 0;
  friend bool operator==(const TTime&, const TTime&) = default;
};

// A dynamically typed value; monostate is the null variant.
using Variant = std::variant<std::monostate, std::u16string, int64_t, double, bool, TDateTime>;

// Variant conversions; EVariantTypeCastError for the null variant and texts that are no such value.
// A number text uses "." whatever the locale; a date text reads as its date-time number.
std::u16string VarToString(const Variant& V);
double VarToDouble(const Variant& V);
// Numbers with a fraction are rounded, halves to even.
int64_t VarToInt64(const Variant& V);
// Texts "true" and "false" in any letter case, or numbers (true when not zero).
bool VarToBoolean(const Variant& V);

// Tag that selects the constructor making a null value.
struct TCreateNull {};
inline constexpr TCreateNull CreateNull{};

class TJSONWriter;
class TJSONBuilder;
class TJSONAncestor;
class TJSONPair;
class TJSONObject;
class TJSONArray;
using IJSONAncestor = TIntf<TJSONAncestor>;
using IJSONPair = TIntf<TJSONPair>;
using IJSONObject = TIntf<TJSONObject>;
using IJSONArray = TIntf<TJSONArray>;

// ---------------------------------------------------------------------------------------------
// The value tree.

// Root of every JSON value.
class TJSONAncestor : public TInterfacedObject {
 public:
  // The kind of this value; DocException for a value of no concrete kind.
  virtual TDataType DataType() const;
  // The value's null state.
  virtual bool IsNull() const { return false; }
  // Appends the value's JSON text to Str.
  virtual void AsJSONString(TJSONWriter& Str) const;
  // The value as a variant.
  Variant AsVariant() const;
  // Converts V to the value's own type and stores it.
  void SetAsVariant(const Variant& V);
};

// A value with a null flag and one typed datum.
template <class T>
class TJSONValue : public TJSONAncestor {
 public:
  explicit TJSONValue(T Value) : FNull(false), FData(std::move(Value)) {}
  explicit TJSONValue(TCreateNull) : FNull(true), FData() {}
  bool IsNull() const override { return FNull; }
  // The held datum.
  virtual const T& Value() const { return FData; }
  // Replaces the held datum; the null flag stays as it is.
  virtual void SetValue(T Value) { FData = std::move(Value); }
  // Makes the value null; nothing clears the flag again.
  void SetNull() { FNull = true; }

 protected:
  bool FNull;
  T FData;
};

// JSON null.
class TJSONNull : public TJSONValue<bool> {
 public:
  TJSONNull() : TJSONValue<bool>(true) {}
  TDataType DataType() const override { return dtNull; }
  bool IsNull() const override { return true; }
  void AsJSONString(TJSONWriter& Str) const override;
};

// true or false.
class TJSONBoolean : public TJSONValue<bool> {
 public:
  using TJSONValue<bool>::TJSONValue;
  TDataType DataType() const override { return dtBoolean; }
  void AsJSONString(TJSONWriter& Str) const override;
};

// A string, printed quoted and escaped.
class TJSONString : public TJSONValue<std::u16string> {
 public:
  using TJSONValue<std::u16string>::TJSONValue;
  TDataType DataType() const override { return dtString; }
  void AsJSONString(TJSONWriter& Str) const override;
};

// Text printed as it stands: no quotes, no escaping.
class TJSONRaw : public TJSONString {
 public:
  using TJSONString::TJSONString;
  void AsJSONString(TJSONWriter& Str) const override;
};

// A 64-bit signed integer.
class TJSONInteger : public TJSONValue<int64_t> {
 public:
  using TJSONValue<int64_t>::TJSONValue;
  TDataType DataType() const override { return dtInteger; }
  void AsJSONString(TJSONWriter& Str) const override;
};

// A double.
class TJSONFloat : public TJSONValue<double> {
 public:
  using TJSONValue<double>::TJSONValue;
  TDataType DataType() const override { return dtFloat; }
  void AsJSONString(TJSONWriter& Str) const override;
};

// Common layer of the three date kinds: the value and the format it prints with.
template <class T>
class TJSONBaseDate : public TJSONValue<T> {
 public:
  TJSONBaseDate(T Value, std::u16string Format)
      : TJSONValue<T>(Value), FFormat(std::move(Format)) {}
  TJSONBaseDate(TCreateNull, std::u16string Format)
      : TJSONValue<T>(CreateNull), FFormat(std::move(Format)) {}
  // The value formatted with its format text, no zone conversion.
  std::u16string GetAsString() const;
  void AsJSONString(TJSONWriter& Str) const override;
  // The format text the value prints with.
  const std::u16string& Format() const { return FFormat; }

 protected:
  std::u16string FFormat;
};

// A date with a time of day.
class TJSONDateTime : public TJSONBaseDate<TDateTime> {
 public:
  using TJSONBaseDate<TDateTime>::TJSONBaseDate;
  TDataType DataType() const override { return dtDateTime; }
};

// A calendar date.
class TJSONDate : public TJSONBaseDate<TDate> {
 public:
  using TJSONBaseDate<TDate>::TJSONBaseDate;
  TDataType DataType() const override { return dtDate; }
};

// A time of day.
class TJSONTime : public TJSONBaseDate<TTime> {
 public:
  using TJSONBaseDate<TTime>::TJSONBaseDate;
  TDataType DataType() const override { return dtTime; }
};

using IJSONNull = TIntf<TJSONNull>;
using IJSONBoolean = TIntf<TJSONBoolean>;
using IJSONString = TIntf<TJSONString>;
using IJSONRaw = TIntf<TJSONRaw>;
using IJSONInteger = TIntf<TJSONInteger>;
using IJSONFloat = TIntf<TJSONFloat>;
using IJSONDateTime = TIntf<TJSONDateTime>;
using IJSONDate = TIntf<TJSONDate>;
using IJSONTime = TIntf<TJSONTime>;

// An object member: a name and a counted reference to its value.
class TJSONPair : public TInterfacedObject {
 public:
  TJSONPair(std::u16string aName, IJSONAncestor aValue);
  const std::u16string& Name() const { return FName; }
  // Renames the member; the object holding it is not told.
  void SetName(std::u16string aName);
  const IJSONAncestor& JSONValue() const { return FValue; }
  void SetJSONValue(IJSONAncestor aValue) { FValue = std::move(aValue); }

 private:
  std::u16string FName;
  IJSONAncestor FValue;
};

// Walks a container's live list; starts before the first item.
template <class T>
struct TJSONEnumerator {
  int32_t Index = -1;
  const std::vector<T>* List = nullptr;
  // Steps to the next item; false at the end.
  bool MoveNext() {
    if (Index < static_cast<int32_t>(List->size()) - 1) {
      ++Index;
      return true;
    }
    return false;
  }
  // The item at Index; EArgumentOutOfRangeException outside the list.
  const T& GetCurrent() const {
    if (Index < 0 || Index >= static_cast<int32_t>(List->size())) throw EArgumentOutOfRangeException();
    return (*List)[Index];
  }
};

// Orders two items: negative when Left comes first, zero when equal, positive otherwise.
template <class T>
using TJSONComparison = std::function<int32_t(const T& Left, const T& Right)>;

namespace detail {
class TNameIndex;
class TTreePrinter;
}

// A JSON object: members in order, names compared with ASCII letters folded. Any number of threads
// may read one object at once, lookups by name included; changing it takes one thread alone.
class TJSONObject : public TJSONValue<IJSONPair> {
 public:
  TJSONObject();
  ~TJSONObject() override;
  TDataType DataType() const override { return dtObject; }
  void AsJSONString(TJSONWriter& Str) const override;

  int32_t Count() const { return static_cast<int32_t>(FPairList.size()); }
  // The first member whose name equals Name (ASCII letters folded), or nothing.
  IJSONPair Get(const std::u16string& Name) const;
  // The member at Index; nothing past the end, EArgumentOutOfRangeException below zero.
  IJSONPair Get(int32_t Index) const;
  // Adds P; a member of an equal name is removed first, so P ends up last.
  void AddPair(const IJSONPair& P);
  void AddPair(const std::u16string& Name, const IJSONAncestor& Value);
  // As AddPair, but only a member whose name is exactly equal is replaced (the reader's form).
  void AddPairExact(const IJSONPair& P);
  void Remove(const IJSONPair& P);
  void Remove(const std::u16string& Name);
  void Remove(int32_t Index);
  TJSONEnumerator<IJSONPair> GetEnumerator() const { return {-1, &FPairList}; }
  void Sort(const TJSONComparison<IJSONPair>& Comparison);
  // The members in order (read-only view for printing and walking).
  const std::vector<IJSONPair>& Pairs() const { return FPairList; }

  // Reads JSON text into a new tree; nothing when the text holds no value.
  static IJSONAncestor ParseJSONValue(const std::u16string& Str, bool CheckDate);

 private:
  // The name index, once the object is big enough to need one, built or replaced first when it
  // is missing or out of date; nothing when a scan is to be made instead. Safe while other
  // threads read.
  detail::TNameIndex* ReadableIndex() const;
  // Before a change: frees replaced indexes and brings the index up to date in place.
  void PrepareChange();
  // The first member whose name matches under Folded (ASCII letters folded) or exact comparison.
  TJSONPair* FindMember(const std::u16string& Name, bool Folded) const;
  // Deletes the first list entry that is Pair itself, if any.
  void DeleteFirst(const TJSONPair* Pair);
  // Deletes the entry at Position, the Occurrence-th entry (in list order) holding its pair.
  void DeleteAt(size_t Position, size_t Occurrence);
  // Appends P to the list.
  void Append(const IJSONPair& P);

  friend class TJSONBuilder;  // fills a new object directly

  std::vector<IJSONPair> FPairList;
  // Built once the object grows past a handful of members; lookups build it lazily, and
  // concurrent lookups publish it once.
  mutable std::atomic<detail::TNameIndex*> FIndex{nullptr};
};

// A JSON array: elements in order.
class TJSONArray : public TJSONValue<IJSONAncestor> {
 public:
  TJSONArray();
  ~TJSONArray() override;
  TDataType DataType() const override { return dtArray; }
  void AsJSONString(TJSONWriter& Str) const override;

  // Appends Val (no copy).
  void Add(const IJSONAncestor& Val);
  // Removes the first element that is Val itself.
  void Remove(const IJSONAncestor& Val);
  // Removes the element at Index; EArgumentOutOfRangeException outside the list.
  void Remove(int32_t Index);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // The element at I; nothing past the end, EArgumentOutOfRangeException below zero.
  IJSONAncestor Get(int32_t I) const;
  // Replaces the element at Int; the array never grows.
  void SetIndex(int32_t Int, const IJSONAncestor& Value);
  TJSONEnumerator<IJSONAncestor> GetEnumerator() const { return {-1, &FList}; }
  void Sort(const TJSONComparison<IJSONAncestor>& Comparison);
  // The elements in order (read-only view for printing and walking).
  const std::vector<IJSONAncestor>& Items() const { return FList; }

 private:
  friend class TJSONBuilder;  // fills a new array directly

  std::vector<IJSONAncestor> FList;
};

// True when two member names are equal with ASCII letters a-z folded to A-Z.
bool SameMemberName(const std::u16string& A, const std::u16string& B) noexcept;

// ---------------------------------------------------------------------------------------------
// Printing.

// Supplies a reader's text piece by piece, for texts too large to hold whole.
class TJSONTextSource {
 public:
  virtual ~TJSONTextSource() = default;
  // The next piece of the text, with a NUL code unit stored right after its end; empty once the
  // text has ended. A piece stays valid until the next call.
  virtual std::u16string_view NextPiece() = 0;
  // Starts the text again from its beginning, for a second reading; false when it cannot.
  virtual bool Rewind() { return false; }
};

// The value the reader makes of a string value S: a date, time or date-time value when CheckDate
// is set and the date check recognises S (5 to 25 units long), a TJSONString otherwise.
IJSONAncestor StringOrDate(std::u16string S, bool CheckDate);

// The members of a text that a later member of the same name in the same object replaces, by
// number: members are numbered by their names, from 0, in reading order.
using TReplacedMembers = std::vector<uint64_t>;

// Reads the first value of Text as ParseJSON does, raising what it raises, but builds nothing:
// true when the text begins with a value. Replaced gets the members that are replaced.
bool CheckJSON(const std::u16string& Text, TReplacedMembers& Replaced);
// As above, the text coming from Source, which is read only as far as the value reaches.
bool CheckJSON(TJSONTextSource& Source, TReplacedMembers& Replaced);
// A check of UTF-8 bytes, fed block by block, for texts of the plain form most inputs have: an
// object or array of double-quoted strings (names without escapes), numbers in JSON's form,
// true, false and null, blanks between them, and valid UTF-8 throughout. For such a text it gives
// what CheckJSON gives for the decoded text, many times faster, since it neither decodes nor
// tokenizes; for any other (an error, a lenient form, a number that might not convert) it is
// unsure, and the text must go through CheckJSON.
class TQuickCheck {
 public:
  TQuickCheck();
  ~TQuickCheck();
  TQuickCheck(const TQuickCheck&) = delete;
  TQuickCheck& operator=(const TQuickCheck&) = delete;
  // Takes the next block of bytes; false once the check is unsure.
  bool Feed(std::string_view Bytes);
  // The bytes have ended: true when the check is sure that CheckJSON finds a value, Replaced then
  // holding the members CheckJSON gives.
  bool Finish(TReplacedMembers& Replaced);

 private:
  struct TState;
  std::unique_ptr<TState> F;
};
// Prints the first value of a text that CheckJSON accepted into Str while reading it again, each
// value as soon as it is read, leaving out the Replaced members as CheckJSON gave them: the text
// that printing the tree ParseJSON builds would give, without building it.
void PrintCheckedJSON(const std::u16string& Text, bool CheckDate, const TReplacedMembers& Replaced,
                      TJSONWriter& Str);
void PrintCheckedJSON(TJSONTextSource& Source, bool CheckDate, const TReplacedMembers& Replaced, TJSONWriter& Str);

// Receives printed text in pieces when a writer streams instead of accumulating.
using TJSONSink = std::function<void(const char16_t* Data, size_t Length)>;

// Accumulates the JSON text of a tree, indented or compact.
class TJSONWriter {
 public:
  TJSONWriter(bool useIdent, bool useUniversalTime);
  // A streaming writer: text goes to Sink in chunks of about ChunkSize code units; call Flush at the end.
  TJSONWriter(bool useIdent, bool useUniversalTime, TJSONSink Sink, size_t ChunkSize = 1 << 16);

  TJSONWriter& Inc();
  TJSONWriter& Dec();
  // Indentation (indented mode), Value, then CR LF when CRLF is set (indented mode only).
  TJSONWriter& Append(std::u16string_view Value, bool CRLF = false);
  TJSONWriter& Append(int64_t Value, bool CRLF = false);
  // Value, then CR LF when CRLF is set; never indents.
  TJSONWriter& AppendVal(std::u16string_view Value, bool CRLF = false);
  TJSONWriter& AppendVal(int64_t Value, bool CRLF = false);
  // Appends a quotation mark, EscapeString of Value, a quotation mark, without a temporary.
  TJSONWriter& AppendQuoted(std::u16string_view Value);
  // The whole text printed so far (not for a streaming writer).
  std::u16string ToString() const { return FData.substr(0, FLength); }
  // Moves the text printed so far out without copying it; the writer's buffer is left empty.
  std::u16string TakeString() noexcept {
    FData.resize(FLength);
    std::u16string Text = std::move(FData);
    FData.clear();
    FLength = 0;
    return Text;
  }
  // Hands what is buffered to the sink (streaming writers).
  void Flush();

  bool Ident() const { return FIdent; }
  bool UniversalTime() const { return FUniversalTime; }
  int32_t IdentOffset() const { return FIdentOffset; }
  // With Keep set, the units that strings and names would print as backslash-u escapes (U+007F
  // and above, and the control characters without a short form) are printed as themselves: the
  // text that decoding those escapes (DecodeUnicodeEscapes) would give, made in one pass.
  void KeepUnicode(bool Keep) { FKeepUnicode = Keep; }

 private:
  // Writes a member's name, separator and indentation with one reservation.
  friend class detail::TTreePrinter;
  // Where Count more units can be written; the text so far stays in place or moves along.
  char16_t* Room(size_t Count) {
    if (FData.size() - FLength < Count) Grow(Count);
    return FData.data() + FLength;
  }
  void Grow(size_t Count);
  // Appends Value without indentation.
  void Put(std::u16string_view Value);
  void MaybeFlush() {
    if (FSink && FLength >= FChunkSize) Flush();
  }
  std::u16string FData;  // storage: the text is its first FLength units, the rest is room
  size_t FLength = 0;
  bool FIdent;
  int32_t FIdentOffset = 0;
  bool FUniversalTime;
  bool FKeepUnicode = false;
  TJSONSink FSink;
  size_t FChunkSize = 0;
};

// The body of a JSON string literal for Value.
std::u16string EscapeString(std::u16string_view Value);
// Value with only its control characters escaped.
std::u16string EscapeControlChars(std::u16string_view Value);
// The float text: 15 significant digits, "." separator, INF/-INF/NAN.
std::u16string FloatToJSON(double Value);

// ---------------------------------------------------------------------------------------------
// Dates.

// Tests a text for a date; on true sets the value and its kind.
using TJSONDateTimeCheckCallBack =
    std::function<bool(const std::u16string& Data, double& AValue, TDataType& Typ)>;

// The registry of date checks offered every short string while reading.
class TJSONDateManager {
 public:
  TJSONDateManager() = delete;
  // Calls the callbacks in order; true at the first that recognises Data.
  static bool Check(const std::u16string& Data, double& AValue, TDataType& Typ);
  // The callback list (holds the ISO-8601 check from start-up on).
  static std::vector<TJSONDateTimeCheckCallBack>& CallBacks();
};

// Format texts the reader gives the three date kinds.
inline constexpr char16_t DateTimeFormat[] = u"yyyy-mm-dd\"T\"hh\":\"mm\":\"ss.zzz";
inline constexpr char16_t DateFormat[] = u"yyyy-mm-dd";
inline constexpr char16_t TimeFormat[] = u"hh\":\"mm\":\"ss.zzz";

}  // namespace brakolin

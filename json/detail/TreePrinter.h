// The printer that objects and arrays share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brakolin {
class TJSONAncestor;
class TJSONArray;
class TJSONObject;
class TJSONWriter;
}  // namespace brakolin

namespace brakolin::detail {

// Prints the object or array Root and everything below it into Str, with an explicit stack
// instead of recursion over the nesting depth. Root itself is walked whatever its class: this is
// the printing of the two container classes, which subclasses inherit.
void PrintContainer(const TJSONObject& Root, TJSONWriter& Str);
void PrintContainer(const TJSONArray& Root, TJSONWriter& Str);

// Prints trees into one writer. Besides whole trees it prints containers piece by piece (the
// opener, each member's name or the separator before an element, the closer), so that a reader
// can print values as it reads them and the text comes out exactly as printing the finished tree
// would give it.
class TTreePrinter {
 public:
  explicit TTreePrinter(TJSONWriter& Str) : FStr(Str) {}

  // The writer printed into.
  TJSONWriter& Writer() noexcept { return FStr; }
  // Prints Node and everything below it; a missing node prints as null.
  void Print(const TJSONAncestor* Node);
  // Prints an object or array and everything below it, walking it whatever its class.
  void PrintObject(const TJSONObject& Obj);
  void PrintArray(const TJSONArray& Arr);
  // The opener of an array that is not null, as printing the array would start it.
  void OpenArray();
  // What stands between two elements of an array.
  void Separator();
  // The closer of an array opened with OpenArray.
  void CloseArray();
  // The opener of an object that is not null.
  void OpenObject();
  // What comes before a member's value: the separator after the member before it (unless this is
  // the first), the quoted name and the colon, and, for an object or array value, the line break.
  void MemberName(std::u16string_view Name, bool First, bool ContainerValue);
  // The closer of an object opened with OpenObject.
  void CloseObject();

 private:
  // One open container: which one, and the index of the next member or element to print.
  struct TFrame {
    const TJSONObject* Object;  // set for an object
    const TJSONArray* Array;    // set for an array
    size_t Next;
  };

  void Visit(const TJSONAncestor* Node);
  // Opens a container for walking, or prints null for one whose null flag is set.
  void Open(const TJSONObject& Obj);
  void Open(const TJSONArray& Arr);
  void Step();
  // Steps until every open container is closed.
  void Finish();

  TJSONWriter& FStr;
  std::vector<TFrame> FStack;
};

}  // namespace brakolin::detail

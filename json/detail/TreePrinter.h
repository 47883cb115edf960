// The printer that objects and arrays share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brakolin {
class TJSONAncestor;
class TJSONArray;
class TJSONObject;
class TJSONWriter;
}  // namespace brakolin

namespace brakolin::detail {

// Prints the object or array Root and everything below it into Str, with an explicit stack
// instead of recursion over the nesting depth.
void PrintContainer(const TJSONAncestor& Root, TJSONWriter& Str);

// Prints trees into one writer. Besides whole trees it prints an array piece by piece (its
// opener, each element, its closer), so that a reader can print elements as it reads them and
// the text comes out exactly as printing the finished array would give it.
class TTreePrinter {
 public:
  explicit TTreePrinter(TJSONWriter& Str) : FStr(Str) {}

  // Prints Node and everything below it; a missing node prints as null.
  void Print(const TJSONAncestor* Node);
  // The opener of an array that is not null, as printing the array would start it.
  void OpenArray();
  // What stands between two elements of an array.
  void Separator();
  // The closer of an array opened with OpenArray.
  void CloseArray();

 private:
  // One open container: which one, and the index of the next member or element to print.
  struct TFrame {
    const TJSONObject* Object;  // set for an object
    const TJSONArray* Array;    // set for an array
    size_t Next;
  };

  void Visit(const TJSONAncestor* Node);
  void Step();

  TJSONWriter& FStr;
  std::vector<TFrame> FStack;
};

}  // namespace brakolin::detail

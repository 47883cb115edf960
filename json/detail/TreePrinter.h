// The printer that objects and arrays share.
#pragma once

namespace brakolin {
class TJSONAncestor;
class TJSONWriter;
}  // namespace brakolin

namespace brakolin::detail {

// Prints the object or array Root and everything below it into Str, with an explicit stack
// instead of recursion over the nesting depth.
void PrintContainer(const TJSONAncestor& Root, TJSONWriter& Str);

}  // namespace brakolin::detail

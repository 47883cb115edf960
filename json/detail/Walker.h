// Reading without a tree: one reading checks a text, another prints it while reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../JSONCore.h"
#include "LargeBlocks.h"
#include "Lexer.h"
#include "MemberNames.h"

namespace brakolin::detail {

class TTreePrinter;

// Reads the first value of a text as TJSONBuilder does, pulling the same tokens in the same order
// and raising the same errors, but keeps no values. Checking, it notes the members that a later
// member of the same name replaces, numbering the members by their names in reading order.
// Printing a text that checked, it prints each value as it is read and leaves those members out:
// the text that printing the finished tree would give, without the tree.
class TJSONWalker {
 public:
  // Text must stay alive and unchanged until the reading ends.
  explicit TJSONWalker(const std::u16string& Text);
  explicit TJSONWalker(TJSONTextSource& Source);

  // True when the text begins with a value; Replaced gets the numbers of the replaced members,
  // ascending.
  bool Check(TReplacedMembers& Replaced);
  // Prints the first value into Printer's writer; Replaced is what Check gave for the same text.
  void Print(const TReplacedMembers& Replaced, bool CheckDates, TTreePrinter& Printer);

 private:
  // An open container.
  struct TFrame {
    bool Object = false;
    bool Quiet = false;       // printing: nothing of it is printed (it lies in a replaced member)
    bool Skip = false;        // printing: the member being read is replaced
    uint64_t Count = 0;       // printing: members or elements printed so far
    uint64_t Member = 0;      // the number of the member being read
    std::u16string Name;      // its name
    uint32_t NameHash = 0;    // checking: its name's hash, once Names is active
    bool Pending = false;     // checking: the member read has a value but is not noted yet
    size_t First = 0;         // checking: where its names begin in FNames
    size_t ArenaFirst = 0;    // checking: where their text begins in FArena
    TMemberNames Names;       // checking: its names by hash, once it has many members
  };
  // Checking: a member name met in an open object, and the number of its last member. The names
  // stand one after another in FArena, a byte a unit when every unit is below U+0100, else two, so
  // that an object of a million members takes little beside the input; a name ends where the
  // next begins.
  struct TName {
    uint64_t At;  // where its text begins in FArena; WideName set for two bytes a unit
    uint64_t Member;
  };
  static constexpr uint64_t WideName = uint64_t{1} << 63;

  bool Walk();
  // Takes a member name and its colon, when one is pending; true: the member's value is due.
  bool ReadMemberName(TFrame& F);
  // A value starts in the innermost container (or at the root); true when it is to be printed.
  bool ValueStarts(bool Container);
  // Checking: the member being read in F has a value, so it replaces an earlier one of its name.
  void NoteMember(TFrame& F);
  // Checking: notes F's last member once its value has been read, when it had one. Noting it only
  // then gives the name table's slot, fetched when the name was read, the value's time to come.
  void NotePending(TFrame& F) {
    if (F.Pending) {
      F.Pending = false;
      NoteMember(F);
    }
  }
  // Checking: the stored bytes of the name of FNames[Index] (two a unit when it is wide).
  std::string_view NameBytes(size_t Index) const noexcept;
  // Checking: whether the name of FNames[Index] is Name.
  bool SameName(size_t Index, std::u16string_view Name) const noexcept;
  // Checking: ExactNameHash of the name of FNames[Index].
  uint32_t NameHash(size_t Index) const noexcept;
  void Open(bool Object);
  void Close();
  void PrintScalar(TLexemType Kind);

  TLexGenerator LGen;
  std::vector<TFrame> FStack;  // open containers, innermost last
  uint64_t FMembers = 0;       // member names read so far
  // Checking:
  TReplacedMembers* FReplaced = nullptr;
  // The names of the open objects, outermost first, and their text; an object of a million members
  // fills them at once, so they take huge pages.
  std::vector<TName, TLargeAllocator<TName>> FNames;
  std::basic_string<char, std::char_traits<char>, TLargeAllocator<char>> FArena;
  // Printing:
  TTreePrinter* FPrinter = nullptr;
  const TReplacedMembers* FSkip = nullptr;
  size_t FNextSkip = 0;        // the next entry of FSkip to come
  bool FCheckDates = false;
};

}  // namespace brakolin::detail

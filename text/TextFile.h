// Reading a text file as the formatter reads its input: UTF-8, a leading byte-order mark
// dropped, every line break made CR LF; and the messages that say why a file could not be read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brakolin {

// A file's text, or the message saying why it could not be had.
struct TTextFile {
  bool Ok = false;
  std::u16string Text;  // the decoded text, line breaks CR LF
  std::string Message;  // what went wrong
};

// Bytes of memory a file's byte may take on its way into an editor: the bytes, their decoded
// text, and the copies of that text the editor makes for its undo step and its store.
constexpr unsigned TextFileMemoryPerByte = 10;

// Reads Path ("" or "-" for standard input) whole. A path that is not a regular file (a device,
// a FIFO, a directory) or is larger than a TextFileMemoryPerByte-th of the memory the program may
// have is refused before anything is read.
TTextFile ReadTextFile(const std::string& Path);

// True when Path names standard input: "" or "-".
bool IsStandardInput(const std::string& Path);
// How messages name Path: "standard input", or the path in single quotes.
std::string InputName(const std::string& Path);
// The messages for a file that cannot be opened or read (Error an errno value), and for one
// that is not UTF-8 (Offset the first bad byte's offset from the file's start).
std::string CannotOpenMessage(const std::string& Path, int Error);
std::string CannotReadMessage(const std::string& Path, int Error);
std::string InvalidUtf8Message(const std::string& Path, size_t Offset);

// Drops a leading UTF-8 byte-order mark from Bytes; returns the number of bytes dropped.
size_t DropByteOrderMark(std::string_view& Bytes);

}  // namespace brakolin

// Reading the command's input as UTF-16 text.
#pragma once

#include <string>

namespace brakolin::cli {

// The input text, or the message saying why it could not be had.
struct TInput {
  bool Ok = false;
  std::u16string Text;   // the decoded text, without a leading byte-order mark
  std::string Message;   // what went wrong, for standard error
};

// Reads Path ("" or "-" for standard input) as UTF-8.
TInput ReadInput(const std::string& Path);

}  // namespace brakolin::cli

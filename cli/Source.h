// Reading the command's input piece by piece as UTF-16 text with CR LF line breaks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/JSONCore.h"
#include "text/Text.h"

namespace brakolin::cli {

// A file or standard input read in pieces, decoded from UTF-8 (after an optional byte-order mark)
// with every line break made CR LF, as ReadTextFile would give the whole.
// Only a regular file or a stream (a pipe, a FIFO, a terminal, a socket) is read: a folder or a
// device is refused when it is opened, since a device such as /dev/zero never ends.
// Pieces stop at the first invalid sequence or read error; Drain then reads the rest, so that the
// verdict on the input is the one a reading of the whole would give. It can be read a second time
// (Rewind): a regular file is read again, anything else (a pipe, a terminal) keeps the bytes it
// reads for that. A file read again is held to the bytes of its first reading, block by block
// before any of a block's text is handed on: one that changed meanwhile stops there (Changed).
class TInputSource : public TJSONTextSource {
 public:
  // Opens Path ("" or "-" for standard input); Opened tells whether that worked, and Message why
  // not (a folder or a device is refused).
  explicit TInputSource(const std::string& Path);
  ~TInputSource() override;
  TInputSource(const TInputSource&) = delete;
  TInputSource& operator=(const TInputSource&) = delete;

  // True when the input is open for reading.
  bool Opened() const noexcept { return FFile != nullptr; }
  // The open file; nullptr when it is not open.
  std::FILE* File() const noexcept { return FFile; }
  // Closes the input; it is read no more.
  void Close() noexcept;
  std::u16string_view NextPiece() override;
  // Starts again from the first byte; the input is then read, decoded and drained anew.
  bool Rewind() override;
  // Reads every byte, checking them with a TQuickCheck: true when it is sure, Replaced then
  // holding the members that the reader's check gives. False when it is not sure or a read
  // failed; Rewind then lets the reader check the input (Drain tells of a read error).
  bool QuickCheck(TReplacedMembers& Replaced);
  // Reads and checks whatever the reader left; false when the input could not be read whole or
  // was not valid UTF-8, Message saying which (the read error first). Without Keep the input
  // will not be read again: a stream's bytes are then let go, and the rest only checked.
  bool Drain(bool Keep = true);
  // True when the input could not be read (as opposed to not being UTF-8).
  bool ReadFailed() const noexcept { return FReadFailed; }
  // Makes a second reading of a regular file keep its last blocks a while for Peek.
  void HoldRecentBlocks();
  // Up to Size bytes of the input from Offset on (counted from where the input started, a
  // byte-order mark included); fewer at the end, none past it. A stream's come from the bytes it
  // kept, a regular file's from the last blocks read when they are held, or else are read into
  // Scratch (room for Size bytes). Valid until the input is read on. Raises std::runtime_error
  // when the input cannot be read.
  std::string_view Peek(uint64_t Offset, size_t Size, char* Scratch);
  // Why the input could not be opened, read or decoded, or that it changed.
  const std::string& Message() const noexcept { return FMessage; }
  // True when a later reading met other bytes than the first one, or could not read them: its
  // text then stopped short of them, and what was read of it cannot stand for the input.
  bool Changed() const noexcept { return FChanged; }
  // True for a file, which is read again from the disk; a stream's bytes are kept instead.
  bool Rereadable() const noexcept { return FStart >= 0; }
  // The bytes the first reading met.
  uint64_t Size() const noexcept { return FSize; }

 private:
  // Reads the next block of bytes into FBlock; false at the end or on a read error.
  bool ReadBlock();
  // Decodes FBlock into FText; false at an invalid sequence.
  bool DecodeBlock();

  std::FILE* FFile = nullptr;
  bool FOwnsFile = false;
  std::string FPath;       // the input as named on the command line
  std::string FMessage;
  bool FReadFailed = false;
  bool FBadUtf8 = false;
  bool FEnded = false;     // every byte has been read
  bool FFirst = true;      // the next block is the first: it may start with a byte-order mark
  uint64_t FSize = 0;      // bytes of the first reading
  size_t FSkipped = 0;     // bytes of the byte-order mark
  TUtf8Decoder FDecoder{true};
  std::unique_ptr<char[]> FBlock;  // bytes as read; left uninitialised, so only what is read is touched
  const char* FBytes = nullptr;    // the current block's bytes: FBlock's or a kept block's
  size_t FBlockSize = 0;
  // Where the input started in a file that can be read again; -1 when it cannot.
  long long FStart = -1;
  // Such a file's blocks as its first reading found them (a sum of each), and on a later reading
  // the next one to come.
  std::vector<uint64_t> FSums;
  size_t FNextSum = 0;
  bool FReadAgain = false;
  bool FChanged = false;
  // The blocks of an input that cannot be read again, kept as read; and, once rewound, the next
  // one to hand out again.
  std::vector<std::pair<std::unique_ptr<char[]>, size_t>> FKept;
  size_t FReplay = SIZE_MAX;
  bool FKeep = true;  // a stream's blocks are kept for a second reading
  // The last blocks of a second reading, each in the slot of its number modulo their count, and
  // the number of the block each slot holds once its sum held (SIZE_MAX for none).
  std::unique_ptr<char[]> FRecent;
  std::vector<size_t> FRecentIndex;
  // The piece handed on: a block's text, line breaks made CR LF, then a NUL. Left uninitialised,
  // so that only what is written is touched.
  std::unique_ptr<char16_t[]> FText;
  size_t FTextSize = 0;
};

}  // namespace brakolin::cli

// Reading the command's input piece by piece as UTF-16 text with CR LF line breaks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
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
// The reading this one follows was abandoned: its result is not wanted.
struct EReadingAbandoned {};

class TInputSource : public TJSONTextSource {
 public:
  // Opens Path ("" or "-" for standard input); Opened tells whether that worked, and Message why
  // not (a folder or a device is refused).
  explicit TInputSource(const std::string& Path);
  // A second reading of First (a regular file), made while First's first reading is still going
  // on, on another thread: each block is held to the bytes First's first reading found, waiting for
  // them where it is ahead. First reads at explicit offsets from then on, and must outlive it.
  explicit TInputSource(TInputSource& First);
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
  // Starts a regular file's first reading again from the first byte, as if it had not begun (its
  // check ran out of memory); the readings that followed it must be gone. False when it cannot.
  bool Restart();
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
  // The size of a regular file when it was opened.
  uint64_t SizeWhenOpened() const noexcept { return FSizeWhenOpened; }
  // Ends the readings that follow this one: their next block raises EReadingAbandoned.
  void AbandonFollowers();

 private:
  // Reads the next block of bytes into FBlock; false at the end or on a read error.
  bool ReadBlock();
  // Decodes FBlock into FText; false at an invalid sequence.
  bool DecodeBlock();
  // Sets the decoding back to the first byte, for a reading that starts again.
  void DecodeAgain();
  // Reads up to Size bytes at Offset from where the input starts, without moving where the stream
  // reads next; fewer only at the end or on an error (Failed, errno then set).
  size_t ReadAtOffset(char* Into, size_t Size, uint64_t Offset, bool& Failed);
  // The sum of block Index of the first reading, waiting for it while that reading is on its way:
  // false when the first reading ended before it.
  bool FirstSum(size_t Index, uint64_t& Sum);
  // Publishes a block's sum, or the end of the first reading, to the readings that follow it.
  void Publish(uint64_t Sum);
  void PublishEnd();

  // What a first reading shares with the readings that follow it on other threads: its sums as
  // they come, and whether it ended or they were abandoned.
  struct TFollowed {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<uint64_t> Sums;
    bool Ended = false;
    bool Abandoned = false;
  };

  std::FILE* FFile = nullptr;
  bool FOwnsFile = false;
  std::string FPath;       // the input as named on the command line
  std::string FMessage;
  bool FReadFailed = false;
  bool FBadUtf8 = false;
  bool FEnded = false;     // every byte has been read
  bool FFirst = true;      // the next block is the first: it may start with a byte-order mark
  uint64_t FSize = 0;      // bytes of the first reading
  uint64_t FSizeWhenOpened = 0;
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
  // Set on a first reading that others follow; on a follower, the reading it follows.
  std::unique_ptr<TFollowed> FFollowed;
  TInputSource* FLeader = nullptr;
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

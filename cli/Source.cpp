// Reading the command's input piece by piece as UTF-16 text with CR LF line breaks.
#include "cli/Source.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/Platform.h"
#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

// Small enough that a block and its text stay in the cache while the reader goes over them, and
// that a small input touches little memory.
constexpr size_t kBlock = 64 << 10;
// Blocks of a second reading that Peek finds without reading them again: more than the output that
// is held back before it is compared (a megabyte), so that a formatted file's bytes are still there.
constexpr size_t kRecentBlocks = 48;

// A 64-bit sum of N bytes that any change of them is all but sure to alter: four lanes, each
// folding a word in by steps that lose nothing of its state (xor, multiply by an odd number,
// rotate), so one changed word always changes its lane, and every lane counts in the end.
uint64_t BlockSum(const char* P, size_t N) noexcept {
  constexpr uint64_t Odd = 0x9E3779B97F4A7C15u;
  const auto Word = [](const char* At) {
    uint64_t W;
    std::memcpy(&W, At, sizeof W);
    return W;
  };
  const auto Fold = [](uint64_t Lane, uint64_t W) { return std::rotl((Lane ^ W) * Odd, 31); };
  uint64_t A = N, B = 0x243F6A8885A308D3u, C = 0x13198A2E03707344u, D = 0xA4093822299F31D0u;
  for (; N >= 32; P += 32, N -= 32) {
    A = Fold(A, Word(P));
    B = Fold(B, Word(P + 8));
    C = Fold(C, Word(P + 16));
    D = Fold(D, Word(P + 24));
  }
  for (; N >= 8; P += 8, N -= 8) A = Fold(A, Word(P));
  if (N > 0) {
    uint64_t Last = 0;
    std::memcpy(&Last, P, N);
    B = Fold(B, Last);
  }
  return Fold(Fold(Fold(A, B), C), D);
}

}  // namespace

TInputSource::TInputSource(const std::string& Path) {
  const bool FromStdin = IsStandardInput(Path);
  FPath = Path;
  errno = 0;
  FFile = FromStdin ? stdin : platform::OpenFile(Path, "rb");
  FOwnsFile = FFile && !FromStdin;
  if (!FFile) {
    FMessage = CannotOpenMessage(Path, errno);
    return;
  }
  platform::TFileState State;
  if (!platform::StateOf(FFile, State)) {
    FMessage = CannotReadMessage(Path, errno);
  } else if (State.Kind == platform::fkFolder) {
    FMessage = CannotReadMessage(Path, EISDIR);
  } else if (State.Kind == platform::fkDevice) {
    // A terminal is typed into and ends; other devices may never end (/dev/zero, a disk).
    FMessage = "cannot read " + InputName(Path) + ": it is a device, not a file";
  } else {
    if (State.Kind == platform::fkRegular) {
      FStart = ftello(FFile);
      FSizeWhenOpened = State.Size;
    }
    return;
  }
  if (FOwnsFile) std::fclose(FFile);
  FFile = nullptr;
  FOwnsFile = false;
}

TInputSource::TInputSource(TInputSource& First)
    : FFile(First.FFile), FPath(First.FPath), FStart(First.FStart), FReadAgain(true), FLeader(&First) {
  if (!First.FFollowed) First.FFollowed = std::make_unique<TFollowed>();
}

TInputSource::~TInputSource() { Close(); }

void TInputSource::AbandonFollowers() {
  if (!FFollowed) return;
  std::lock_guard Lock(FFollowed->Lock);
  FFollowed->Abandoned = true;
  FFollowed->Changed.notify_all();
}

size_t TInputSource::ReadAtOffset(char* Into, size_t Size, uint64_t Offset, bool& Failed) {
  size_t Got = 0;
  Failed = false;
  while (Got < Size) {
    const int64_t N = platform::ReadAt(FFile, Into + Got, Size - Got, FStart + Offset + Got);
    if (N <= 0) {
      Failed = N < 0;
      break;
    }
    Got += static_cast<size_t>(N);
  }
  return Got;
}

bool TInputSource::FirstSum(size_t Index, uint64_t& Sum) {
  if (!FLeader) {
    if (Index >= FSums.size()) return false;
    Sum = FSums[Index];
    return true;
  }
  TFollowed& Followed = *FLeader->FFollowed;
  std::unique_lock Lock(Followed.Lock);
  Followed.Changed.wait(Lock, [&] { return Followed.Abandoned || Followed.Ended || Index < FLeader->FSums.size(); });
  if (Followed.Abandoned) throw EReadingAbandoned{};
  if (Index >= FLeader->FSums.size()) return false;
  Sum = FLeader->FSums[Index];
  return true;
}

void TInputSource::Publish(uint64_t Sum) {
  if (!FFollowed) {
    FSums.push_back(Sum);
    return;
  }
  std::lock_guard Lock(FFollowed->Lock);
  FSums.push_back(Sum);
  FFollowed->Changed.notify_all();
}

void TInputSource::PublishEnd() {
  if (!FFollowed) return;
  std::lock_guard Lock(FFollowed->Lock);
  FFollowed->Ended = true;
  FFollowed->Changed.notify_all();
}

void TInputSource::Close() noexcept {
  if (FOwnsFile && FFile) std::fclose(FFile);
  FFile = nullptr;
  FOwnsFile = false;
}

bool TInputSource::ReadBlock() {
  if (FEnded || FReadFailed || !FFile) return false;
  if (FReplay != SIZE_MAX) {
    if (FReplay == FKept.size()) {
      FEnded = true;
      return false;
    }
    FBytes = FKept[FReplay].first.get();
    FBlockSize = FKept[FReplay++].second;
    return true;
  }
  char* Into;
  if (FStart < 0 && FKeep) {
    // Kept for a second reading, in blocks of their own: the input is never copied whole.
    FKept.emplace_back(new char[kBlock], 0);
    Into = FKept.back().first.get();
  } else if (FReadAgain && FRecent) {
    // A slot of its own, so that the block stays there for a while for Peek.
    const size_t Slot = FNextSum % kRecentBlocks;
    FRecentIndex[Slot] = SIZE_MAX;
    Into = FRecent.get() + Slot * kBlock;
  } else {
    if (!FBlock) FBlock.reset(new char[kBlock]);
    Into = FBlock.get();
  }
  errno = 0;
  size_t Got;
  bool Failed;
  if (FLeader || FFollowed) {
    // Two readings of the file go on at once: neither may move where the stream reads next.
    Got = ReadAtOffset(Into, kBlock, FReadAgain ? uint64_t{FNextSum} * kBlock : FSize, Failed);
  } else {
    Got = std::fread(Into, 1, kBlock, FFile);
    Failed = Got < kBlock && std::ferror(FFile);
  }
  FBytes = Into;
  FBlockSize = Got;
  if (!FReadAgain) FSize += Got;
  if (FStart < 0 && FKeep) FKept.back().second = Got;
  if (Got < kBlock) {
    FEnded = true;
    if (Failed) {
      const int Err = errno;
      FReadFailed = true;
      FMessage = CannotReadMessage(FPath, Err);
      // A later reading that cannot go on cannot stand for the input either.
      if (FReadAgain) {
        FChanged = true;
        return false;
      }
      PublishEnd();
    }
  }
  if (FStart >= 0 && !FReadFailed) {
    // Held before a byte of the block is decoded: the text handed on is always what was checked.
    const uint64_t Sum = BlockSum(Into, Got);
    uint64_t First = 0;
    if (!FReadAgain) {
      Publish(Sum);
      // Published before the end, so that a follower never sees the end without the last block.
      if (FEnded) PublishEnd();
    } else if (!FirstSum(FNextSum, First) || First != Sum) {
      FChanged = true;
      FEnded = true;
      FMessage = InputName(FPath) + " changed while it was being formatted";
      return false;
    } else {
      ++FNextSum;
      if (FRecent) FRecentIndex[(FNextSum - 1) % kRecentBlocks] = FNextSum - 1;
    }
  }
  return Got > 0;
}

bool TInputSource::DecodeBlock() {
  std::string_view Bytes(FBytes, FBlockSize);
  if (FFirst) {
    FFirst = false;
    FSkipped = DropByteOrderMark(Bytes);
  }
  if (!FText) FText.reset(new char16_t[FDecoder.Room(kBlock) + 1]);
  char16_t* const End = FDecoder.Decode(Bytes, FText.get());
  *End = 0;
  FTextSize = static_cast<size_t>(End - FText.get());
  if (!FDecoder.Failed() && (!FEnded || FDecoder.Finish())) return true;
  FBadUtf8 = true;
  return false;
}

std::u16string_view TInputSource::NextPiece() {
  while (!FBadUtf8 && ReadBlock()) {
    // The text before an invalid sequence is not handed on: no reading of it can succeed.
    if (DecodeBlock() && FTextSize > 0) return std::u16string_view(FText.get(), FTextSize);
  }
  return {};
}

bool TInputSource::Rewind() {
  if (!FFile || FReadFailed) return false;
  if (FStart >= 0) {
    if (fseeko(FFile, FStart, SEEK_SET) != 0) return false;
    std::clearerr(FFile);
    FReadAgain = true;
    FNextSum = 0;
  } else {
    FReplay = 0;
  }
  DecodeAgain();
  return true;
}

void TInputSource::DecodeAgain() {
  FEnded = false;
  FBadUtf8 = false;
  FFirst = true;
  FSkipped = 0;
  FDecoder = TUtf8Decoder{true};
}

bool TInputSource::Restart() {
  if (!FFile || FStart < 0 || FReadAgain || FReadFailed) return false;
  if (fseeko(FFile, FStart, SEEK_SET) != 0) return false;
  std::clearerr(FFile);
  FFollowed.reset();
  FSums.clear();
  FSize = 0;
  DecodeAgain();
  return true;
}

bool TInputSource::QuickCheck(TReplacedMembers& Replaced) {
  TQuickCheck Check;
  bool Sure = true;
  // Every block is read even once the check is unsure, as Drain would read it: a pipe's bytes are
  // kept for the readings to come, and a file's sums hold it to this reading.
  while (ReadBlock()) {
    std::string_view Bytes(FBytes, FBlockSize);
    if (FFirst) {
      FFirst = false;
      FSkipped = DropByteOrderMark(Bytes);
    }
    if (Sure) Sure = Check.Feed(Bytes);
  }
  return Sure && !FReadFailed && Check.Finish(Replaced);
}

bool TInputSource::Drain(bool Keep) {
  if (!FFile) return false;
  if (!Keep && FKeep) {
    // What a failed first reading kept is not wanted again: a long stream that failed early
    // would otherwise be held whole while it is read to its end.
    FKeep = false;
    FKept.clear();
    FKept.shrink_to_fit();
  }
  while (ReadBlock())
    if (!FBadUtf8) DecodeBlock();
  if (!FBadUtf8 && !FReadFailed && !FDecoder.Finish()) FBadUtf8 = true;
  if (FReadFailed) return false;  // the message says so already
  if (FBadUtf8) {
    FMessage = InvalidUtf8Message(FPath, FDecoder.ErrorOffset() + FSkipped);
    return false;
  }
  return true;
}

void TInputSource::HoldRecentBlocks() {
  if (FStart < 0 || FRecent) return;
  FRecent.reset(new char[kRecentBlocks * kBlock]);
  FRecentIndex.assign(kRecentBlocks, SIZE_MAX);
}

std::string_view TInputSource::Peek(uint64_t Offset, size_t Size, char* Scratch) {
  if (!FFile) return {};
  const uint64_t Block = Offset / kBlock;
  const size_t From = static_cast<size_t>(Offset % kBlock);
  if (FStart < 0) {
    if (!FKeep) throw std::runtime_error("cannot read " + InputName(FPath) + " again");
    if (Block >= FKept.size() || From >= FKept[Block].second) return {};
    return std::string_view(FKept[Block].first.get() + From, std::min(Size, FKept[Block].second - From));
  }
  if (FRecent && FRecentIndex[Block % kRecentBlocks] == Block) {
    // A block of this reading that held its sum: the very bytes that were checked.
    const size_t Got = Block + 1 == FNextSum ? FBlockSize : kBlock;
    if (From < Got) return std::string_view(FRecent.get() + (Block % kRecentBlocks) * kBlock + From, std::min(Size, Got - From));
  }
  bool Failed;
  const size_t Done = ReadAtOffset(Scratch, Size, Offset, Failed);
  if (Failed) throw std::runtime_error(CannotReadMessage(FPath, errno));
  return std::string_view(Scratch, Done);
}

}  // namespace brakolin::cli

// Writing the formatted text as UTF-8: to standard output, or to whatever takes its bytes.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brakolin::cli {

// Takes the encoded bytes in large blocks. It may raise to end the formatting early (a write that
// failed, or a comparison that found a difference); the formatter lets that pass.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  // Takes Size bytes.
  virtual void Put(const char* Data, size_t Size) = 0;
};

// Writes to a stream; a write that fails raises EWriteFailed, once.
class TStreamSink : public TByteSink {
 public:
  // Stream is named Name in the message of a failure.
  TStreamSink(std::FILE* Stream, std::string Name) : FStream(Stream), FName(std::move(Name)) {}
  void Put(const char* Data, size_t Size) override;
  // Flushes the stream; raises EWriteFailed when it reported an error.
  void Flush();
  // True once bytes were handed to the stream.
  bool Wrote() const noexcept { return FWrote; }

 private:
  std::FILE* FStream;
  std::string FName;
  bool FWrote = false;
};

// Holds the bytes meant for another sink until it is told whether they are wanted: released, it
// hands them on and passes the rest straight through; dropped, it lets them go and raises
// EOutputDropped from then on. While it holds Room bytes, Put waits for the word.
class THeldSink : public TByteSink {
 public:
  THeldSink(TByteSink& Target, size_t Room) : FTarget(Target), FRoom(Room) {}
  // Called by the one thread that writes.
  void Put(const char* Data, size_t Size) override;
  // The bytes are wanted: those held go on with the next Put, or with Finish.
  void Release();
  // The bytes are not wanted.
  void Drop();
  // Hands on what is held, once released (the writing has ended).
  void Finish();
  // True once released.
  bool Released();
  // True once a byte went on to the other sink.
  bool HandedOn();

 private:
  enum THeldState { hsHolding, hsReleased, hsDropped };
  void HandOnHeld(std::unique_lock<std::mutex>& Lock);

  TByteSink& FTarget;
  const size_t FRoom;
  std::mutex FLock;
  std::condition_variable FDecided;
  THeldState FState = hsHolding;
  std::vector<std::string> FHeld;
  size_t FHeldSize = 0;
  bool FHandedOn = false;
};

// The output a THeldSink held was not wanted.
struct EOutputDropped {};

// A write of the output that failed; what() says where and why.
class EWriteFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encodes UTF-16 pieces as UTF-8 into large buffered writes; a surrogate pair or a CR LF cut
// between two pieces is joined again.
class TUtf8Output {
 public:
  // Writes to Sink; with LfOnly every CR LF is written as LF.
  TUtf8Output(TByteSink& Sink, bool LfOnly);
  // Writes to Stream, whose errors Finish reports.
  TUtf8Output(std::FILE* Stream, bool LfOnly);
  // Adds one piece of text.
  void Write(std::u16string_view Text);
  // Hands on everything still buffered; false when a stream given to the constructor reported an
  // error (a sink raises its own).
  bool Finish();

 private:
  // Encoded text waiting to be handed on; one block, filled again after each write.
  // Gives a block's memory back to the allocator it came from, which goes by its size.
  struct TFree {
    size_t Capacity = 0;
    void operator()(char* P) const noexcept;
  };
  struct TBlock {
    std::unique_ptr<char, TFree> Data;
    size_t Size = 0;
    size_t Capacity() const noexcept { return Data.get_deleter().Capacity; }
  };

  void Encode(std::u16string_view Text);
  // Hands on what the block holds.
  void Drain();

  std::FILE* FStream = nullptr;
  TByteSink* FSink = nullptr;
  bool FLfOnly;
  std::u16string FCarry;  // a trailing high surrogate or CR waiting for its partner
  std::u16string FWork;   // the carry joined with the next piece
  TBlock FBlock{{nullptr, TFree{}}};
};

}  // namespace brakolin::cli

// Writing the formatted text as UTF-8: to standard output, or to whatever takes its bytes.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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

 private:
  std::FILE* FStream;
  std::string FName;
};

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

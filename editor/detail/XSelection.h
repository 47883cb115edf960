// Reading an X selection's text over a connection and a window of our own, apart from the
// toolkit's connection (whose event thread reads it), so that a large text comes at the speed
// of the transfer itself.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace brakolin::editor {

// How a reading of a selection ended.
enum TSelectionEnd {
  seText,       // the text came whole
  seNoServer,   // no connection to the display
  seNoOwner,    // nobody owns the selection
  seNoUtf8,     // the owner offers no UTF-8 text (another road may still have one)
  seRefused,    // the owner offers UTF-8 text but would not give it
  seSilent,     // the owner stopped answering
  seOwnerGone,  // the owner went away before the text was whole
  seNoMemory,   // no memory for the text
};

// A piece of the selection's bytes as the server handed it over, kept in the memory it came in.
class TSelectionPiece {
 public:
  TSelectionPiece(void* Block, const char* Data, std::size_t Size) : FBlock(Block, &std::free), FBytes(Data, Size) {}
  std::string_view bytes() const { return FBytes; }

 private:
  std::unique_ptr<void, void (*)(void*)> FBlock;
  std::string_view FBytes;
};

// The outcome of a reading: the end it came to and, for seText, the bytes in order (when kept).
struct TSelectionText {
  TSelectionEnd End = seNoServer;
  std::vector<TSelectionPiece> Pieces;
  std::size_t size() const;
};

// What a reading tells of the text as it comes.
struct TSelectionSink {
  // The owner's word on the text's size (it may send more), before the pieces.
  std::function<void(std::size_t Bytes)> Sized;
  // Each piece as it comes, while the owner sends the next.
  std::function<void(std::string_view Piece)> Arrived;
  // Whether the pieces are kept for the outcome; when not, Arrived must be set.
  bool Keep = true;
};

// Reads the selection Name ("CLIPBOARD" or "PRIMARY") of Display (nullptr: $DISPLAY) as UTF-8,
// in INCR pieces when it is large; an owner silent for QuietMs milliseconds is given up.
TSelectionText ReadSelection(const char* Display, const char* Name, int QuietMs, const TSelectionSink& Sink = {});

}  // namespace brakolin::editor

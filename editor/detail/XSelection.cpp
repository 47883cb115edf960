// Reading an X selection's text: the conversion request, the reply's property, and the INCR
// protocol by which an owner hands over a large text in pieces.
#include "editor/detail/XSelection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

namespace brakolin::editor {

std::size_t TSelectionText::size() const {
  std::size_t Size = 0;
  for (const TSelectionPiece& Piece : Pieces) Size += Piece.bytes().size();
  return Size;
}

namespace {

template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Owned(T* Reply) {
  return TReply<T>(Reply, &std::free);
}

// One reading: a connection and a hidden window of its own, both gone when it ends.
class TSelectionReader {
 public:
  TSelectionReader(const char* Display, int QuietMs) : FConnection(xcb_connect(Display, nullptr)), FQuietMs(QuietMs) {}
  ~TSelectionReader() {
    if (FWindow != XCB_NONE) xcb_destroy_window(FConnection, FWindow);
    xcb_disconnect(FConnection);
  }
  TSelectionReader(const TSelectionReader&) = delete;
  TSelectionReader& operator=(const TSelectionReader&) = delete;

  TSelectionEnd read(const char* Name, std::vector<TSelectionPiece>& Pieces,
                     const TSelectionSink& Sink) {
    if (xcb_connection_has_error(FConnection)) return seNoServer;
    const char* Names[] = {Name, "UTF8_STRING", "text/plain;charset=utf-8", "TARGETS", "INCR", "BRAKOLIN_SELECTION"};
    xcb_intern_atom_cookie_t Cookies[std::size(Names)];
    for (std::size_t I = 0; I < std::size(Names); ++I) {
      Cookies[I] = xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(Names[I])), Names[I]);
    }
    xcb_atom_t Atoms[std::size(Names)];
    for (std::size_t I = 0; I < std::size(Names); ++I) {
      const auto Reply = Owned(xcb_intern_atom_reply(FConnection, Cookies[I], nullptr));
      if (!Reply) return seNoServer;
      Atoms[I] = Reply->atom;
    }
    FSelection = Atoms[0];
    const xcb_atom_t Utf8 = Atoms[1], PlainUtf8 = Atoms[2], Targets = Atoms[3];
    FIncr = Atoms[4];
    FProperty = Atoms[5];

    const auto Owner = Owned(xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr));
    if (!Owner) return seNoServer;
    if (Owner->owner == XCB_NONE) return seNoOwner;
    FOwner = Owner->owner;
    // The owner's window going away is how an owner that dies mid-transfer shows itself.
    const uint32_t OwnerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (const auto Error = Owned(xcb_request_check(
            FConnection, xcb_change_window_attributes_checked(FConnection, FOwner, XCB_CW_EVENT_MASK, &OwnerMask)))) {
      return seOwnerGone;
    }
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    if (!Screen) return seNoServer;
    FWindow = xcb_generate_id(FConnection);
    const uint32_t Values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, Screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      Values);

    for (const xcb_atom_t Target : {Utf8, PlainUtf8}) {
      const TSelectionEnd End = convert(Target, Pieces, Sink);
      if (End != seRefused) return End;
      Pieces.clear();
    }
    // Both refused: an owner that lists neither has text of another kind (or none) for
    // another road to try; one that lists them and refuses has refused.
    std::vector<TSelectionPiece> List;
    if (convert(Targets, List, {}) != seText) return seNoUtf8;
    std::string Bytes;
    for (const TSelectionPiece& Piece : List) Bytes += Piece.bytes();
    for (std::size_t I = 0; I + sizeof(xcb_atom_t) <= Bytes.size(); I += sizeof(xcb_atom_t)) {
      xcb_atom_t Atom;
      std::memcpy(&Atom, Bytes.data() + I, sizeof Atom);
      if (Atom == Utf8 || Atom == PlainUtf8) return seRefused;
    }
    return seNoUtf8;
  }

 private:
  // Asks for the selection as Target and gathers what the owner gives into Pieces.
  TSelectionEnd convert(xcb_atom_t Target, std::vector<TSelectionPiece>& Pieces,
                        const TSelectionSink& Sink) {
    xcb_convert_selection(FConnection, FWindow, FSelection, Target, FProperty, XCB_CURRENT_TIME);
    xcb_flush(FConnection);
    bool Refused = false;
    TSelectionEnd End = await<xcb_selection_notify_event_t>(XCB_SELECTION_NOTIFY, [&](const auto& Notify) {
      if (Notify.requestor != FWindow || Notify.selection != FSelection) return false;
      Refused = Notify.property == XCB_NONE;
      return true;
    });
    if (End != seText) return End;
    if (Refused) return seRefused;
    // Deleting the property as it is read tells an INCR owner to send the first piece.
    bool Incr = false;
    std::size_t Size = 0;
    if (!take(Pieces, Sink, &Incr, &Size)) return seNoServer;
    if (!Incr) return seText;
    Pieces.clear();
    for (;;) {
      End = await<xcb_property_notify_event_t>(XCB_PROPERTY_NOTIFY, [&](const auto& Notify) {
        return Notify.window == FWindow && Notify.atom == FProperty && Notify.state == XCB_PROPERTY_NEW_VALUE;
      });
      if (End != seText) return End;
      if (!take(Pieces, Sink, nullptr, &Size)) return seNoServer;
      // An empty piece ends the text.
      if (Size == 0) return seText;
    }
  }

  // Waits for the next event of kind Kind (a TEvent) that Wanted accepts, passing over others:
  // seText once one came, or why none will (the owner went, stayed silent, or the server went).
  template <class TEvent, class F>
  TSelectionEnd await(std::uint8_t Kind, F&& Wanted) {
    for (;;) {
      TSelectionEnd End = seText;
      const auto Event = next(End);
      if (!Event) return End;
      if (ownerGone(Event.get())) return seOwnerGone;
      if ((Event->response_type & 0x7f) != Kind) continue;
      if (Wanted(*reinterpret_cast<const TEvent*>(Event.get()))) return seText;
    }
  }

  // Reads and deletes the property, adding its bytes to Pieces (Size of them); Incr, when given,
  // tells whether it announced an INCR transfer instead. False when the connection broke.
  bool take(std::vector<TSelectionPiece>& Pieces, const TSelectionSink& Sink, bool* Incr, std::size_t* Size) {
    xcb_get_property_reply_t* Reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 1, FWindow, FProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr);
    if (!Reply) return false;
    // The value's length comes in bytes, whatever its format.
    TSelectionPiece Piece(Reply, static_cast<const char*>(xcb_get_property_value(Reply)),
                          std::size_t(xcb_get_property_value_length(Reply)));
    if (Incr && Reply->type == FIncr) {
      *Incr = true;
      uint32_t Size = 0;
      if (Piece.bytes().size() >= sizeof Size) std::memcpy(&Size, Piece.bytes().data(), sizeof Size);
      if (Sink.Sized) Sink.Sized(Size);
      return true;
    }
    *Size = Piece.bytes().size();
    if (Piece.bytes().empty()) return true;
    if (Incr && Sink.Sized) Sink.Sized(Piece.bytes().size());
    if (!Sink.Keep) {
      // Given back at once, the memory serves the next piece without being faulted in anew.
      Sink.Arrived(Piece.bytes());
      return true;
    }
    Pieces.push_back(std::move(Piece));
    if (Sink.Arrived) Sink.Arrived(Pieces.back().bytes());
    return true;
  }

  bool ownerGone(const xcb_generic_event_t* Event) const {
    return (Event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
           reinterpret_cast<const xcb_destroy_notify_event_t*>(Event)->window == FOwner;
  }

  // The next event; none when the owner stayed silent for the quiet time (End = seSilent) or the
  // connection broke (seNoServer).
  TReply<xcb_generic_event_t> next(TSelectionEnd& End) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FQuietMs);
    for (;;) {
      if (xcb_generic_event_t* Event = xcb_poll_for_event(FConnection)) return Owned(Event);
      if (xcb_connection_has_error(FConnection)) {
        End = seNoServer;
        return Owned<xcb_generic_event_t>(nullptr);
      }
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
      if (Left <= 0) {
        End = seSilent;
        return Owned<xcb_generic_event_t>(nullptr);
      }
      pollfd Wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      poll(&Wait, 1, int(Left));
    }
  }

  xcb_connection_t* FConnection;
  int FQuietMs;
  xcb_window_t FWindow = XCB_NONE;
  xcb_window_t FOwner = XCB_NONE;
  xcb_atom_t FSelection = XCB_NONE;
  xcb_atom_t FProperty = XCB_NONE;
  xcb_atom_t FIncr = XCB_NONE;
};

}  // namespace

TSelectionText ReadSelection(const char* Display, const char* Name, int QuietMs,
                             const TSelectionSink& Sink) {
  TSelectionText Text;
  TSelectionReader Reader(Display, QuietMs);
  try {
    Text.End = Reader.read(Name, Text.Pieces, Sink);
  } catch (const std::bad_alloc&) {
    Text.End = seNoMemory;
  }
  if (Text.End != seText) Text.Pieces.clear();
  return Text;
}

}  // namespace brakolin::editor

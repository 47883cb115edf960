// The paste's own road on X11: a virtual X server of the test's own, an owner of the selection on
// a thread and connection of its own that behaves well or badly, and the editor view pasting
// from it. After every paste the view's text is checked: the owner's text whole, or the text as
// it was before.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "editor/TextView.h"
#include "editor/detail/XSelection.h"

using brakolin::editor::TTextView;
namespace ed = brakolin::editor;

namespace {

// What an owner does when asked for its text.
struct TPlan {
  QByteArray Text;
  QByteArrayList Targets = {"TARGETS", "UTF8_STRING"};  // what it says it offers
  bool Answers = true;     // false: never answers a request
  bool Refuses = false;    // refuses every conversion but the list of targets
  int Chunk = 0;           // above 0: sends a longer text in INCR pieces of this many bytes
  int DiesAfter = -1;      // 0 or more: disconnects after sending this many INCR pieces
  int SilentAfter = -1;    // 0 or more: sends nothing more after this many INCR pieces
  const char* Selection = "CLIPBOARD";
};

// Owns a selection on a connection and a thread of its own and answers as its plan says.
class TOwner {
 public:
  explicit TOwner(TPlan Plan) : FPlan(std::move(Plan)), FConnection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(FConnection)) throw std::runtime_error("owner: no connection");
    if (pipe(FStop) != 0) throw std::runtime_error("owner: no pipe");
    FSelection = atom(FPlan.Selection);
    FUtf8 = atom("UTF8_STRING");
    FTargets = atom("TARGETS");
    FIncr = atom("INCR");
    for (const QByteArray& Name : FPlan.Targets) FOffered.push_back(atom(Name.constData()));
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FWindow = xcb_generate_id(FConnection);
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, Screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(FConnection, FWindow, FSelection, XCB_CURRENT_TIME);
    // Owned once the server says so, before anybody asks.
    free(xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr));
    FThread = std::thread([this] { serve(); });
  }
  ~TOwner() {
    const char Byte = 0;
    (void)!write(FStop[1], &Byte, 1);
    FThread.join();
    if (FConnection) xcb_disconnect(FConnection);
    close(FStop[0]);
    close(FStop[1]);
  }
  // INCR pieces sent so far.
  int piecesSent() const { return FSent; }

 private:
  xcb_atom_t atom(const char* Name) {
    xcb_intern_atom_reply_t* R =
        xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t A = R->atom;
    free(R);
    return A;
  }

  void serve() {
    for (;;) {
      pollfd Fds[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FStop[0], POLLIN, 0}};
      poll(Fds, 2, -1);
      if (Fds[1].revents) return;
      while (xcb_generic_event_t* Event = xcb_poll_for_event(FConnection)) {
        const bool Gone = handle(Event);
        free(Event);
        if (Gone) {
          // As a program that dies: the server takes its window and its selection away.
          xcb_disconnect(FConnection);
          FConnection = nullptr;
          return;
        }
      }
      if (xcb_connection_has_error(FConnection)) return;
    }
  }

  // True when the owner is to die now.
  bool handle(const xcb_generic_event_t* Event) {
    const int Type = Event->response_type & 0x7f;
    if (Type == XCB_SELECTION_REQUEST) {
      const auto* R = reinterpret_cast<const xcb_selection_request_event_t*>(Event);
      if (FPlan.Answers) answer(*R);
    } else if (Type == XCB_PROPERTY_NOTIFY) {
      const auto* N = reinterpret_cast<const xcb_property_notify_event_t*>(Event);
      if (FIncrTo == N->window && N->atom == FIncrProperty && N->state == XCB_PROPERTY_DELETE) {
        if (FPlan.DiesAfter >= 0 && FSent >= FPlan.DiesAfter) return true;
        if (FPlan.SilentAfter >= 0 && FSent >= FPlan.SilentAfter) return false;
        const int Size = int(std::min<qsizetype>(FPlan.Chunk, FPlan.Text.size() - FOffset));
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FIncrTo, FIncrProperty, FUtf8, 8, uint32_t(Size),
                            FPlan.Text.constData() + FOffset);
        FOffset += Size;
        ++FSent;
        if (Size == 0) FIncrTo = XCB_NONE;
        xcb_flush(FConnection);
      }
    }
    return false;
  }

  void answer(const xcb_selection_request_event_t& R) {
    xcb_atom_t Property = R.property == XCB_NONE ? R.target : R.property;
    const bool Offered = std::find(FOffered.begin(), FOffered.end(), R.target) != FOffered.end();
    if (!Offered || (FPlan.Refuses && R.target != FTargets)) {
      Property = XCB_NONE;
    } else if (R.target == FTargets) {
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, R.requestor, Property, XCB_ATOM_ATOM, 32,
                          uint32_t(FOffered.size()), FOffered.data());
    } else if (FPlan.Chunk > 0 && FPlan.Text.size() > FPlan.Chunk) {
      const uint32_t Mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(FConnection, R.requestor, XCB_CW_EVENT_MASK, &Mask);
      const uint32_t Size = uint32_t(FPlan.Text.size());
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, R.requestor, Property, FIncr, 32, 1, &Size);
      FIncrTo = R.requestor;
      FIncrProperty = Property;
      FOffset = 0;
    } else {
      // Whatever was asked for, these bytes: text for a text target, a "picture" for another.
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, R.requestor, Property, R.target, 8,
                          uint32_t(FPlan.Text.size()), FPlan.Text.constData());
    }
    xcb_selection_notify_event_t Notify = {};
    Notify.response_type = XCB_SELECTION_NOTIFY;
    Notify.time = R.time;
    Notify.requestor = R.requestor;
    Notify.selection = R.selection;
    Notify.target = R.target;
    Notify.property = Property;
    xcb_send_event(FConnection, 0, R.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&Notify));
    xcb_flush(FConnection);
  }

  TPlan FPlan;
  xcb_connection_t* FConnection;
  int FStop[2] = {-1, -1};
  xcb_window_t FWindow = XCB_NONE;
  xcb_atom_t FSelection = XCB_NONE, FUtf8 = XCB_NONE, FTargets = XCB_NONE, FIncr = XCB_NONE;
  std::vector<xcb_atom_t> FOffered;
  xcb_window_t FIncrTo = XCB_NONE;
  xcb_atom_t FIncrProperty = XCB_NONE;
  qsizetype FOffset = 0;
  std::atomic<int> FSent = 0;
  std::thread FThread;
};

// A text of Size bytes with characters of every length, one of four bytes cut by every INCR piece
// of Chunk bytes, and line breaks of every kind.
QByteArray MixedText(int Size, int Chunk) {
  QByteArray Text;
  while (Text.size() < Size) {
    Text += "{\"a\":\"é€\",\r\n\"b\":[1,2]}\n\r";
    const qsizetype Cut = (Text.size() / Chunk + 1) * Chunk;
    if (Cut - Text.size() < 40) Text += QByteArray(Cut - Text.size() - 2, 'x') + "\xf0\x9f\x98\x80";
  }
  return Text;
}

// The text the toolkit's road would paste: the bytes as QString::fromUtf8 decodes them, line
// breaks as the view keeps them.
QString AsPasted(const QByteArray& Bytes) {
  TTextView Road;
  Road.setTextAsPasted(QString::fromUtf8(Bytes));
  return Road.wholeText();
}

}  // namespace

class TXSelectionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTextView> View;

 private Q_SLOTS:
  void init() {
    View = std::make_unique<TTextView>();
    View->setWholeText(u"kept\r\ntext");
    View->setSelection(1, 3);
  }
  void cleanup() { View.reset(); }

  // Our own process owning the clipboard: the toolkit's road. First of all, before any other owner
  // came and went: news of that reaching the toolkit late can make it drop its own text.
  void ourOwnTextGoesTheToolkitsRoad() {
    QApplication::clipboard()->setText(QStringLiteral("[\"ours\"]\n"));
    QVERIFY(QApplication::clipboard()->ownsClipboard());
    View->pasteClipboard(true);
    QCOMPARE(View->wholeText(), QStringLiteral("[\"ours\"]\r\n"));
  }

  // An owner with no UTF-8 text on offer: the toolkit's road.
  void otherTextsGoTheToolkitsRoad_data() {
    QTest::addColumn<QByteArrayList>("Targets");
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("a picture only") << QByteArrayList{"TARGETS", "image/png"} << QByteArray("\x89PNG\r\n");
    QTest::newRow("UTF-16 only") << QByteArrayList{"TARGETS", "text/plain;charset=utf-16"} << QByteArray("{\0}\0", 4);
    QTest::newRow("no targets at all") << QByteArrayList{} << QByteArray("[1]");
  }
  void otherTextsGoTheToolkitsRoad() {
    QFETCH(QByteArrayList, Targets);
    QFETCH(QByteArray, Bytes);
    TPlan Plan;
    Plan.Text = Bytes;
    Plan.Targets = Targets;
    // The toolkit keeps what an owner offered until it hears of the next: it is told of each
    // owner's coming and going before the next row.
    QSignalSpy Changed(QApplication::clipboard(), &QClipboard::dataChanged);
    auto Owner = std::make_unique<TOwner>(Plan);
    QTRY_VERIFY(Changed.count() > 0);
    QVERIFY(ed::ReadSelection(nullptr, "CLIPBOARD", 60000).End == ed::seNoUtf8);
    View->pasteClipboard(true);
    QCOMPARE(View->wholeText(), QApplication::clipboard()->text());
    Changed.clear();
    Owner.reset();
    QTRY_VERIFY(Changed.count() > 0);
  }
  // Small and large texts come whole, in one property or in INCR pieces, as the paste button's
  // fresh text or inserted over the selection, and the primary selection at the caret.
  void textComesWhole_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<int>("Chunk");
    QTest::addColumn<int>("Road");  // 0 paste button, 1 ctrl+V, 2 middle button
    const QByteArray Small = "{\"a\":\"é😀\"}\r\n[1]\n\r\xff";
    QTest::newRow("small, paste button") << Small << 0 << 0;
    QTest::newRow("small, ctrl+V") << Small << 0 << 1;
    QTest::newRow("small, middle button") << Small << 0 << 2;
    QTest::newRow("INCR, paste button") << MixedText(1 << 20, 4093) << 4093 << 0;
    QTest::newRow("INCR, ctrl+V") << MixedText(300000, 1000) << 1000 << 1;
    QTest::newRow("INCR, middle button") << MixedText(300000, 1000) << 1000 << 2;
    QTest::newRow("INCR of two short pieces") << QByteArray("[true]") << 3 << 0;
  }
  void textComesWhole() {
    QFETCH(QByteArray, Text);
    QFETCH(int, Chunk);
    QFETCH(int, Road);
    TPlan Plan;
    Plan.Text = Text;
    Plan.Chunk = Chunk;
    if (Road == 2) Plan.Selection = "PRIMARY";
    const TOwner Owner(Plan);
    switch (Road) {
      case 0:
        View->pasteClipboard(true);
        QCOMPARE(View->wholeText(), AsPasted(Text));
        View->undoStep();
        QCOMPARE(View->length(), 0);
        break;
      case 1:
      case 2:
        Road == 1 ? View->pasteClipboard() : View->pasteSelection();
        QCOMPARE(View->wholeText(), u'k' + AsPasted(Text) + QStringLiteral("t\r\ntext"));
        View->undoStep();
        QCOMPARE(View->wholeText(), QStringLiteral("kept\r\ntext"));
        break;
    }
    // Every piece and the empty one that ends them.
    if (Chunk > 0 && Text.size() > Chunk) QCOMPARE(Owner.piecesSent(), int((Text.size() + Chunk - 1) / Chunk) + 1);
  }

  // An owner that stops answering, goes away mid-transfer or refuses: the paste fails saying why,
  // and the text, its history and its selection stay as they were.
  void failureKeepsTheText_data() {
    QTest::addColumn<QString>("Why");
    QTest::addColumn<bool>("Fresh");
    for (const bool Fresh : {true, false}) {
      const char* Road = Fresh ? "paste button" : "ctrl+V";
      QTest::addRow("silent, %s", Road) << QStringLiteral("stopped answering") << Fresh;
      QTest::addRow("silent mid-transfer, %s", Road) << QStringLiteral("stopped answering") << Fresh;
      QTest::addRow("dies mid-transfer, %s", Road) << QStringLiteral("went away") << Fresh;
      QTest::addRow("dies before the first piece, %s", Road) << QStringLiteral("went away") << Fresh;
      QTest::addRow("refuses, %s", Road) << QStringLiteral("would not give") << Fresh;
    }
  }
  void failureKeepsTheText() {
    QFETCH(QString, Why);
    QFETCH(bool, Fresh);
    const QString Row = QString::fromLatin1(QTest::currentDataTag());
    TPlan Plan;
    Plan.Text = MixedText(100000, 1000);
    Plan.Chunk = 1000;
    Plan.Answers = !Row.startsWith(u"silent,");
    Plan.Refuses = Row.startsWith(u"refuses");
    if (Row.startsWith(u"dies mid")) Plan.DiesAfter = 5;
    if (Row.startsWith(u"dies before")) Plan.DiesAfter = 0;
    // Its window stays: only the time limit tells.
    if (Row.startsWith(u"silent mid")) Plan.SilentAfter = 3;
    const TOwner Owner(Plan);
    View->setPasteWait(Row.startsWith(u"silent") ? 300 : 60000);
    QString Message;
    try {
      View->pasteClipboard(Fresh);
    } catch (const std::runtime_error& E) {
      Message = QString::fromLocal8Bit(E.what());
    }
    QVERIFY2(Message.contains(Why), qPrintable(Message));
    QCOMPARE(View->wholeText(), QStringLiteral("kept\r\ntext"));
    QCOMPARE(View->anchorPosition(), 1);
    QCOMPARE(View->caretPosition(), 3);
    QVERIFY(!View->isUndoAvailable());
  }

  // The reader alone: nobody owning the selection, and no server at all.
  void readerWithoutOwnerOrServer() {
    QCOMPARE(ed::ReadSelection(nullptr, "SECONDARY", 60000).End, ed::seNoOwner);
    QCOMPARE(ed::ReadSelection(":9999", "CLIPBOARD", 60000).End, ed::seNoServer);
  }
};

// Starts a virtual X server on a display it picks itself, runs the tests on it and ends it.
int main(int argc, char* argv[]) {
  int Ready[2];
  if (pipe(Ready) != 0) return 1;
  const pid_t Server = fork();
  if (Server == 0) {
    // The server goes with the test, also when the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(Ready[0]);
    const int Null = open("/dev/null", O_WRONLY);
    dup2(Null, 1);
    dup2(Null, 2);
    const std::string Fd = std::to_string(Ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr);
    _exit(127);
  }
  close(Ready[1]);
  // The server writes its display's number once it takes connections.
  std::string Number;
  char C;
  while (read(Ready[0], &C, 1) == 1 && C != '\n') Number += C;
  close(Ready[0]);
  int Rc;
  if (Number.empty()) {
    int Status = 0;
    waitpid(Server, &Status, 0);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 127) {
      std::puts("SKIP: no Xvfb to run the X selection tests on");
      return 77;
    }
    std::puts("FAIL: Xvfb did not start");
    return 1;
  }
  qputenv("DISPLAY", QByteArray(":") + Number.c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  {
    QApplication Application(argc, argv);
    TXSelectionTest Test;
    Rc = QTest::qExec(&Test, argc, argv);
  }
  kill(Server, SIGTERM);
  waitpid(Server, nullptr, 0);
  return Rc;
}

#include "x_selection_test.moc"

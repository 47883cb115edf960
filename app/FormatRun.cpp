// A Format of a large input on a thread of its own.
#include "app/FormatRun.h"

#include <QMetaObject>

#include <algorithm>
#include <string>

#include "facade/JSONDoc.h"
#include "json/JSONCore.h"

namespace brakolin {

namespace {

// Raised inside the thread to stop it at once when the run is cancelled.
struct TCancelled {};

// The input handed to the reader in pieces, each with the NUL after it that the reader wants; a
// cancelled run stops at the next piece.
class TReadingSource : public TJSONTextSource {
 public:
  TReadingSource(TFormatRun::TInput& Input, const std::atomic<bool>& Cancelled)
      : FInput(Input), FCancelled(Cancelled), FPiece(PieceSize + 1, u'\0') {}
  std::u16string_view NextPiece() override {
    if (FCancelled.load(std::memory_order_relaxed)) throw TCancelled();
    // The second reading never goes back: what an edit removes before it need not be kept.
    if (FSecond) FInput.forget(FPos);
    const qint64 Count = std::min(PieceSize, FInput.length() - FPos);
    FInput.read(FPos, Count, FPiece.data());
    FPiece[size_t(Count)] = u'\0';
    FPos += Count;
    return {FPiece.data(), size_t(Count)};
  }
  bool Rewind() override {
    FPos = 0;
    FSecond = true;
    return true;
  }

 private:
  // Pieces small enough to stay in the cache on their way to the reader.
  static constexpr qint64 PieceSize = 1 << 15;
  TFormatRun::TInput& FInput;
  const std::atomic<bool>& FCancelled;
  qint64 FPos = 0;
  bool FSecond = false;
  std::u16string FPiece;
};

}  // namespace

TFormatRun::TFormatRun(std::unique_ptr<TInput> Input, qint64 SizeHint, qint64 FirstUnits, TFirstScreen OnFirst,
                       TDone OnDone)
    : FInput(std::move(Input)),
      FFirstUnits(FirstUnits),
      FOnFirst(std::move(OnFirst)),
      FOnDone(std::move(OnDone)),
      FOutput(SizeHint) {
  FThread = std::thread([this] { work(); });
}

TFormatRun::~TFormatRun() { cancel(); }

void TFormatRun::cancel() {
  FCancelled = true;
  if (FThread.joinable()) FThread.join();
  FInput.reset();
  FFirstGiven = FDoneGiven = true;
}

void TFormatRun::finish() {
  if (FThread.joinable()) FThread.join();
  deliver();
}

void TFormatRun::work() {
  std::exception_ptr Error;
  try {
    TReadingSource Source(*FInput, FCancelled);
    // Checked whole first: what the Format raises is raised before any output is shown.
    const TReplacedMembers Replaced = CheckForFormat(Source);
    Source.Rewind();
    bool FirstMade = false;
    // The input read ahead and the output taken into the store behind the printing, each on a
    // thread of its own: taking the output in costs about as much as printing it.
    FormatCheckedOnThreads(Source, Replaced, [&](std::u16string_view Piece) {
      FOutput.append(Piece);
      if (FirstMade || FOutput.length() < FFirstUnits) return;
      FirstMade = true;
      const std::lock_guard Lock(FLock);
      FFirst = FOutput.text(0, FFirstUnits);
      // Not between the two units of a line break.
      if (FFirst.endsWith(u'\r')) FFirst.chop(1);
      FFirstMade = true;
      QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    });
  } catch (const TCancelled&) {
    return;
  } catch (...) {
    Error = std::current_exception();
  }
  const std::lock_guard Lock(FLock);
  FError = Error;
  FDoneMade = true;
  QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void TFormatRun::deliver() {
  QString First;
  bool GiveFirst = false, GiveDone = false;
  std::exception_ptr Error;
  {
    const std::lock_guard Lock(FLock);
    GiveFirst = FFirstMade && !FFirstGiven;
    GiveDone = FDoneMade && !FDoneGiven;
    if (GiveFirst) First = std::move(FFirst);
    Error = FError;
  }
  if (GiveFirst && !GiveDone) {
    FFirstGiven = true;
    FOnFirst(First);
  }
  if (!GiveDone) return;
  FFirstGiven = FDoneGiven = true;
  // The thread has ended (its last act was to say so): the output is this thread's now, and the
  // input's edits need no longer be followed.
  if (FThread.joinable()) FThread.join();
  FInput.reset();
  // Last: OnDone may destroy the run.
  FOnDone(FOutput, Error);
}

}  // namespace brakolin

// A Format of a large input on a thread of its own.
#include "app/FormatRun.h"

#include <QMetaObject>

#include <algorithm>
#include <string>
#include <system_error>

#include "facade/JSONDoc.h"
#include "json/JSONCore.h"

namespace brakolin {

namespace {

// Raised inside the thread to stop it at once when the run is cancelled.
struct TCancelled {};

// The input handed to the reader in pieces, each with the NUL after it that the reader wants; a
// cancelled or stopped reading stops at the next piece.
class TReadingSource : public TJSONTextSource {
 public:
  // Forgets what it has read once Alone is set (never without it): another reading of the same
  // input may still want it until then.
  TReadingSource(TFormatRun::TInput& Input, const std::atomic<bool>& Cancelled, const std::atomic<bool>* Stopped = nullptr,
                 const std::atomic<bool>* Alone = nullptr)
      : FInput(Input), FCancelled(Cancelled), FStopped(Stopped), FAlone(Alone), FPiece(PieceSize + 1, u'\0') {}
  std::u16string_view NextPiece() override {
    if (FCancelled.load(std::memory_order_relaxed) || (FStopped && FStopped->load(std::memory_order_relaxed)))
      throw TCancelled();
    // The second reading never goes back: what an edit removes before it need not be kept.
    if (FSecond && FAlone && FAlone->load(std::memory_order_relaxed)) FInput.forget(FPos);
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
  const std::atomic<bool>* FStopped;
  const std::atomic<bool>* FAlone;
  qint64 FPos = 0;
  bool FSecond = false;
  std::u16string FPiece;
};

}  // namespace

TFormatRun::TFormatRun(std::unique_ptr<TInput> Input, std::unique_ptr<TOutput> Output, qint64 FirstUnits,
                       TFirstScreen OnFirst, TDone OnDone)
    : FInput(std::move(Input)),
      FFirstUnits(FirstUnits),
      FOnFirst(std::move(OnFirst)),
      FOnDone(std::move(OnDone)),
      FOutput(std::move(Output)) {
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

void TFormatRun::print(TJSONTextSource& Source, const TReplacedMembers& Replaced) {
  bool FirstMade = false;
  // The input read ahead and the output taken in behind the printing, each on a thread of its
  // own: taking the output in costs about as much as printing it.
  FormatCheckedOnThreads(Source, Replaced, [&](std::u16string_view Piece) {
    FOutput->append(Piece);
    if (FirstMade || FOutput->length() < FFirstUnits) return;
    FirstMade = true;
    QString First = FOutput->text(0, FFirstUnits);
    // Not between the two units of a line break.
    if (First.endsWith(u'\r')) First.chop(1);
    const std::lock_guard Lock(FLock);
    FFirst = std::move(First);
    FFirstMade = true;
    if (FChecked) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
  });
}

void TFormatRun::work() {
  std::exception_ptr Error;
  // The printing starts at once on a thread of its own, as if the check were to find the text
  // fine and no member replaced; it is dropped (and made again the usual way) unless it is so,
  // and nothing of it is shown before the check has ended.
  std::atomic<bool> StopEarly{false}, Alone{false};
  TReadingSource EarlySource(*FInput, FCancelled, &StopEarly, &Alone);
  std::exception_ptr EarlyError;
  std::thread Early;
  try {
    Early = std::thread([&] {
      try {
        EarlySource.Rewind();
        print(EarlySource, {});
      } catch (...) {
        EarlyError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to print beside the check: the printing follows it.
  }
  const auto EndEarly = [&](bool Stop) {
    if (!Early.joinable()) return;
    if (Stop) StopEarly = true;
    Early.join();
  };
  try {
    TReplacedMembers Replaced;
    try {
      TReadingSource Source(*FInput, FCancelled);
      // Checked whole first: what the Format raises is raised before any output is shown.
      Replaced = CheckForFormat(Source);
    } catch (...) {
      EndEarly(true);
      throw;
    }
    bool Printed = false;
    if (Early.joinable() && Replaced.empty()) {
      Alone = true;
      {
        const std::lock_guard Lock(FLock);
        FChecked = true;
        if (FFirstMade) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
      }
      EndEarly(false);
      if (FCancelled) return;
      // A printing that failed is made again the usual way, and what it meets is what is told;
      // a first screen already shown stays, as the output begins with the same text.
      Printed = !EarlyError;
    } else {
      EndEarly(true);
    }
    if (!Printed) {
      if (FCancelled) return;
      FOutput->clear();
      TReadingSource Source(*FInput, FCancelled);
      Source.Rewind();
      {
        const std::lock_guard Lock(FLock);
        // A first screen of the dropped printing was not shown, and is not to be.
        if (!FChecked) {
          FFirstMade = false;
          FFirst.clear();
        }
        FChecked = true;
      }
      print(Source, Replaced);
    }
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
    GiveFirst = FFirstMade && FChecked && !FFirstGiven;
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
  FOnDone(*FOutput, Error);
}

}  // namespace brakolin

// A Format of a large input on a thread of its own, so that the window goes on meanwhile.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "editor/TextView.h"
#include "json/JSONCore.h"

namespace brakolin {

// Checks and prints an input on threads of its own, building the output there too; the printing
// goes on beside the check, and counts only once the check finds the text fine. The first screen
// of the output is handed over once it is printed and checked, the whole output once it is
// complete, or what the Format raised; both are handed over on the thread the run was made on,
// between its events.
class TFormatRun : public QObject {
 public:
  using TOutput = editor::TTextView::TTextBuilder;
  // Called with the output's first FirstUnits units (or all of it, when shorter).
  using TFirstScreen = std::function<void(const QString& Text)>;
  // Called once at the end with the whole output, or with what the Format raised (Output then
  // holds nothing to use).
  using TDone = std::function<void(TOutput& Output, std::exception_ptr Error)>;

  // The input editor's text as it stood when the Format was asked for.
  using TInput = editor::TTextView::TReading;

  // Formats the text Input reads into Output, both of which the run owns and lets go of on the
  // thread the run was made on.
  TFormatRun(std::unique_ptr<TInput> Input, std::unique_ptr<TOutput> Output, qint64 FirstUnits, TFirstScreen OnFirst,
             TDone OnDone);
  // Cancels the run when it is still going.
  ~TFormatRun() override;
  TFormatRun(const TFormatRun&) = delete;
  TFormatRun& operator=(const TFormatRun&) = delete;

  // Stops the thread at its next piece and waits for it; nothing more is handed over.
  void cancel();
  // Waits for the thread to end and hands over at once what is still to come; the run may be
  // destroyed by OnDone.
  void finish();
  // Whether OnDone is still to come.
  bool pending() const { return !FDoneGiven; }

 private:
  void work();
  // Prints the text Source reads into the output, Replaced left out, and offers its first screen.
  void print(TJSONTextSource& Source, const TReplacedMembers& Replaced);
  // Hands over what the thread has made so far and not yet handed over.
  void deliver();

  std::unique_ptr<TInput> FInput;
  qint64 FFirstUnits;
  TFirstScreen FOnFirst;
  TDone FOnDone;
  std::unique_ptr<TOutput> FOutput;
  std::atomic<bool> FCancelled{false};

  std::mutex FLock;  // guards the fields below while the thread runs
  QString FFirst;
  bool FFirstMade = false;
  bool FChecked = false;  // the check found the text fine: the output may be shown
  bool FDoneMade = false;
  std::exception_ptr FError;

  bool FFirstGiven = false;  // read and written on the run's own thread only
  bool FDoneGiven = false;
  std::thread FThread;
};

}  // namespace brakolin

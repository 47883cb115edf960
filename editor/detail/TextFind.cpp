// The editor view's find and replace.
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

#include "editor/FindBar.h"
#include "editor/TextView.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/Navigation.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

namespace {

// Matches looked for around the stretch painted, so that look-behind and word edges see it.
constexpr qint64 PaintContext = 256;

}  // namespace

void TTextView::showFindBar(bool Replace) {
  if (!FFindBar) {
    FFindBar = new TFindBar(this);
    connect(FFindBar, &TFindBar::changed, this, [this] { findChanged(); });
  }
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  FNav->Origin = From;
  // A selection on one line is what one wants to find; a longer one is not.
  if (From != To && To - From <= 1000 && lineOf(From) == lineOf(To)) {
    const QString Picked = text(From, To);
    const QString Wanted = FFindBar->regularExpression() ? QRegularExpression::escape(Picked) : Picked;
    if (Wanted != FFindBar->pattern()) FFindBar->findField()->setText(Wanted);
  }
  const bool WasHidden = FFindBar->isHidden();
  FFindBar->show();
  FFindBar->setReplaceShown(Replace && FReplaceOffered);
  FFindBar->place();
  FFindBar->findField()->setFocus(Qt::ShortcutFocusReason);
  FFindBar->findField()->selectAll();
  if (WasHidden) findChanged();
  ensureCaretVisible();
}

void TTextView::hideFindBar() {
  if (!FFindBar || FFindBar->isHidden()) return;
  FFindBar->hide();
  FFindBar->place();
  FNav->Ticks.stop();
  FNav->Settle.stop();
  FNav->Seeking = false;
  updateScrollBar();
  ensureCaretVisible();
  setFocus(Qt::OtherFocusReason);
  viewport()->update();
}

void TTextView::findChanged() {
  TNavigation& F = *FNav;
  const QString Typed = FFindBar->pattern();
  const std::u16string Source(View(Typed));
  F.Options = {FFindBar->matchCase(), FFindBar->wholeWord(), FFindBar->regularExpression()};
  F.Source = Source;
  F.Error = F.Pattern.compile(Source, F.Options);
  F.Counter.restart();
  F.Seeking = false;
  F.MatchFrom = F.MatchTo = -1;
  F.Ticks.stop();
  viewport()->update();
  if (!F.Error.empty() || !F.Pattern.valid()) {
    showFindResult();
    return;
  }
  // Typing on looks again from where the search began, so "ab" can match where "a" did.
  startSeek(F.Origin, true);
  showFindResult();
}

bool TTextView::startSeek(qint64 Pos, bool Forward) {
  TNavigation& F = *FNav;
  if (!F.Pattern.valid()) return false;
  const qint64 Length = length();
  F.Forward = Forward;
  F.Wrapped = false;
  F.Begin = std::clamp<qint64>(Pos, 0, Length);
  const std::vector<TPos>& Starts = F.Counter.starts();
  // Where the count has been, its starts answer at once.
  if (Forward) {
    const std::size_t I = F.Counter.indexAtOrAfter(F.Begin);
    if (I < Starts.size() || (F.Counter.done() && !Starts.empty())) {
      const TPos Start = I < Starts.size() ? Starts[I] : Starts.front();
      const TFindStep M = F.Pattern.at(FStore->contiguous(), Length, Start);
      if (M.Kind == TFindStep::fkFound) {
        selectMatch(M.Start, M.End);
        F.Ticks.start();
        return true;
      }
    }
    F.Pos = F.Begin;
    F.End = Length;
  } else {
    const std::size_t I = F.Counter.indexAtOrAfter(F.Begin);
    if (F.Counter.reached() >= F.Begin && (I > 0 || (F.Counter.done() && !Starts.empty()))) {
      const TPos Start = I > 0 ? Starts[I - 1] : Starts.back();
      const TFindStep M = F.Pattern.at(FStore->contiguous(), Length, Start);
      if (M.Kind == TFindStep::fkFound) {
        selectMatch(M.Start, M.End);
        F.Ticks.start();
        return true;
      }
    }
    F.Pos = F.Begin;  // the search goes down from here
    F.End = 0;        // to here
  }
  F.Seeking = true;
  findTick();
  if (!F.Seeking && F.MatchFrom >= 0) return true;
  return false;
}

void TTextView::findTick() {
  TNavigation& F = *FNav;
  QElapsedTimer Clock;
  Clock.start();
  const qint64 Length = length();
  const char16_t* Text = FStore->contiguous();
  bool Settled = false;
  while (Clock.elapsed() < TickMilliseconds) {
    if (F.Seeking) {
      if (F.Forward) {
        const TFindStep S = F.Pattern.next(Text, Length, F.Pos, std::min(F.End, F.Pos + SearchWindow));
        if (S.Kind == TFindStep::fkFound) {
          F.Seeking = false;
          selectMatch(S.Start, S.End);
          Settled = true;
          break;  // shown at once; the count goes on in the next tick
        }
        F.Pos = S.Kind == TFindStep::fkError ? F.End : S.Resume;
        if (F.Pos >= F.End) {
          if (!F.Wrapped && F.Begin > 0 && S.Kind != TFindStep::fkError) {
            F.Wrapped = true;
            F.Pos = 0;
            F.End = F.Begin;
          } else {
            F.Seeking = false;
            Settled = true;
          }
        }
      } else {
        // The last match starting in [Low, Pos), read forward from Low.
        const qint64 Low = std::max(F.End, F.Pos - SearchWindow);
        qint64 At = Low, LastFrom = -1, LastTo = -1;
        while (At < F.Pos) {
          TFindStep S = F.Pattern.next(Text, Length, At, F.Pos);
          if (S.Kind == TFindStep::fkNone && S.Resume < F.Pos) S = F.Pattern.at(Text, Length, S.Resume);
          if (S.Kind == TFindStep::fkFound) {
            LastFrom = S.Start;
            LastTo = S.End;
            At = S.End;
          } else if (S.Kind == TFindStep::fkNone && S.Resume > At && S.Resume < F.Pos) {
            At = S.Resume;
          } else if (S.Kind == TFindStep::fkNone && S.Resume >= F.Pos) {
            break;
          } else {
            // Nothing settles at this unit (or the pattern gave up): on past it.
            At = At + 1 < Length && IsHigh(Text[At]) && IsLow(Text[At + 1]) ? At + 2 : At + 1;
          }
        }
        if (LastFrom >= 0) {
          F.Seeking = false;
          selectMatch(LastFrom, LastTo);
          Settled = true;
          break;
        }
        F.Pos = Low;
        if (F.Pos <= F.End) {
          if (!F.Wrapped && F.Begin < Length) {
            F.Wrapped = true;
            F.Pos = Length;
            F.End = F.Begin;
          } else {
            F.Seeking = false;
            Settled = true;
          }
        }
      }
      continue;
    }
    if (F.Counter.done()) break;
    F.Counter.step(F.Pattern, Text, Length, SearchWindow);
  }
  if (!F.Seeking && F.Counter.done()) {
    F.Ticks.stop();
  } else if (!F.Ticks.isActive()) {
    F.Ticks.start();
  }
  if (Settled) viewport()->update();
  showFindResult();
}

void TTextView::selectMatch(qint64 From, qint64 To) {
  FNav->MatchFrom = From;
  FNav->MatchTo = To;
  // A match inside a fold opens it.
  if (FLayout->foldCount() > 0 && (FLayout->hiddenLine(lineOf(From)) || FLayout->hiddenLine(lineOf(To)))) {
    FLayout->reveal(lineOf(From), lineOf(To));
    foldsChanged();
  }
  setSelection(From, To);
  // Somewhat away from the edges, so that the match is seen with what surrounds it.
  const qint64 Row = FLayout->placeOf(From).Row;
  if (Row < FTopRow || Row >= FTopRow + visibleRows()) scrollToRow(std::max<qint64>(0, Row - visibleRows() / 3));
  viewport()->update();
}

void TTextView::showFindResult() {
  if (!FFindBar) return;
  const TNavigation& F = *FNav;
  if (!F.Error.empty()) return FFindBar->setResult(QString::fromStdU16String(F.Error), true);
  if (F.Counter.failed()) return FFindBar->setResult(QString::fromStdU16String(F.Pattern.lastError()), true);
  if (!F.Pattern.valid()) return FFindBar->setResult(QString(), false);
  const qint64 N = qint64(F.Counter.starts().size());
  const bool Done = F.Counter.done();
  if (Done && N == 0) return FFindBar->setResult(tr("No results"), false);
  QString Text;
  if (F.MatchFrom >= 0 && F.MatchFrom < F.Counter.reached()) {
    Text = tr("%1 of %2").arg(Grouped(qint64(F.Counter.indexAtOrAfter(F.MatchFrom)) + 1), Grouped(N));
  } else {
    Text = Grouped(N);
  }
  if (!Done) Text += tr(" so far");
  FFindBar->setResult(Text, false);
}

void TTextView::textChangedUnderFind() {
  if (!FNav->Pattern.valid()) return;
  // The starts known no longer hold; with the bar open the count starts over once typing
  // pauses, not on every key.
  FNav->Counter.restart();
  FNav->Ticks.stop();
  FNav->Seeking = false;
  FNav->MatchFrom = FNav->MatchTo = -1;
  if (FFindBar && !FFindBar->isHidden()) FNav->Settle.start();
}

void TTextView::findNext() { findOnward(true); }

void TTextView::findPrevious() { findOnward(false); }

void TTextView::findOnward(bool Forward) {
  if (!FFindBar || FFindBar->pattern().isEmpty()) return showFindBar(false);
  if (!FNav->Pattern.valid()) return;
  // From the far side of the match (or selection), so the same match is not found again.
  const qint64 From = Forward ? std::max(FCaret, FAnchor) : std::min(FCaret, FAnchor);
  FNav->Origin = From;
  startSeek(From, Forward);
  showFindResult();
}

std::pair<qint64, qint64> TTextView::currentMatch() const {
  if (!FNav) return {-1, -1};
  return {FNav->MatchFrom, FNav->MatchTo};
}

qint64 TTextView::matchCount() const { return FNav ? qint64(FNav->Counter.starts().size()) : 0; }
bool TTextView::matchCountDone() const { return FNav && FNav->Counter.done(); }

void TTextView::replaceOne() {
  if (!FFindBar || !FReplaceOffered || !FNav->Pattern.valid()) return;
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  const TFindStep M = From < To ? FNav->Pattern.at(FStore->contiguous(), length(), From) : TFindStep{};
  if (M.Kind == TFindStep::fkFound && M.End == To) {
    insertText(FFindBar->replacement());
    FUndo->cut();
  }
  findNext();
}

void TTextView::replaceAll() {
  if (!FFindBar || !FReplaceOffered || !FNav->Pattern.valid()) return;
  const std::u16string With = WithCrLf(View(FFindBar->replacement()));
  const qint64 Length = length();
  const char16_t* Text = FStore->contiguous();
  // The matches first: the stretch from the first to the end of the last becomes one edit, whose
  // size is known before it is made.
  std::vector<std::pair<qint64, qint64>> Matches;
  qint64 At = 0;
  while (At < Length) {
    const TFindStep S = FNav->Pattern.next(Text, Length, At, Length);
    if (S.Kind == TFindStep::fkError) {
      FFindBar->setResult(QString::fromStdU16String(FNav->Pattern.lastError()), true);
      return;
    }
    if (S.Kind != TFindStep::fkFound) break;
    Matches.emplace_back(S.Start, S.End);
    At = S.End;
  }
  const qint64 Count = qint64(Matches.size());
  if (Count == 0) return;
  const qint64 First = Matches.front().first;
  const qint64 Last = Matches.back().second;
  qint64 Size = Last - First;
  for (const auto& [From, To] : Matches) Size += qint64(With.size()) - (To - From);
  // The line feeds of the stretch from the line index; those of the matches may go, so this is
  // at most what the new stretch holds.
  const qint64 Feeds = lineOf(Last) - lineOf(First) + Count * qint64(std::count(With.begin(), With.end(), u'\n'));
  // The new stretch is written straight into the text's room from the old one, which the undo
  // step holds anyway: one pass, no copy built aside.
  const auto Fill = [&Matches, &With, First](char16_t* Out, std::u16string_view Old) {
    qint64 Kept = First;
    for (const auto& [From, To] : Matches) {
      Out = std::copy(Old.begin() + (Kept - First), Old.begin() + (From - First), Out);
      Out = std::copy(With.begin(), With.end(), Out);
      Kept = To;
    }
  };
  {
    const TBusyCursor Busy(Last - First > (1 << 22));
    FUndo->cut();
    editFilled(First, Last - First, Size, Feeds, Fill, TUndoStep::umNone);
    FUndo->cut();
  }
  FNav->Settle.stop();
  FNav->Counter.restart();
  FNav->MatchFrom = FNav->MatchTo = -1;
  FNav->Ticks.start();
  FFindBar->setResult(tr("%1 replaced").arg(Grouped(Count)), false);
}

std::vector<std::pair<qint64, qint64>> TTextView::matchesIn(qint64 From, qint64 To) const {
  std::vector<std::pair<qint64, qint64>> Out;
  if (!FFindBar || FFindBar->isHidden() || !FNav->Pattern.valid() || From >= To) return Out;
  // A copy of the stretch with some context: painting must not move the text's gap.
  const qint64 Low = std::max<qint64>(0, From - PaintContext);
  const qint64 High = std::min(length(), To + PaintContext);
  const std::u16string Part = FStore->text(Low, High - Low);
  const qint64 N = qint64(Part.size());
  qint64 At = From - Low;
  while (At < To - Low) {
    const TFindStep S = FNav->Pattern.next(Part.data(), N, At, To - Low);
    if (S.Kind != TFindStep::fkFound) {
      if (S.Kind == TFindStep::fkNone && S.Resume < To - Low) {
        const TFindStep M = FNav->Pattern.at(Part.data(), N, S.Resume);
        if (M.Kind == TFindStep::fkFound) Out.emplace_back(Low + M.Start, Low + M.End);
        At = M.Kind == TFindStep::fkFound ? M.End : S.Resume + 1;
        continue;
      }
      break;
    }
    Out.emplace_back(Low + S.Start, Low + S.End);
    At = S.End;
  }
  return Out;
}

}  // namespace brakolin::editor

// What the editor view keeps for finding one's way: the search (pattern, count of matches,
// current match, a search for the next that goes on a step at a time), the paths of values and
// the keys.
#pragma once

#include <QAction>
#include <QMenu>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include "editor/detail/FindEngine.h"
#include "editor/detail/JsonPath.h"

namespace brakolin::editor {

// Units a search or the reading of the nesting takes in one step; steps go on until a tick's
// time is spent.
constexpr qint64 SearchWindow = 1 << 20;
// A tick gives the window back after this long, so that typing is never held up for more.
constexpr int TickMilliseconds = 12;

// 1204 as "1,204".
inline QString Grouped(qint64 N) {
  QString Digits = QString::number(N);
  for (qsizetype I = Digits.size() - 3; I > 0; I -= 3) Digits.insert(I, QLatin1Char(','));
  return Digits;
}

struct TNavigation {
  explicit TNavigation(const TTextStore& Store) : Paths(Store) {}

  TFindPattern Pattern;
  TFindOptions Options;
  std::u16string Source;  // the pattern as typed
  std::u16string Error;   // why it cannot be used, or empty
  TMatchCounter Counter;
  qint64 Origin = 0;  // where typing a pattern looks from
  qint64 MatchFrom = -1;
  qint64 MatchTo = -1;

  // A search under way: forward from Pos towards End, or backward below Hi down to Floor, then
  // once round the other side of where it began (Begin).
  bool Seeking = false;
  bool Forward = true;
  bool Wrapped = false;
  qint64 Begin = 0;
  qint64 Pos = 0;
  qint64 End = 0;

  QTimer Ticks;     // steps of the search and the count between events
  QTimer Settle;    // a count starts over once typing in the text pauses
  QAction* Find = nullptr;
  QAction* Replace = nullptr;
  QAction* Next = nullptr;
  QAction* Previous = nullptr;
  QAction* GoToLine = nullptr;
  QAction* CopyPath = nullptr;
  QMenu* Folding = nullptr;  // the fold entries, their keys live on the view

  TJsonPaths Paths;
  QTimer PathIdle;    // reads the nesting ahead between events, so that far paths come quickly
  QTimer PathSettle;  // and starts once the text has been still for a moment
  bool PathAwaited = false;  // a caret path was asked for beyond the states read so far
};

}  // namespace brakolin::editor

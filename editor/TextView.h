// The editors of the window: a text view of our own that stays quick on documents of hundreds
// of megabytes and on lines of any length. It holds the exact text, every line break as CR LF
// however it came (typed, pasted, dropped, or sent by an input tool), wraps it at
// the view's width (or scrolls sideways), and lays out, colours and paints only the rows on screen.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMenu;

namespace brakolin::editor {

class TTextStore;
class TTextReading;
class TCellWidths;
class TFoldedLayout;
class TJsonColourer;
class TUndoStack;
class TUnits;
class TGutter;
class TShapedRow;
class TShapedRows;
class TFindBar;
struct TNavigation;
struct TUndoStep;
class TDecodedPaste;

// A JSON text editor: typing, selection by mouse and keys, clipboard, undo and redo, input
// methods, line numbers, marks of changed lines and of an error's spot. Positions count UTF-16
// units and never fall between the CR and LF of a line break. A change happens whole with its
// undo step, or not at all: when memory runs out, std::bad_alloc goes on and the text, its
// history and its caret are as they were.
class TTextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Colours of the token styles (indexed by style number), the gutter and the marks.
  struct TColours {
    std::array<QColor, 16> Styles;
    std::array<QColor, 16> StylePapers;  // a background of the style's own, where valid
    QColor Paper, Text, Selection, SelectedText, Caret;
    QColor GutterPaper, GutterText, ChangeMark, Spot;
  };

  // Receives a text piece by piece.
  using TTextSink = std::function<void(std::u16string_view Piece)>;

  // A whole text built up piece by piece apart from any view, on any thread, for
  // setWholeTextBuilt to show at once.
  class TTextBuilder {
   public:
    // SizeHint (units, may be 0) is room made at once.
    explicit TTextBuilder(qint64 SizeHint);
    // Empties Emptied as clearAll() does (on its thread), and builds in the room its text took,
    // whose pages are mapped already: a text replacing one of about its size then costs no fresh
    // memory.
    TTextBuilder(TTextView& Emptied, qint64 SizeHint);
    ~TTextBuilder();
    TTextBuilder(const TTextBuilder&) = delete;
    TTextBuilder& operator=(const TTextBuilder&) = delete;
    // Adds Piece at the end; its line breaks become CR LF, also a CR and LF in two pieces. The
    // nesting is not read here: the view reads it between events once the text is shown.
    void append(std::u16string_view Piece);
    // Empties what was built so far, keeping its room for what is built next.
    void clear();
    // Units built so far.
    qint64 length() const;
    // Units [From, To) built so far.
    QString text(qint64 From, qint64 To) const;

   private:
    friend class TTextView;
    std::unique_ptr<TTextStore> FStore;
    bool FPendingCr = false;
    std::u16string FMended;  // scratch for a piece whose breaks need mending
  };

  // The text as it stood when the reading began, read from other threads while the view goes on
  // changing: an edit keeps aside only what it removes that is still to be read, so typing never
  // waits for the reading. Destroyed on the view's thread; it may outlive the view.
  class TReading {
   public:
    ~TReading();
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;
    // Units of the text as it stood.
    qint64 length() const;
    // Copies units [From, From + Count) of it to Out; raises std::bad_alloc when an edit found
    // no memory to keep what it removed.
    void read(qint64 From, qint64 Count, char16_t* Out);
    // Units before Pos will not be read again.
    void forget(qint64 Pos);

   private:
    friend class TTextView;
    explicit TReading(TTextStore& Store);
    std::unique_ptr<TTextReading> FImpl;
  };

  explicit TTextView(QWidget* Parent = nullptr);
  ~TTextView() override;

  // Whether long lines wrap at the view's width (the default); otherwise each line takes one
  // row and the view scrolls sideways.
  void setWordWrap(bool Wrap);
  bool wordWrap() const;

  // The whole text, lines joined by CR LF, no break after the last line; NULs included.
  QString wholeText() const;
  std::u16string wholeText16() const;
  // Units [From, To) of the text.
  QString text(qint64 From, qint64 To) const;
  // Replaces the whole text as a fresh one: line breaks become CR LF, undo history and marks
  // are emptied, the caret goes to the start.
  void setWholeText(QStringView Text);
  // Replaces the whole text as setWholeText does, with the pieces that Produce hands to the sink
  // it is given, in order; SizeHint (units, may be 0) is room to make at once. When Produce
  // raises, the view is left empty and the exception goes on.
  void setWholeTextFrom(const std::function<void(const TTextSink& Sink)>& Produce, qint64 SizeHint);
  // Replaces the whole text with what Built holds, as setWholeText does; Built is left empty.
  // With KeepView the caret, the selection and the scroll stay where they are: for a text whose
  // beginning was shown already.
  void setWholeTextBuilt(TTextBuilder& Built, bool KeepView);
  // Begins a reading of the text as it is now, for other threads.
  std::unique_ptr<TReading> startReading();
  // Empties the editor together with its undo history and marks.
  void clearAll();
  // Adds Line as a new last line (not undoable, like setting the text).
  void appendLine(QStringView Line);
  // Inserts the clipboard's text at the caret, over the selection, as one undoable change; with
  // Fresh it replaces the whole text as setTextAsPasted does. When the text cannot be had whole
  // (its owner stops answering, goes away or refuses) it raises std::runtime_error saying why,
  // and the text stays as it was.
  void pasteClipboard(bool Fresh = false);
  // Inserts the primary selection's text at the caret (the middle button's paste), failing as
  // pasteClipboard does.
  void pasteSelection();
  // How long a silent owner of the clipboard is waited for, in milliseconds.
  void setPasteWait(int Ms) { FPasteWaitMs = Ms; }
  // Inserts UTF-8 text that came in Pieces as pasteClipboard inserts the clipboard's text (with
  // Fresh, in place of the whole text), decoded as QString::fromUtf8 decodes the pieces joined.
  void insertUtf8(const std::vector<std::string_view>& Pieces, bool Fresh);
  // Replaces the whole text with Text as the one change of a history otherwise empty: undo
  // empties the editor, the old text is not kept. Line breaks become CR LF, the caret goes to
  // the end. When memory runs out the old text and history stay.
  void setTextAsPasted(QStringView Text);
  // Replaces the selection with Text as one undoable change; line breaks become CR LF.
  void insertText(QStringView Text);
  // Replaces the whole text with Text as one undoable change (none when it is the same text);
  // line breaks become CR LF and the caret goes to the start.
  void replaceWholeText(QStringView Text);
  // Takes back the last change, if any; makes the last taken back change again.
  void undoStep();
  void redoStep();
  bool isUndoAvailable() const;
  bool isRedoAvailable() const;
  // True when the line (0-based) carries the gutter's mark of a changed line; the view itself
  // marks none, a subclass keeping track of changes says which.
  virtual bool isLineChanged(qint64 Line) const;

  qint64 length() const;
  qint64 lineCount() const;
  // Start and end (before the line break) of a 0-based line.
  qint64 lineStart(qint64 Line) const;
  qint64 lineEnd(qint64 Line) const;
  // The 0-based line holding Pos.
  qint64 lineOf(qint64 Pos) const;
  // Display rows of the whole text at the current width.
  qint64 rowCount() const;
  // The caret's line of text (not display row), 1-based.
  int caretLine() const;
  // UTF-16 units of the caret's line before the caret, plus one.
  int caretCharIndex() const;
  qint64 caretPosition() const { return FCaret; }
  qint64 anchorPosition() const { return FAnchor; }
  // Moves the caret to Caret with the selection reaching back to Anchor.
  void setSelection(qint64 Anchor, qint64 Caret);
  void selectAll();
  QString selectedText() const;
  bool hasSelection() const { return FCaret != FAnchor; }
  // Whether typed text takes the place of the character after the caret (Insert toggles it).
  bool overwriteMode() const { return FOverwrite; }
  void copy() const;
  void cut();
  // True when the text holds a character above code 32.
  bool hasContent() const;
  // A hash of units [From, To), read in place.
  quint64 textHash(qint64 From, qint64 To) const;
  // Where the character at Pos is drawn, in viewport coordinates.
  QRect cellRect(qint64 Pos) const;
  // First display row shown.
  qint64 topRow() const { return FTopRow; }
  // First cell shown of each row, when lines do not wrap.
  qint64 leftCell() const { return FLeftCell; }
  // The display row of Pos.
  qint64 rowOf(qint64 Pos) const;
  // Rows that fit on screen.
  int visibleRows() const;
  // Cells that fit across the view.
  int visibleColumns() const;

  // Marks a character or two at Index (UTF-16 units, -1 = the line break ending the line
  // before) of the 0-based Line, clamped to the text, and brings it into view.
  void markSpot(int Line, int Index);
  void clearSpotMark();
  // The marked range [first, second) in UTF-16 units, or an empty range.
  std::pair<long, long> spotRange() const { return {long(FSpotFrom), long(FSpotTo)}; }

  // Opens the find bar under the text, with the replacement field when Replace and replacing
  // is offered, its pattern taken from a one-line selection; the find field gets the focus.
  void showFindBar(bool Replace);
  // Closes the find bar; the focus comes back to the text, the match left selected.
  void hideFindBar();
  // The find bar, once opened (nullptr before).
  TFindBar* findBar() const { return FFindBar; }
  // Whether the find bar offers replacing (by default it does).
  void setReplaceOffered(bool Offered) { FReplaceOffered = Offered; }
  bool replaceOffered() const { return FReplaceOffered; }
  // Selects the next (previous) match of the find bar's pattern, wrapping round the text; a far
  // match is looked for a step at a time while the window goes on.
  void findNext();
  void findPrevious();
  // Replaces the selected match and selects the next; replaces every match as one undoable
  // change (the replacement is taken as it stands).
  void replaceOne();
  void replaceAll();
  // The find bar's current match, or {-1, -1}.
  std::pair<qint64, qint64> currentMatch() const;
  // Matches known so far and whether the count is complete.
  qint64 matchCount() const;
  bool matchCountDone() const;
  // The path of the JSON value at Pos (records[3].name), or empty where there is none or the
  // text does not read as JSON up to Pos.
  QString pathAt(qint64 Pos) const;
  QString caretPath() const { return pathAt(FCaret); }
  // The caret's path when it comes at a small cost; nothing when the nesting is not yet read
  // that far: it is then read on between events, and statusChange() tells when it is there.
  std::optional<QString> caretPathSoon();
  // Puts off the reading of the nesting ahead between events while another task wants the
  // processor; it goes on from where it stood once let go (a path asked for meanwhile waits).
  void holdReadingAhead(bool Hold);
  bool readingAheadHeld() const { return FReadingHeld; }
  // Folding of objects and arrays that span lines (0-based lines): a folded block shows as its
  // first line with its count, the lines under it hidden; the caret never rests inside.
  bool foldLine(qint64 Line);
  bool unfoldLine(qint64 Line);
  void toggleFold(qint64 Line);
  // Folds the innermost block holding the caret; opens the fold of the caret's line.
  void foldAtCaret();
  void unfoldAtCaret();
  void foldAll();
  void unfoldAll();
  // Folds every block at Level (1 the outermost) and deeper.
  void foldToLevel(int Level);
  bool isFolded(qint64 Line) const;
  bool isLineHidden(qint64 Line) const;
  // Whether Line opens a block that can be folded (judged from the line alone).
  bool opensBlock(qint64 Line) const;
  qint64 foldCount() const;
  // Bytes held for finding one's way: the starts of matches, the saved nesting states, folds.
  qint64 navigationMemory() const;
  // Puts the caret at the 1-based Line and Column (UTF-16 units), clamped to the text, and
  // brings the line into view.
  void goToLine(qint64 Line, qint64 Column = 1);
  // Asks for a line, or line:column, and goes there.
  void showGoToLine();

  void setColours(const TColours& Colours);
  const TColours& colours() const { return FColours; }
  // The font the text is drawn in.
  QFont textFont() const { return FFont; }
  // The menu shown on a right click; the caller owns it.
  QMenu* createContextMenu(QWidget* Parent);

  QSize sizeHint() const override { return {400, 200}; }
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

 Q_SIGNALS:
  // The text changed.
  void textChanged();
  // The caret, the selection or the text changed.
  void statusChange();

 protected:
  // Lines First..Last (0-based) are about to change.
  virtual void linesChanging(qint64 First, qint64 Last);
  // The change began on Line and added LinesAdded lines (removed, when negative).
  virtual void linesChanged(qint64 Line, qint64 LinesAdded);
  // The whole text was set (replaced as a fresh text, or as one undoable change).
  virtual void textReset();
  // True while undo or redo changes the text.
  bool replayingHistory() const { return FReplaying; }

  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void timerEvent(QTimerEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  friend class TGutter;
  friend class TFindBar;
  friend class TTextViewAccessible;

  // Writes the units of a change in place: Out, and the text the change removes.
  using TFill = std::function<void(char16_t* Out, std::u16string_view Removed)>;
  // Replaces Count units at At with Text (CR LF already) as one undoable change.
  void edit(qint64 At, qint64 Count, std::u16string_view Text, int Merge);
  // The same with Units units that Fill writes, at most Feeds of them line feeds.
  void editFilled(qint64 At, qint64 Count, qint64 Units, qint64 Feeds, const TFill& Fill, int Merge);
  // Changes the text without touching the history: Removed (at At) gives way to Text.
  void apply(qint64 At, std::u16string_view Removed, std::u16string_view Text);
  // The same, for Count units at At that are taken out of the text into Taken, without a copy
  // when they are most of it.
  void apply(qint64 At, qint64 Count, TUnits& Taken, std::u16string_view Text);
  // Where every change of the text meets: Count units at At (Removed, or taken into Taken)
  // give way to Units units that Fill writes.
  void replace(qint64 At, qint64 Count, std::u16string_view Removed, TUnits* Taken, qint64 Units, qint64 Feeds,
               const TFill& Fill);
  void afterChange(qint64 At, qint64 Removed, qint64 Inserted);
  void replaceSelection(std::u16string_view Text, int Merge);
  void moveCaret(qint64 Pos, bool Extend, bool KeepCell = false);
  void caretChanged();
  void ensureCaretVisible();
  void scrollToRow(qint64 Row);
  void updateScrollBar();
  // After a change of the text or of the lines' lengths: the widest line's units for the
  // sideways scroll range.
  void measureWidest(qint64 At, qint64 Inserted);
  // Makes the text's new content shown, once the store holds it; Removed is the old text as
  // assistive tools are told it; NestingRead when the paths' states were saved as the text
  // arrived; LaidOut when the rows were worked out already.
  void afterReset(qint64 OldLength, const QString& Removed, bool NestingRead = false, bool LaidOut = false);
  // Makes Fresh the whole text, as a fresh one; when its layout finds no memory the old text stays.
  void takeWholeStore(TTextStore& Fresh);
  // Sets the whole text with Set as the one change of a history otherwise empty.
  void setWholeAsPasted(const std::function<void()>& Set);
  // Replaces the selection (with Fresh, the whole text, as setTextAsPasted does) with the text
  // Decoded holds, as one undoable change; with OwnStep the change is a step of its own.
  void takePasted(TDecodedPaste& Decoded, bool Fresh, bool OwnStep);
  // Pastes Mode's text read from the X server by a connection of our own; false when it is for
  // the toolkit's road (another platform, our own text, no UTF-8 text on offer).
  bool pasteOwnRoad(int Mode, bool Fresh);
  void updateFont();
  void updateColumns();
  qint64 hit(const QPoint& ViewportPoint) const;
  // The character under a viewport point (a cluster's first unit), or -1 where there is none.
  qint64 hitCharacter(const QPoint& ViewportPoint) const;
  // Caret stops: the grapheme cluster after or before Pos (a CR LF pair is one).
  qint64 nextChar(qint64 Pos) const;
  qint64 previousChar(qint64 Pos) const;
  // The code point before Pos, which Backspace takes.
  qint64 previousCodePoint(qint64 Pos) const;
  // The cluster edge after (Step 1) or before (Step -1) Pos within its line, or Pos itself
  // when it is one already (Step 0 moves back to the cluster's start).
  qint64 clusterEdge(qint64 Pos, int Step) const;
  qint64 nextWord(qint64 Pos) const;
  qint64 previousWord(qint64 Pos) const;
  std::pair<qint64, qint64> wordAt(qint64 Pos) const;
  // What a double click at Pos selects: a whole number, or the word.
  std::pair<qint64, qint64> tokenAt(qint64 Pos) const;
  // Units of the line holding Pos, with the line break after it.
  std::pair<qint64, qint64> wholeLineAt(qint64 Pos) const;
  // Home and End: the display row's edge first, then the line's.
  qint64 homeTarget() const;
  qint64 endTarget() const;
  // Moves the caret to Pos while a double or triple click's drag extends the selection by
  // its unit.
  void extendByUnit(qint64 Pos);
  // Begins dragging the selection out, as text; a move takes it away unless it was dropped
  // back into this view.
  void dragSelection();
  qint64 rowMove(qint64 Rows) const;
  qint64 boundary(qint64 Pos) const;
  void deleteBackward(bool Word);
  void deleteForward(bool Word);
  void restartBlink();
  // A display row on screen that needs shaping: its units, where it starts across, and its
  // layout; Row is null for rows on the road of cells.
  struct TRowShape {
    qint64 From = 0, To = 0;
    qreal X = 0;
    const TShapedRow* Row = nullptr;
  };
  TRowShape shapeOf(qint64 Row) const;
  // Where the caret before Pos stands across the viewport, and the character at Pos drawn.
  qreal caretX(qint64 Pos) const;
  void paintRow(QPainter& P, qint64 Row, int Y, const QRect& Clip);
  // Styles of units [From, To) for the paint under way, within what is left of its lexing budget;
  // plain where the colours are not known yet, with idle steps set going to find them.
  void paintStyles(qint64 From, qint64 To, std::uint8_t* Out);
  void paintShapedRow(QPainter& P, qint64 Row, int Y, const TRowShape& Shape);
  QRect caretRect() const;
  void setPrimarySelection() const;
  // The keys for finding one's way in the text, and their entries in the context menu.
  void installNavigation();
  void installFolding(QMenu* Menu);
  void addNavigationActions(QMenu* Menu);
  // The text changed from At on.
  void navigationEdited(qint64 At);
  // The find bar's pattern or options changed: compile, then look from the origin.
  void findChanged();
  void findTick();
  void textChangedUnderFind();
  // Selects the next match after the selection, or the one before it.
  void findOnward(bool Forward);
  // Starts looking for a match from Pos; true when one was found at once.
  bool startSeek(qint64 Pos, bool Forward);
  void selectMatch(qint64 From, qint64 To);
  void showFindResult();
  // After folds changed: the view's rows, scroll range and caret follow.
  void foldsChanged();
  // Draws the count of a folded block after its first line.
  void paintFoldMark(QPainter& P, qint64 Line, qreal X, int Y);
  // Matches of the find bar's pattern starting in [From, To), for painting.
  std::vector<std::pair<qint64, qint64>> matchesIn(qint64 From, qint64 To) const;

  std::unique_ptr<TTextStore> FStore;
  std::unique_ptr<TCellWidths> FWidths;
  std::unique_ptr<TFoldedLayout> FLayout;  // rows of the text, folded blocks left out
  std::unique_ptr<TJsonColourer> FColourer;
  std::unique_ptr<TUndoStack> FUndo;
  std::unique_ptr<TShapedRows> FShaped;
  TGutter* FGutter = nullptr;
  std::unique_ptr<TNavigation> FNav;
  TFindBar* FFindBar = nullptr;
  bool FReplaceOffered = true;

  qint64 FCaret = 0;
  qint64 FAnchor = 0;
  qint64 FPreferredCell = -1;  // cell kept while moving up and down
  qint64 FTopRow = 0;
  qint64 FLeftCell = 0;  // unwrapped: the first cell shown
  qint64 FWidest = 0;    // unwrapped: units of the longest line, or more after edits shortened it
  qint64 FSpotFrom = 0;
  qint64 FSpotTo = 0;
  QString FPreedit;
  qint64 FColourPending = -1;  // where the idle colouring is heading
  qint64 FPaintColourLeft = 0;  // lexing the paint under way may still do

  QFont FFont;
  qreal FCellWidth = 8;
  int FRowHeight = 16;
  int FAscent = 12;
  int FPad = 4;
  TColours FColours;

  QBasicTimer FBlink;
  QBasicTimer FIdleColour;   // colours far stretches of long lines bit by bit
  bool FReadingHeld = false;  // holdReadingAhead
  bool FPathsHeld = false;    // the reading ahead stopped while held, to go on after
  QBasicTimer FAutoScroll;   // scrolls while a drag is outside the view
  bool FReplaying = false;  // undo or redo is changing the text
  bool FCaretShown = true;
  bool FDragging = false;
  QPoint FDragPoint;
  bool FOverwrite = false;
  // Clicks: the last double click's time and place (a third click selects the line), the unit a
  // drag extends by (0 characters, 1 words or numbers, 2 lines) and the first one selected.
  QElapsedTimer FDoubleClicked;
  QPoint FDoubleClickPoint;
  int FSelectUnit = 0;
  qint64 FUnitFrom = 0, FUnitTo = 0;
  // A press inside the selection may begin dragging it out; FDropMoved tells a drag of ours
  // that it was dropped back in here and moved already.
  bool FDragPending = false;
  QPoint FPressPoint;
  bool FDraggingOut = false;
  bool FDropMoved = false;
  int FPasteWaitMs = 5000;
};

}  // namespace brakolin::editor

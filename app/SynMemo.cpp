// The JSON text editor of the window.
#include "app/SynMemo.h"

#include <Qsci/qscilexerjson.h>

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFont>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/Drops.h"
#include "text/Text.h"

namespace brakolin {

namespace {

// Utf8 with every CR or LF that is not part of a CR LF pair made a CR LF pair.
QByteArray WithCrLf(QByteArray Utf8) {
  const char* const P = Utf8.constData();
  const qsizetype N = Utf8.size();
  qsizetype Lone = 0;
  for (qsizetype I = 0; I < N; ++I) {
    if (P[I] == '\r' && I + 1 < N && P[I + 1] == '\n') {
      ++I;
    } else if (P[I] == '\r' || P[I] == '\n') {
      ++Lone;
    }
  }
  if (Lone == 0) return Utf8;
  QByteArray Out;
  Out.reserve(N + Lone);
  for (qsizetype I = 0; I < N; ++I) {
    if (P[I] == '\r' || P[I] == '\n') {
      Out.append("\r\n", 2);
      if (P[I] == '\r' && I + 1 < N && P[I + 1] == '\n') ++I;
    } else {
      Out.append(P[I]);
    }
  }
  return Out;
}

// The highlighter's styles and the kinds of token they show.
constexpr std::pair<int, TToken> StyleTokens[] = {
    {QsciLexerJSON::Default, TToken::Plain},
    {QsciLexerJSON::Number, TToken::Number},
    {QsciLexerJSON::String, TToken::String},
    {QsciLexerJSON::UnclosedString, TToken::UnclosedString},
    {QsciLexerJSON::Property, TToken::MemberName},
    {QsciLexerJSON::EscapeSequence, TToken::Escape},
    {QsciLexerJSON::CommentLine, TToken::Comment},
    {QsciLexerJSON::CommentBlock, TToken::Comment},
    {QsciLexerJSON::Operator, TToken::Operator},
    {QsciLexerJSON::IRI, TToken::Iri},
    {QsciLexerJSON::IRICompact, TToken::CompactIri},
    {QsciLexerJSON::Keyword, TToken::Keyword},
    {QsciLexerJSON::KeywordLD, TToken::LdKeyword},
    {QsciLexerJSON::Error, TToken::Error},
};

int StyleOf(TToken Kind) {
  for (const auto& [Style, Token] : StyleTokens)
    if (Token == Kind) return Style;
  return QsciLexerJSON::Default;
}

QFont EditorFont(int PointSize) {
  QFont Font(QStringLiteral("Courier New"), PointSize);
  Font.setStyleHint(QFont::TypeWriter);
  Font.setFixedPitch(true);
  return Font;
}

}  // namespace

TSynMemo::TSynMemo(QWidget* Parent) : QsciScintilla(Parent) {
  setUtf8(true);
  SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);

  const QFont Font = EditorFont(10);
  FLexer = new QsciLexerJSON(this);
  FLexer->setDefaultFont(Font);
  FLexer->setFont(Font);  // every style of the highlighter
  setLexer(FLexer);
  setFont(Font);

  // Set after the highlighter, which restyles the margins when it is attached.
  setMarginsFont(EditorFont(8));
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginMarkerMask(0, 0);
  // Beside the numbers, the marks of the error's line and of modified lines.
  setMarginType(1, SymbolMargin);
  setMarginWidth(1, 14);
  setMarginMarkerMask(1, (1 << SpotMarker) | (1 << ModifiedMarker));
  setFolding(NoFoldStyle);
  setWrapMode(WrapNone);
  // The horizontal scroll range follows the widest line shown instead of a fixed width.
  SendScintilla(SCI_SETSCROLLWIDTH, 1);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);

  // Large documents are styled in the background instead of all at once on a jump to the end.
  SendScintilla(SCI_SETIDLESTYLING, SC_IDLESTYLING_ALL);
  // Measured glyph positions are kept for many more lines than the default, so that long lines
  // are not measured again on every change.
  SendScintilla(SCI_SETPOSITIONCACHE, PositionCacheSize);

  // The error spot: a box round the character, drawn under the text so that it stays readable.
  SendScintilla(SCI_INDICSETSTYLE, SpotIndicator, INDIC_FULLBOX);
  SendScintilla(SCI_INDICSETALPHA, SpotIndicator, 90);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, SpotIndicator, 255);
  SendScintilla(SCI_INDICSETUNDER, SpotIndicator, 1);
  SendScintilla(SCI_MARKERDEFINE, SpotMarker, SC_MARK_SHORTARROW);
  SendScintilla(SCI_MARKERDEFINE, ModifiedMarker, SC_MARK_LEFTRECT);
  applyTheme();

  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int Updated) {
    if (Updated & (SC_UPDATE_CONTENT | SC_UPDATE_SELECTION)) Q_EMIT statusChange();
  });
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int Position, int ModificationType, const char*, int Length, int LinesAdded) {
            onModified(Position, ModificationType, Length, LinesAdded);
          });
  fitLineNumbers();
}

QString TSynMemo::wholeText() const {
  const long Length = SendScintilla(SCI_GETLENGTH);
  if (Length <= 0) return {};
  // The document's own buffer, read up to its length: NULs inside the text are kept.
  const auto* Data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return QString::fromUtf8(Data, Length);
}

std::u16string TSynMemo::wholeText16() const {
  const long Length = SendScintilla(SCI_GETLENGTH);
  if (Length <= 0) return {};
  const auto* Data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  TUtf8Error Error;
  std::u16string Text = Utf8ToUtf16(std::string_view(Data, size_t(Length)), &Error);
  // The document only ever receives valid UTF-8 from Qt; should that change, Qt's decoder
  // replaces bad bytes instead of stopping at them.
  if (Error.Failed) return QString::fromUtf8(Data, Length).toStdU16String();
  return Text;
}

void TSynMemo::insertUtf16(QStringView Text) {
  if (Text.isEmpty()) return;
  const QByteArray Utf8 = WithCrLf(Text.toUtf8());
  // Room for all of it at once, rather than the buffer growing and copying as it fills.
  SendScintilla(SCI_ALLOCATE, long(SendScintilla(SCI_GETLENGTH) + Utf8.size() + 1));
  // Appended with its length, so a NUL does not end the text early.
  SendScintilla(SCI_APPENDTEXT, uintptr_t(Utf8.size()), Utf8.constData());
}

void TSynMemo::setWholeText(QStringView Text) {
  FTracking = false;
  SendScintilla(SCI_SETUNDOCOLLECTION, 0);
  SendScintilla(SCI_CLEARALL);
  insertUtf16(Text);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  FTracking = true;
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETSAVEPOINT);
  SendScintilla(SCI_GOTOPOS, 0);
  FSpotShown = false;
  SendScintilla(SCI_MARKERDELETEALL, SpotMarker);
  setUnmodified();
  Q_EMIT statusChange();
}

void TSynMemo::replaceWholeText(QStringView Text) {
  const QByteArray Utf8 = WithCrLf(Text.toUtf8());
  const long Length = SendScintilla(SCI_GETLENGTH);
  const auto* Old = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  // The same text again would only add a step that undo takes back without a visible change.
  if (Length != Utf8.size() || std::memcmp(Old, Utf8.constData(), size_t(Length)) != 0) {
    FTracking = false;
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, 0UL, Length);
    SendScintilla(SCI_REPLACETARGET, uintptr_t(Utf8.size()), Utf8.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    FTracking = true;
  }
  SendScintilla(SCI_GOTOPOS, 0);
  setUnmodified();
  Q_EMIT statusChange();
}

void TSynMemo::setUnmodified() {
  FChanges.reset(int(SendScintilla(SCI_GETLINECOUNT)));
  SendScintilla(SCI_MARKERDELETEALL, ModifiedMarker);
}

QList<int> TSynMemo::modifiedLines() const {
  QList<int> Lines;
  for (long Line = SendScintilla(SCI_MARKERNEXT, 0L, 1L << ModifiedMarker); Line >= 0;
       Line = SendScintilla(SCI_MARKERNEXT, Line + 1, 1L << ModifiedMarker)) {
    Lines << int(Line);
  }
  return Lines;
}

uint64_t TSynMemo::lineHash(int Line) const {
  const long Start = SendScintilla(SCI_POSITIONFROMLINE, long(Line));
  const long End = SendScintilla(SCI_GETLINEENDPOSITION, long(Line));
  // Copied out rather than read in place: reaching the document's buffer directly would move its
  // gap, at a cost that grows with the text.
  FLineBytes.resize(size_t(End - Start) + 1);
  SendScintilla(SCI_GETTEXTRANGE, Start, End, FLineBytes.data());
  return std::hash<std::string_view>()(std::string_view(FLineBytes.data(), size_t(End - Start)));
}

void TSynMemo::showModified(int Line, bool Modified) {
  const bool Shown = (SendScintilla(SCI_MARKERGET, long(Line)) & (1L << ModifiedMarker)) != 0;
  if (Modified && !Shown) SendScintilla(SCI_MARKERADD, long(Line), long(ModifiedMarker));
  if (!Modified && Shown) SendScintilla(SCI_MARKERDELETE, long(Line), long(ModifiedMarker));
}

void TSynMemo::clearAll() {
  setWholeText({});
  SendScintilla(SCI_MARKERDELETEALL, -1L);
}

void TSynMemo::appendLine(QStringView Line) {
  if (SendScintilla(SCI_GETLENGTH) > 0) insertUtf16(u"\r\n");
  insertUtf16(Line);
}

void TSynMemo::pasteClipboard(bool Fresh) {
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (Data && Data->hasText()) {
    const QByteArray Utf8 = WithCrLf(Data->text().toUtf8());
    // A fresh text is not marked line by line only for the marks to be taken off again.
    FTracking = !Fresh;
    // Inserted with its length, so a NUL on the clipboard does not cut the text.
    SendScintilla(SCI_BEGINUNDOACTION);
    if (!SendScintilla(SCI_GETSELECTIONEMPTY)) SendScintilla(SCI_REPLACESEL, "");
    SendScintilla(SCI_ADDTEXT, uintptr_t(Utf8.size()), Utf8.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    FTracking = true;
    SendScintilla(SCI_SCROLLCARET);
  }
  if (Fresh) setUnmodified();
}

QByteArray TSynMemo::fromMimeData(const QMimeData* Source, bool& Rectangular) const {
  // Keyboard pastes and drops come through here; their line breaks become CR LF as well.
  return WithCrLf(QsciScintilla::fromMimeData(Source, Rectangular));
}

void TSynMemo::undoStep() { SendScintilla(SCI_UNDO); }

int TSynMemo::caretLine() const {
  return int(SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS))) + 1;
}

int TSynMemo::caretCharIndex() const {
  const long Pos = SendScintilla(SCI_GETCURRENTPOS);
  const long Line = SendScintilla(SCI_LINEFROMPOSITION, Pos);
  const long Start = SendScintilla(SCI_POSITIONFROMLINE, Line);
  const auto Count = [this](long From, long To) {
    return SendScintilla(SCI_COUNTCODEUNITS, From, To);
  };
  long Units;
  if (FAnchorLine == Line && FAnchorPos >= Start && Pos >= FAnchorPos) {
    Units = FAnchorUnits + Count(FAnchorPos, Pos);
  } else if (FAnchorLine == Line && FAnchorPos >= Start && FAnchorPos - Pos < Pos - Start) {
    Units = FAnchorUnits - Count(Pos, FAnchorPos);
  } else {
    Units = Count(Start, Pos);
  }
  FAnchorPos = Pos;
  FAnchorLine = Line;
  FAnchorUnits = Units;
  return int(Units) + 1;
}

bool TSynMemo::hasContent() const {
  // From both ends: typing into a blank text finds the new character at once.
  long Low = 0;
  long High = SendScintilla(SCI_GETLENGTH) - 1;
  const auto Above32 = [this](long Pos) {
    return static_cast<unsigned char>(SendScintilla(SCI_GETCHARAT, Pos)) > 32;
  };
  for (; Low <= High; ++Low, --High) {
    if (Above32(Low) || Above32(High)) return true;
  }
  return false;
}

void TSynMemo::markSpot(int Line, int Index) {
  clearSpotMark();
  const long LineCount = SendScintilla(SCI_GETLINECOUNT);
  if (Line >= LineCount) {
    Line = int(LineCount) - 1;
    Index = std::numeric_limits<int>::max();
  }
  if (Line < 0) Line = 0;

  long Pos;
  if (Index < 0) {
    Pos = Line == 0 ? 0 : SendScintilla(SCI_GETLINEENDPOSITION, Line - 1);
  } else {
    const long Start = SendScintilla(SCI_POSITIONFROMLINE, Line);
    const long End = SendScintilla(SCI_GETLINEENDPOSITION, Line);
    const long Units = SendScintilla(SCI_COUNTCODEUNITS, Start, End);
    Pos = Index >= Units ? End : SendScintilla(SCI_POSITIONRELATIVECODEUNITS, Start, long(Index));
  }

  // At a line break or the end of the text there is nothing to underline, so the character
  // before the spot is taken with it.
  const long PosLine = SendScintilla(SCI_LINEFROMPOSITION, Pos);
  long From = Pos;
  const long To = SendScintilla(SCI_POSITIONAFTER, Pos);
  if (Pos >= SendScintilla(SCI_GETLINEENDPOSITION, PosLine) &&
      Pos > SendScintilla(SCI_POSITIONFROMLINE, PosLine)) {
    From = SendScintilla(SCI_POSITIONBEFORE, Pos);
  }
  if (To <= From) return;
  SendScintilla(SCI_SETINDICATORCURRENT, SpotIndicator);
  SendScintilla(SCI_INDICATORFILLRANGE, From, To - From);
  SendScintilla(SCI_MARKERADD, SendScintilla(SCI_LINEFROMPOSITION, From), long(SpotMarker));
  FSpotShown = true;
  revealSpot(From);
}

void TSynMemo::revealSpot(long From) {
  const QRect View = viewport()->rect();
  if (View.contains(spotRect())) return;
  // Out of view: the spot's display row goes to the middle of the view, and on a line wider
  // than the view, the spot to the middle of the text area.
  const long Line = SendScintilla(SCI_LINEFROMPOSITION, From);
  const long LineTop = SendScintilla(SCI_POINTYFROMPOSITION, 0UL, SendScintilla(SCI_POSITIONFROMLINE, Line));
  const long Height = std::max(1L, SendScintilla(SCI_TEXTHEIGHT, Line));
  const long Row = SendScintilla(SCI_VISIBLEFROMDOCLINE, Line) +
                   (SendScintilla(SCI_POINTYFROMPOSITION, 0UL, From) - LineTop) / Height;
  SendScintilla(SCI_SETFIRSTVISIBLELINE, std::max(0L, Row - SendScintilla(SCI_LINESONSCREEN) / 2));
  const QRect Spot = spotRect();
  if (Spot.left() >= textLeft() && Spot.right() <= View.right()) return;
  const long Middle = textLeft() + (View.right() - textLeft()) / 2;
  SendScintilla(SCI_SETXOFFSET, std::max(0L, SendScintilla(SCI_GETXOFFSET) + Spot.left() - Middle));
}

int TSynMemo::textLeft() const {
  long Width = 0;
  for (int Margin = 0; Margin < 5; ++Margin) Width += SendScintilla(SCI_GETMARGINWIDTHN, Margin);
  return int(Width + SendScintilla(SCI_GETMARGINLEFT));
}

int TSynMemo::spotLine() const {
  return int(SendScintilla(SCI_MARKERNEXT, 0L, 1L << SpotMarker));
}

QRect TSynMemo::spotRect() const {
  const auto [From, To] = spotRange();
  if (To <= From) return {};
  const long X = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, From);
  const long Y = SendScintilla(SCI_POINTYFROMPOSITION, 0UL, From);
  const long Line = SendScintilla(SCI_LINEFROMPOSITION, From);
  const long Next = SendScintilla(SCI_POSITIONAFTER, From);
  long Width = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, Next) - X;
  if (SendScintilla(SCI_LINEFROMPOSITION, Next) != Line || Width <= 0) {
    Width = SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "x");  // a line break
  }
  return QRect(int(X), int(Y), int(Width), int(SendScintilla(SCI_TEXTHEIGHT, Line)));
}

QColor TSynMemo::tokenColour(TToken Kind) const { return FLexer->color(StyleOf(Kind)); }

QColor TSynMemo::tokenPaper(TToken Kind) const { return FLexer->paper(StyleOf(Kind)); }

void TSynMemo::applyTheme() {
  FTheme = ThemeFor(palette());
  FLexer->setDefaultPaper(FTheme.Paper);
  FLexer->setDefaultColor(FTheme.Text);
  for (const auto& [Style, Token] : StyleTokens) {
    FLexer->setColor(FTheme.token(Token), Style);
    FLexer->setPaper(FTheme.paper(Token), Style);
  }
  setMarginsBackgroundColor(FTheme.Gutter);
  setMarginsForegroundColor(FTheme.GutterText);
  setCaretForegroundColor(FTheme.Text);
  setSelectionBackgroundColor(FTheme.Selection);
  setSelectionForegroundColor(FTheme.SelectedText);
  SendScintilla(SCI_INDICSETFORE, SpotIndicator, FTheme.Spot);
  SendScintilla(SCI_MARKERSETFORE, SpotMarker, FTheme.Spot.darker(150));
  SendScintilla(SCI_MARKERSETBACK, SpotMarker, FTheme.Spot);
  SendScintilla(SCI_MARKERSETFORE, ModifiedMarker, FTheme.Modified);
  SendScintilla(SCI_MARKERSETBACK, ModifiedMarker, FTheme.Modified);
}

void TSynMemo::changeEvent(QEvent* Event) {
  QsciScintilla::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange) applyTheme();
}

void TSynMemo::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  QsciScintilla::dragEnterEvent(Event);
}

void TSynMemo::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DraggedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  QsciScintilla::dragMoveEvent(Event);
}

void TSynMemo::dropEvent(QDropEvent* Event) {
  // A file is opened rather than its name or address inserted as text.
  const QString Path = DraggedFile(Event->mimeData());
  if (Path.isEmpty()) {
    QsciScintilla::dropEvent(Event);
    return;
  }
  Event->acceptProposedAction();
  Q_EMIT fileDropped(Path);
}

void TSynMemo::clearSpotMark() {
  if (!FSpotShown) return;
  FSpotShown = false;
  SendScintilla(SCI_MARKERDELETEALL, SpotMarker);
  SendScintilla(SCI_SETINDICATORCURRENT, SpotIndicator);
  SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, SendScintilla(SCI_GETLENGTH));
}

std::pair<long, long> TSynMemo::spotRange() const {
  const long Length = SendScintilla(SCI_GETLENGTH);
  const auto ValueAt = [this](long Pos) {
    return SendScintilla(SCI_INDICATORVALUEAT, SpotIndicator, Pos) != 0;
  };
  const long From = ValueAt(0) ? 0 : SendScintilla(SCI_INDICATOREND, SpotIndicator, 0L);
  if (From >= Length || !ValueAt(From)) return {0, 0};
  return {From, SendScintilla(SCI_INDICATOREND, SpotIndicator, From)};
}

void TSynMemo::onModified(int Position, int ModificationType, int Length, int LinesAdded) {
  const auto Hash = [this](int Line) { return lineHash(Line); };
  if (FTracking && (ModificationType & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) {
    const long First = SendScintilla(SCI_LINEFROMPOSITION, long(Position));
    const long Last = (ModificationType & SC_MOD_BEFOREDELETE)
                          ? SendScintilla(SCI_LINEFROMPOSITION, long(Position) + Length)
                          : First;
    FChanges.beforeEdit(int(First), int(Last), Hash);
  }
  if (!(ModificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
  // A change before the counted place shifts it; a change after it leaves the count valid.
  if (Position < FAnchorPos) FAnchorLine = -1;
  clearSpotMark();
  if (LinesAdded != 0) fitLineNumbers();
  if (!FTracking) return;
  const int Line = int(SendScintilla(SCI_LINEFROMPOSITION, long(Position)));
  FChanges.afterEdit(Line, LinesAdded, Hash, FRestored);
  if (SendScintilla(SCI_GETLENGTH) == 0) {
    // An empty editor shows no marks, whatever it held before.
    SendScintilla(SCI_MARKERDELETEALL, ModifiedMarker);
    return;
  }
  showModified(Line, FChanges.isModified(Line));
  // Lines the edit added come without marks.
  for (int L = Line + 1; L <= Line + LinesAdded; ++L) {
    if (FChanges.isModified(L)) SendScintilla(SCI_MARKERADD, long(L), long(ModifiedMarker));
  }
  for (const int L : FRestored) showModified(L, false);
}

void TSynMemo::fitLineNumbers() {
  int Digits = 1;
  for (long Lines = SendScintilla(SCI_GETLINECOUNT); Lines >= 10; Lines /= 10) ++Digits;
  if (Digits == FNumberDigits) return;
  FNumberDigits = Digits;
  const QByteArray Widest(std::max(Digits, 2), '9');
  const long Width = SendScintilla(SCI_TEXTWIDTH, STYLE_LINENUMBER, Widest.constData());
  setMarginWidth(0, int(Width) + 12);
}

}  // namespace brakolin

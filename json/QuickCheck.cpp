// The quick check of plain JSON bytes: the reader's verdict without decoding or tokenizing.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "JSONCore.h"
#include "detail/Builder.h"
#include "detail/LargeBlocks.h"
#include "detail/Scan.h"

namespace brakolin {

namespace {

using detail::AsciiEnd;
using detail::BlankEnd;
using detail::DigitEnd;
using detail::StringStop;

// Deeper texts are left to the reader, which knows its own limit.
constexpr size_t MaxQuickDepth = MaxNestingDepth / 2;
// Up to this many members a scan finds a name as quickly as a table.
constexpr size_t IndexFrom = 16;
// The most digits of an integer that surely converts (as the reader's own test has it).
constexpr unsigned SafeIntegerDigits = 18;
// A float whose integer digits and positive exponent add up to no more than this cannot overflow.
constexpr int64_t SafeMagnitude = 300;

// Validates UTF-8 as the reader's decoder does (no overlong forms, no surrogates, nothing above
// U+10FFFF), block by block: a sequence may be cut between two blocks.
class TUtf8Check {
 public:
  bool Feed(const char* P, const char* End) noexcept {
    while (P < End) {
      // Whole sequences while four bytes are left, the lone ASCII bytes among them (the spaces
      // between words) taken on the way.
      while (FNeed == 0 && End - P >= 4) {
        const unsigned char B0 = static_cast<unsigned char>(P[0]);
        const unsigned char B1 = static_cast<unsigned char>(P[1]);
        if (B0 < 0x80) {
          if (B1 < 0x80) break;  // a run of ASCII: the wide scan below
          ++P;
          continue;
        }
        const auto In = [](unsigned char B, unsigned Lo, unsigned Hi) { return B >= Lo && B <= Hi; };
        if (In(B0, 0xC2, 0xDF)) {
          if (!In(B1, 0x80, 0xBF)) return false;
          P += 2;
        } else if (In(B0, 0xE0, 0xEF)) {
          const unsigned Lo = B0 == 0xE0 ? 0xA0 : 0x80, Hi = B0 == 0xED ? 0x9F : 0xBF;
          if (!In(B1, Lo, Hi) || !In(static_cast<unsigned char>(P[2]), 0x80, 0xBF)) return false;
          P += 3;
        } else if (In(B0, 0xF0, 0xF4)) {
          const unsigned Lo = B0 == 0xF0 ? 0x90 : 0x80, Hi = B0 == 0xF4 ? 0x8F : 0xBF;
          if (!In(B1, Lo, Hi) || !In(static_cast<unsigned char>(P[2]), 0x80, 0xBF) ||
              !In(static_cast<unsigned char>(P[3]), 0x80, 0xBF))
            return false;
          P += 4;
        } else {
          return false;
        }
      }
      if (P == End) break;
      if (FNeed == 0) {
        P = AsciiEnd(P, End);
        if (P == End) break;
        const unsigned char B = static_cast<unsigned char>(*P++);
        FLo = 0x80;
        FHi = 0xBF;
        if (B >= 0xC2 && B <= 0xDF) {
          FNeed = 1;
        } else if (B >= 0xE0 && B <= 0xEF) {
          FNeed = 2;
          if (B == 0xE0) FLo = 0xA0;       // overlong below U+0800
          else if (B == 0xED) FHi = 0x9F;  // surrogates
        } else if (B >= 0xF0 && B <= 0xF4) {
          FNeed = 3;
          if (B == 0xF0) FLo = 0x90;       // overlong below U+10000
          else if (B == 0xF4) FHi = 0x8F;  // above U+10FFFF
        } else {
          return false;
        }
        continue;
      }
      const unsigned char B = static_cast<unsigned char>(*P++);
      if (B < FLo || B > FHi) return false;
      FLo = 0x80;
      FHi = 0xBF;
      --FNeed;
    }
    return true;
  }
  // True when no sequence is left cut.
  bool Complete() const noexcept { return FNeed == 0; }

 private:
  unsigned FNeed = 0;  // continuation bytes still due
  unsigned char FLo = 0x80, FHi = 0xBF;  // the range of the next one
};

bool IsHex(char C) noexcept { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// A hash of a name from its length and its first and last eight bytes: names of one object seldom
// agree in all of them, and equal hashes are compared in full anyway.
uint32_t NameHash(const char* P, size_t N) noexcept {
  uint64_t Head = 0, Tail = 0;
  if (N >= 8) {
    std::memcpy(&Head, P, 8);
    std::memcpy(&Tail, P + N - 8, 8);
  } else if (N > 0) {
    std::memcpy(&Head, P, N);  // P is null for an empty name before any other was kept
  }
  // Multiplied twice, so that every byte reaches the high half that is kept: names that differ
  // only in their last digits (member-0000001, member-0000002) spread over the table.
  uint64_t H = Head * 0x9E3779B97F4A7C15u;
  H = (H ^ Tail ^ N) * 0xC2B2AE3D27D4EB4Fu;
  H = (H ^ (H >> 32)) * 0x9E3779B97F4A7C15u;
  return static_cast<uint32_t>(H >> 32);
}

// A number from P on, in JSON's form without an exponent, ending before End and surely converted
// (as EndNumber judges): the byte after it. nullptr for any other, which the steps then take.
const char* WholeNumber(const char* P, const char* End) noexcept {
  const auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  const char* Q = P + (*P == '-');
  const char* const Int = Q;
  if (Q == End || !IsDigit(*Q)) return nullptr;
  Q = *Q == '0' ? Q + 1 : DigitEnd(Q, End);
  const size_t IntDigits = static_cast<size_t>(Q - Int);
  if (Q == End) return nullptr;
  bool Float = false;
  if (*Q == '.') {
    const char* const Fraction = ++Q;
    Q = DigitEnd(Q, End);
    if (Q == Fraction || Q == End) return nullptr;
    Float = true;
  }
  // A leading zero before more digits, an exponent: the steps judge them.
  if (IsDigit(*Q) || *Q == 'e' || *Q == 'E') return nullptr;
  if (IntDigits > (Float ? static_cast<size_t>(SafeMagnitude) : SafeIntegerDigits)) return nullptr;
  return Q;
}

}  // namespace

struct TQuickCheck::TState {
  // Where in the text the check stands.
  enum TStep : uint8_t {
    qsStart,       // before the root, which must be an object or an array
    qsValue,       // a value is due
    qsFirstValue,  // after "[": a value or "]"
    qsFirstName,   // after "{": a name or "}"
    qsName,        // after ",": a name is due
    qsNameBody,    // inside a name
    qsColon,       // after a name
    qsString,      // inside a string value
    qsEscape,      // after a backslash in a string value
    qsHex,         // inside the four digits of a \u escape
    qsNumber,      // inside a number (its own step in FNum)
    qsWord,        // inside true, false or null
    qsAfter,       // after a value: "," or the closer
    qsDone,        // the root is closed: only the bytes' UTF-8 counts
  };
  // Where in a number the check stands.
  enum TNumStep : uint8_t {
    nsSign,      // after "-": a digit is due
    nsZero,      // after a leading 0
    nsInt,       // among the integer digits
    nsDot,       // after ".": a digit is due
    nsFraction,  // among the fraction's digits
    nsExp,       // after "e": a sign or a digit
    nsExpSign,   // after its sign: a digit is due
    nsExpDigits, // among the exponent's digits
  };
  // A name's place in a table: its position plus one (0 for a free slot) and its hash, so that a
  // search reads the names only where the hashes agree.
  struct TSlot {
    uint32_t Position;
    uint32_t Hash;
  };
  struct TFrame {
    bool Object;
    size_t FirstName = 0;          // where its names begin in Names
    size_t ArenaFirst = 0;         // where their text begins in Arena
    std::vector<TSlot, detail::TLargeAllocator<TSlot>> Index;  // its names by hash, once it has many members
    uint64_t Seen = 0;             // bit (hash % 64) of each name: a name whose bit is clear is new
    // The last name read, looked for among the others only once its value has been read, so that
    // a large table's slot, fetched when the name was read, has had the value's time to come.
    bool Pending = false;
    uint32_t PendingLength = 0;
    uint32_t PendingHash = 0;
    uint64_t PendingAt = 0;
    uint64_t PendingMember = 0;
  };
  // Sixteen bytes, as an object of a million members keeps a million of them.
  struct TName {
    uint64_t At : 40;      // where its text begins in Arena
    uint64_t Length : 24;
    uint32_t Hash;
    uint32_t Member;  // the number of its last member
  };
  // Beyond these a name or a text is left to the reader, as a TName cannot hold them.
  static constexpr uint64_t MostArena = uint64_t{1} << 40;
  static constexpr uint64_t MostNameLength = uint64_t{1} << 24;
  static constexpr uint64_t MostMembers = uint64_t{1} << 32;

  TStep Step = qsStart;
  bool Unsure = false;
  TUtf8Check Utf8;
  std::vector<TFrame> Stack;
  // The names of the open objects, outermost first, and their text. An object of a million members
  // makes them large, and they grow without a copy, so that the old and new room of a doubling are
  // not taken at once while the output is printed beside the check.
  detail::TGrowingArray<TName> Names;
  detail::TGrowingArray<char> Arena;
  size_t NameStart = 0;  // where the name being read begins in Arena
  uint64_t Members = 0;
  TReplacedMembers Replaced;
  // A number being read.
  TNumStep Num = nsSign;
  bool Float = false;
  bool NegativeExp = false;
  uint64_t IntDigits = 0;
  int64_t Exp = 0;
  // A word being read: its text and how much of it has come.
  const char* Word = nullptr;
  unsigned WordAt = 0;
  unsigned HexLeft = 0;

  bool Run(const char* P, const char* End);
  bool Value(char C);
  // A value begins at P: a plain number whole in the block is taken at once, anything else starts
  // its steps.
  bool TakeValue(const char*& P, const char* End) {
    if ((*P == '-' || (*P >= '0' && *P <= '9')) && End - P >= 64)
      if (const char* const Q = WholeNumber(P, End)) {
        P = Q;
        Step = qsAfter;
        return true;
      }
    return Value(*P++);
  }
  bool Open(bool Object);
  bool Close(char C);
  bool NoteName();
  void Resolve(TFrame& F);
  // A name begins: the last one of the innermost object is looked for first.
  void StartName() {
    if (Stack.back().Pending) Resolve(Stack.back());
    NameStart = Arena.Size();
    Step = qsNameBody;
  }
  bool EndNumber();
  bool SameName(const TName& N, const char* Text, size_t Length) const noexcept {
    return N.Length == Length && (Length == 0 || std::memcmp(Arena.Data() + N.At, Text, Length) == 0);
  }
  void IndexAdd(TFrame& F, size_t Position);
};

bool TQuickCheck::TState::Open(bool Object) {
  if (Stack.size() >= MaxQuickDepth) return false;
  TFrame& F = Stack.emplace_back();
  F.Object = Object;
  F.FirstName = Names.Size();
  F.ArenaFirst = Arena.Size();
  Step = Object ? qsFirstName : qsFirstValue;
  return true;
}

bool TQuickCheck::TState::Close(char C) {
  if (Stack.empty() || C != (Stack.back().Object ? '}' : ']')) return false;
  if (Stack.back().Pending) Resolve(Stack.back());
  Names.Truncate(Stack.back().FirstName);
  Arena.Truncate(Stack.back().ArenaFirst);
  Stack.pop_back();
  Step = Stack.empty() ? qsDone : qsAfter;
  return true;
}

// The first byte of a value; false when it does not begin one of the plain forms.
bool TQuickCheck::TState::Value(char C) {
  switch (C) {
    case '{': return Open(true);
    case '[': return Open(false);
    case '"': Step = qsString; return true;
    case 't': Word = "true"; break;
    case 'f': Word = "false"; break;
    case 'n': Word = "null"; break;
    case '-': Step = qsNumber; Num = nsSign; break;
    case '0': Step = qsNumber; Num = nsZero; break;
    default:
      if (C < '1' || C > '9') return false;
      Step = qsNumber;
      Num = nsInt;
      break;
  }
  if (Step == qsNumber) {
    Float = NegativeExp = false;
    IntDigits = C == '-' ? 0 : 1;
    Exp = 0;
    return true;
  }
  Step = qsWord;
  WordAt = 1;
  return true;
}

// Whether the reader surely converts the number just read, as its check of values does.
bool TQuickCheck::TState::EndNumber() {
  switch (Num) {
    case nsZero:
    case nsInt: return Float || IntDigits <= SafeIntegerDigits;
    case nsFraction: return static_cast<int64_t>(std::min<uint64_t>(IntDigits, SafeMagnitude + 1)) <= SafeMagnitude;
    case nsExpDigits:
      return static_cast<int64_t>(std::min<uint64_t>(IntDigits, SafeMagnitude + 1)) + (NegativeExp ? 0 : Exp) <=
             SafeMagnitude;
    default: return false;  // a sign, a dot or an "e" without its digits
  }
}

void TQuickCheck::TState::IndexAdd(TFrame& F, size_t Position) {
  const size_t Count = Position + 1;
  const auto Place = [](auto& Table, uint32_t At, uint32_t Hash) {
    const size_t Mask = Table.size() - 1;
    size_t S = Hash & Mask;
    while (Table[S].Position) S = (S + 1) & Mask;
    Table[S] = TSlot{At + 1, Hash};
  };
  if (4 * Count > 3 * F.Index.size()) {
    // Grow past three quarters full, to twice the size, placing every name again from Names: the
    // old table goes first, so that the two are not held at once. A fuller table would cost more
    // probes; an emptier one as much memory as the names themselves.
    decltype(F.Index)().swap(F.Index);
    std::vector<TSlot, detail::TLargeAllocator<TSlot>> Table(std::max<size_t>(64, std::bit_ceil(2 * Count + 2)), TSlot{0, 0});
    for (size_t I = 0; I < Count; ++I) Place(Table, static_cast<uint32_t>(I), Names[F.FirstName + I].Hash);
    F.Index = std::move(Table);
    return;
  }
  Place(F.Index, static_cast<uint32_t>(Position), Names[F.FirstName + Position].Hash);
}

// The name that ends at the arena's end is the innermost object's next member: a later member of
// the same name replaces the earlier one, which the reader then leaves out. False for a name or a
// document too large for the tables, which the reader then checks.
bool TQuickCheck::TState::NoteName() {
  if (Members >= MostMembers || NameStart >= MostArena || Arena.Size() - NameStart >= MostNameLength) return false;
  TFrame& F = Stack.back();
  F.Pending = true;
  F.PendingMember = Members++;
  F.PendingAt = NameStart;
  F.PendingLength = static_cast<uint32_t>(Arena.Size() - NameStart);
  F.PendingHash = NameHash(Arena.Data() + NameStart, F.PendingLength);
  if (!F.Index.empty()) __builtin_prefetch(&F.Index[F.PendingHash & (F.Index.size() - 1)]);
  return true;
}

void TQuickCheck::TState::Resolve(TFrame& F) {
  F.Pending = false;
  const uint64_t Member = F.PendingMember;
  const char* const Text = Arena.Data() + F.PendingAt;
  const size_t Length = F.PendingLength;
  const uint32_t Hash = F.PendingHash;
  const size_t Count = Names.Size() - F.FirstName;
  size_t Found = SIZE_MAX;
  const uint64_t Bit = uint64_t{1} << (Hash & 63);
  if (!(F.Seen & Bit)) {
    F.Seen |= Bit;
  } else if (!F.Index.empty()) {
    const size_t Mask = F.Index.size() - 1;
    for (size_t S = Hash & Mask; F.Index[S].Position; S = (S + 1) & Mask) {
      if (F.Index[S].Hash != Hash) continue;
      if (SameName(Names[F.FirstName + F.Index[S].Position - 1], Text, Length)) {
        Found = F.Index[S].Position - 1;
        break;
      }
    }
  } else {
    for (size_t I = 0; I < Count; ++I) {
      const TName& N = Names[F.FirstName + I];
      if (N.Hash == Hash && SameName(N, Text, Length)) {
        Found = I;
        break;
      }
    }
  }
  if (Found != SIZE_MAX) {
    TName& Earlier = Names[F.FirstName + Found];
    Replaced.push_back(Earlier.Member);
    Earlier.Member = Member;
    Arena.Truncate(F.PendingAt);  // the earlier entry keeps the text
    return;
  }
  Names.PushBack(TName{F.PendingAt, Length, Hash, static_cast<uint32_t>(Member)});
  if (!F.Index.empty() || Count + 1 > IndexFrom) IndexAdd(F, Count);
}

bool TQuickCheck::TState::Run(const char* P, const char* End) {
  while (P < End) {
    switch (Step) {
      case qsStart:
        P = BlankEnd(P, End);
        if (P == End) return true;
        if (*P != '{' && *P != '[') return false;  // a root of another kind is rare: the reader takes it
        if (!Open(*P++ == '{')) return false;
        break;
      case qsValue:
        P = BlankEnd(P, End);
        if (P == End) return true;
        if (!TakeValue(P, End)) return false;
        break;
      case qsFirstValue:
        P = BlankEnd(P, End);
        if (P == End) return true;
        if (*P == ']') {
          if (!Close(*P++)) return false;
        } else if (!TakeValue(P, End)) {
          return false;
        }
        break;
      case qsFirstName:
      case qsName:
        P = BlankEnd(P, End);
        if (P == End) return true;
        if (*P == '}' && Step == qsFirstName) {
          if (!Close(*P++)) return false;
          break;
        }
        if (*P++ != '"') return false;
        StartName();
        break;
      case qsNameBody: {
        const char* const Stop = StringStop(P, End);
        Arena.Append(P, static_cast<size_t>(Stop - P));
        P = Stop;
        if (P == End) return true;
        // An escape in a name is left to the reader, and so are control characters.
        if (*P++ != '"') return false;
        if (!NoteName()) return false;
        // The colon most often follows at once.
        if (P < End && *P == ':') {
          ++P;
          Step = qsValue;
        } else {
          Step = qsColon;
        }
        break;
      }
      case qsColon:
        P = BlankEnd(P, End);
        if (P == End) return true;
        if (*P++ != ':') return false;
        Step = qsValue;
        break;
      case qsString:
        for (;;) {
          P = StringStop(P, End);
          if (P == End) return true;
          if (*P == '"') break;
          if (*P == '\\') {
            // An escape whole in the block is taken here; one cut by the block's end goes step by step.
            if (End - P < 6) break;
            if (P[1] == 'u') {
              for (int I = 2; I < 6; ++I)
                if (!IsHex(P[I])) return false;
              P += 6;
            } else if (P[1] >= 0x20 && P[1] < 0x7F) {
              P += 2;
            } else {
              return false;
            }
            continue;
          }
          if (*P == '\n' || *P == '\r' || *P == 0) return false;  // the reader's error, or the end of its text
          ++P;  // other control characters stand in a string as themselves
        }
        ++P;
        Step = *(P - 1) == '"' ? qsAfter : qsEscape;
        break;
      case qsEscape: {
        const char C = *P++;
        if (C == 'u') {
          Step = qsHex;
          HexLeft = 4;
        } else if (C >= 0x20 && C < 0x7F) {
          Step = qsString;
        } else {
          return false;
        }
        break;
      }
      case qsHex: {
        const char C = *P++;
        if (!IsHex(C)) return false;
        if (--HexLeft == 0) Step = qsString;
        break;
      }
      case qsNumber: {
        const char C = *P;
        const bool Digit = C >= '0' && C <= '9';
        switch (Num) {
          case nsSign:
            if (!Digit) return false;
            Num = C == '0' ? nsZero : nsInt;
            IntDigits = 1;
            ++P;
            continue;
          case nsZero:
            if (Digit) return false;  // a leading zero before more digits is not JSON's form
            [[fallthrough]];
          case nsInt:
            if (Digit) {
              const char* const Q = DigitEnd(P, End);
              IntDigits += static_cast<uint64_t>(Q - P);
              P = Q;
              continue;
            }
            if (C == '.') {
              Num = nsDot;
              Float = true;
              ++P;
              continue;
            }
            if (C == 'e' || C == 'E') {
              Num = nsExp;
              Float = true;
              ++P;
              continue;
            }
            break;
          case nsDot:
            if (!Digit) return false;
            Num = nsFraction;
            continue;
          case nsFraction:
            if (Digit) {
              P = DigitEnd(P, End);
              continue;
            }
            if (C == 'e' || C == 'E') {
              Num = nsExp;
              ++P;
              continue;
            }
            break;
          case nsExp:
            if (C == '+' || C == '-') {
              NegativeExp = C == '-';
              Num = nsExpSign;
              ++P;
              continue;
            }
            [[fallthrough]];
          case nsExpSign:
            if (!Digit) return false;
            Num = nsExpDigits;
            continue;
          case nsExpDigits:
            if (Digit) {
              // Past five digits the exponent is beyond any sure verdict anyway.
              if (Exp < 100000) Exp = Exp * 10 + (C - '0');
              ++P;
              continue;
            }
            break;
        }
        // The number has ended at C, which qsAfter judges.
        if (!EndNumber()) return false;
        Step = qsAfter;
        break;
      }
      case qsWord:
        if (Word[WordAt] == 0) {
          Step = qsAfter;  // what follows must end the word: qsAfter takes nothing else
          break;
        }
        if (*P++ != Word[WordAt++]) return false;
        break;
      case qsAfter: {
        P = BlankEnd(P, End);
        if (P == End) return true;
        const char C = *P++;
        if (C == ',') {
          Step = Stack.back().Object ? qsName : qsValue;
          // The name most often follows at once.
          if (Step == qsName && P < End && *P == '"') {
            ++P;
            StartName();
          }
        } else if (!Close(C)) {
          return false;
        }
        break;
      }
      case qsDone: return true;
    }
  }
  return true;
}

TQuickCheck::TQuickCheck() : F(std::make_unique<TState>()) {}

TQuickCheck::~TQuickCheck() = default;

bool TQuickCheck::Feed(std::string_view Bytes) {
  if (F->Unsure) return false;
  const char* const P = Bytes.data();
  const char* const End = P + Bytes.size();
  if (!F->Utf8.Feed(P, End) || !F->Run(P, End)) F->Unsure = true;
  return !F->Unsure;
}

bool TQuickCheck::Finish(TReplacedMembers& Replaced) {
  if (F->Unsure || !F->Utf8.Complete()) return false;
  // A word or a number at the very end is not possible here: the root is a container.
  if (F->Step != TState::qsDone) return false;
  std::sort(F->Replaced.begin(), F->Replaced.end());
  Replaced = F->Replaced;
  return true;
}

}  // namespace brakolin

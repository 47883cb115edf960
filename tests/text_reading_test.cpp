// A reading of the editor's text from another thread: whatever the store goes through meanwhile,
// it reads the text as it stood when it began.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/detail/TextReading.h"
#include "editor/detail/TextStore.h"
// The replaced operators pair malloc with free themselves; inlined here, the compiler takes them
// for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tests/FailingNew.h"
#include "tests/RandomEdits.h"

using namespace brakolin::editor;

namespace {

// What the reading gives for units [From, length()).
std::u16string ReadFrom(TTextReading& Reading, TPos From) {
  std::u16string Out(std::size_t(Reading.length() - From), u'?');
  Reading.read(From, Reading.length() - From, Out.data());
  return Out;
}

// One step done to the store while it is read: an insert, an erase of Count units, or the
// reading's forget.
struct TStep {
  char Kind;  // 'i' insert, 'e' erase, 'f' forget
  TPos At;
  std::u16string Text;  // inserted
  TPos Count = 0;       // erased
};

}  // namespace

TEST(TextReading, EditsBeforeInsideAndAfterWhatIsStillToRead) {
  const std::u16string Original = u"[\"abcdefghij\",\r\n12345,\r\n{\"k\":true}]";
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
  } Cases[] = {
      {"nothing", {}},
      {"insert before, inside, at the end", {{'i', 0, u"xx"}, {'i', 10, u"y"}, {'i', 38, u"zz"}}},
      {"erase inside", {{'e', 3, {}, 5}}},
      {"erase across several pieces", {{'i', 5, u"QQ"}, {'i', 20, u"RR"}, {'e', 2, {}, 25}}},
      {"erase everything", {{'e', 0, {}, 35}}},
      {"typing then taken back", {{'i', 8, u"a"}, {'i', 9, u"b"}, {'i', 10, u"c"}, {'e', 8, {}, 3}}},
      {"erase taken back", {{'e', 4, {}, 6}, {'i', 4, u"cdefgh"}}},
      {"erase, then the store refilled", {{'e', 0, {}, 35}, {'i', 0, u"[1]"}, {'e', 1, {}, 1}}},
      {"forget, then erase across its edge", {{'f', 12, {}}, {'e', 5, {}, 20}}},
      {"forget, then erase before it", {{'f', 30, {}}, {'e', 0, {}, 29}, {'i', 0, u"new"}}},
      {"forget, then erase everything", {{'f', 30, {}}, {'e', 0, {}, 35}}},
      {"insert at the edge of a kept stretch", {{'e', 10, {}, 5}, {'i', 10, u"--"}, {'i', 9, u"+"}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextStore Store;
    Store.assign(Original);
    TTextReading Reading(Store);
    std::u16string Model = Original;
    TPos Forgotten = 0;
    for (const TStep& S : C.Steps) {
      if (S.Kind == 'i') {
        Store.insert(S.At, S.Text);
        Model.insert(std::size_t(S.At), S.Text);
      } else if (S.Kind == 'e') {
        Store.erase(S.At, S.Count);
        Model.erase(std::size_t(S.At), std::size_t(S.Count));
      } else {
        Reading.forget(S.At);
        Forgotten = S.At;
      }
      ASSERT_EQ(Store.text(), Model);
      ASSERT_EQ(ReadFrom(Reading, Forgotten), Original.substr(std::size_t(Forgotten)));
    }
    // A keystroke and its undo leave no trace in the reading's map.
    if (C.Name == std::string("typing then taken back") || C.Name == std::string("nothing")) {
      EXPECT_EQ(Reading.pieceCount(), 1u);
    }
  }
}

TEST(TextReading, StoreReplacedMovedOrGone) {
  const std::u16string Original(50000, u'a');
  std::u16string Text = Original;
  for (std::size_t I = 0; I < Text.size(); I += 7) Text[I] = char16_t(u'0' + I % 10);
  const struct {
    const char* Name;
    void (*Change)(std::unique_ptr<TTextStore>& Store);
  } Cases[] = {
      {"assigned", [](std::unique_ptr<TTextStore>& S) { S->assign(u"[]"); }},
      {"cleared", [](std::unique_ptr<TTextStore>& S) { S->clear(); }},
      {"most of it taken into the undo step",
       [](std::unique_ptr<TTextStore>& S) {
         TUnits Taken;
         S->erase(100, 45000, Taken);
       }},
      {"swapped with another",
       [](std::unique_ptr<TTextStore>& S) {
         TTextStore Other;
         Other.assign(u"{}");
         std::swap(*S, Other);
         Other.insert(0, u"moved along");
       }},
      {"swapped, then the other gone",
       [](std::unique_ptr<TTextStore>& S) {
         TTextStore Other;
         std::swap(*S, Other);
       }},
      {"destroyed", [](std::unique_ptr<TTextStore>& S) { S.reset(); }},
      {"gap moved to the start, then made contiguous",
       [](std::unique_ptr<TTextStore>& S) {
         S->insert(0, u"x");
         S->contiguous();
         S->erase(0, 1);
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Store = std::make_unique<TTextStore>();
    Store->assign(Text);
    auto Reading = std::make_unique<TTextReading>(*Store);
    C.Change(Store);
    EXPECT_TRUE(ReadFrom(*Reading, 0) == Text);
    // The reading may go before or after the store.
    Reading.reset();
    if (Store) Store->insert(0, u"after");
  }
}

// An edit that finds no memory to keep what it removes still happens; the reading is lost and
// says so on every read after, rather than read the edited text as if it were the old one.
TEST(TextReading, NoRoomToKeepWhatGoes) {
  const std::u16string Original(100000, u'7');
  TTextStore Store;
  Store.assign(Original);
  TTextReading Reading(Store);
  ::test::FailFrom(64 << 10);
  Store.erase(10, 50000);
  ::test::StopFailing();
  EXPECT_EQ(Store.length(), 50000);
  char16_t Unit = 0;
  EXPECT_THROW(Reading.read(0, 1, &Unit), std::bad_alloc);
  Store.insert(0, u"x");
  EXPECT_THROW(Reading.read(0, 1, &Unit), std::bad_alloc);
  // A reading begun afterwards reads as usual.
  TTextReading Next(Store);
  Store.erase(0, 20000);
  EXPECT_TRUE(ReadFrom(Next, 0) == u"x" + std::u16string(50000, u'7'));
}

TEST(TextReading, RandomEditsNeverChangeWhatIsRead) {
  const std::vector<std::u16string> Pieces = {u"a", u"\r\n", u"{\"k\": 1}", u"д😀", u" "};
  for (unsigned Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    std::u16string Original;
    for (int I = 0; I < 60; ++I) Original += u"[\"x\",\r\n" + std::u16string(1, char16_t(u'A' + I % 26));
    TTextStore Store;
    Store.assign(Original);
    TTextReading Reading(Store);
    std::u16string Model = Original;
    std::mt19937 Random(Round);
    TPos Forgotten = 0;
    brakolin::editor::test::RandomEdits(
        Model, Pieces, 200, 40, 100 + Round, [&](TPos At, const std::u16string& T) { Store.insert(At, T); },
        [&](TPos At, const std::u16string& Gone) {
          if (Random() % 2) {
            TUnits Taken;
            Store.erase(At, TPos(Gone.size()), Taken);
          } else {
            Store.erase(At, TPos(Gone.size()));
          }
        },
        [&] {
          // The reading goes forward now and then, as the second pass of a Format does.
          if (Random() % 8 == 0) {
            Forgotten = std::min<TPos>(Reading.length(), Forgotten + TPos(Random() % 40));
            Reading.forget(Forgotten);
          }
          const TPos From = Forgotten + TPos(Random() % std::size_t(Reading.length() - Forgotten + 1));
          ASSERT_EQ(ReadFrom(Reading, From), Original.substr(std::size_t(From)));
          ASSERT_EQ(Store.text(), Model);
        });
  }
}

// A reader on another thread, reading in pieces as a Format does, while this thread edits: it
// gets the text as it stood, byte for byte, however the two interleave.
TEST(TextReading, ReadOnAnotherThreadWhileEdited) {
  std::u16string Original;
  for (int I = 0; I < 20000; ++I) Original += u"{\"n\":" + std::u16string(1, char16_t(u'0' + I % 10)) + u"},";
  for (unsigned Round = 0; Round < 4; ++Round) {
    TTextStore Store;
    Store.assign(Original);
    TTextReading Reading(Store);
    std::atomic<bool> Done{false};
    std::u16string Read;
    std::thread Reader([&] {
      // Twice, the second time forgetting as it goes.
      for (int Pass = 0; Pass < 2; ++Pass) {
        Read.clear();
        for (TPos Pos = 0; Pos < Reading.length();) {
          if (Pass == 1) Reading.forget(Pos);
          const TPos N = std::min<TPos>(997, Reading.length() - Pos);
          char16_t Piece[997];
          Reading.read(Pos, N, Piece);
          Read.append(Piece, std::size_t(N));
          Pos += N;
        }
      }
      Done = true;
    });
    std::mt19937 Random(Round);
    std::u16string Model = Original;
    // Keys typed and taken back, erasures, and a large cut with its undo, until the reader ends.
    for (int Step = 0; !Done || Step < 200; ++Step) {
      const TPos At = TPos(Random() % (Model.size() + 1));
      switch (Random() % 4) {
        case 0:
          Store.insert(At, u"x");
          Model.insert(std::size_t(At), 1, u'x');
          break;
        case 1: {
          const TPos Count = std::min<TPos>(TPos(Random() % 50), TPos(Model.size()) - At);
          Store.erase(At, Count);
          Model.erase(std::size_t(At), std::size_t(Count));
          break;
        }
        case 2: {
          const TPos Count = TPos(Model.size()) - At;
          TUnits Taken;
          Store.erase(At, Count, Taken);
          Store.insert(At, Taken.view());
          break;
        }
        default:
          Store.contiguous();
      }
    }
    Reader.join();
    ASSERT_EQ(Store.text(), Model);
    ASSERT_TRUE(Read == Original) << "round " << Round;
  }
}

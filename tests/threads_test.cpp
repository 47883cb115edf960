// The engine across threads: values released on other threads than the one that made them, the
// pool's memory given back, and one tree read by several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Pool.h"
#include "text/Text.h"

namespace brakolin {
namespace {

using detail::PoolMappedBytes;

std::u16string U16(const std::string& S) { return Utf8ToUtf16(S); }

std::u16string Print(const IJSONAncestor& V) {
  TJSONWriter W(true, false);
  V->AsJSONString(W);
  return W.TakeString();
}

// An array of Count small records.
std::u16string Records(size_t Count) {
  std::string Out = "[";
  for (size_t I = 0; I < Count; ++I)
    Out += (I ? ",{\"id\":" : "{\"id\":") + std::to_string(I) + ",\"name\":\"record number " + std::to_string(I) +
           "\",\"tags\":[\"a\",\"b\"],\"price\":" + std::to_string(I % 97) + ".5,\"ok\":true}";
  return U16(Out + "]");
}

// An array of Count integers built in memory: Count pooled values.
IJSONArray Integers(size_t Count) {
  IJSONArray A = MakeIntf<TJSONArray>();
  for (size_t I = 0; I < Count; ++I) A->Add(MakeIntf<TJSONInteger>(static_cast<int64_t>(I)));
  return A;
}

// A thread that drops what it is handed, one item at a time, and lives until it is destroyed.
class TDropper {
 public:
  TDropper() : FThread([this] { Run(); }) {}
  ~TDropper() {
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      FDone = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  // Hands V over and waits until the last reference held here is gone.
  void Drop(IJSONAncestor V) {
    std::unique_lock<std::mutex> Guard(FLock);
    FQueue.push_back(std::move(V));
    FWake.notify_all();
    FWake.wait(Guard, [this] { return FQueue.empty() && !FBusy; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
      FWake.wait(Guard, [this] { return FDone || !FQueue.empty(); });
      if (FQueue.empty()) return;
      IJSONAncestor V = std::move(FQueue.front());
      FQueue.pop_front();
      FBusy = true;
      Guard.unlock();
      V = nullptr;
      Guard.lock();
      FBusy = false;
      FWake.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<IJSONAncestor> FQueue;
  bool FBusy = false;
  bool FDone = false;
  std::thread FThread;
};

// Allocates values on this thread, holding them, until the pool holds at most Target bytes; false
// when that has not happened after Limit values.
bool GivenBackWhileAllocating(size_t Target, size_t Limit = 100000) {
  std::vector<IJSONAncestor> Held;
  for (size_t I = 0; I < Limit; ++I) {
    if (PoolMappedBytes() <= Target) return true;
    Held.push_back(MakeIntf<TJSONInteger>(1));
  }
  return PoolMappedBytes() <= Target;
}

bool PoolInUse() {
  const IJSONAncestor Probe = MakeIntf<TJSONNull>();
  return PoolMappedBytes() > 0;
}

// ---- The pool ----------------------------------------------------------------------------------

// A value dropped by a thread that lives on comes back to the thread that made it: before, it
// stayed with the dropping thread, and memory grew by a tree per reading.
TEST(Pool, BlocksFreedOnALiveThreadAreUsedAgain) {
  if (!PoolInUse()) GTEST_SKIP() << "counted objects come from the general heap in this build";
  TDropper Dropper;
  IJSONAncestor V = MakeIntf<TJSONInteger>(7);
  const void* const Block = V.get();
  Dropper.Drop(std::move(V));
  std::vector<IJSONAncestor> Held;
  bool Found = false;
  for (size_t I = 0; I < 100000 && !Found; ++I) {
    Held.push_back(MakeIntf<TJSONInteger>(1));
    Found = Held.back().get() == Block;
  }
  EXPECT_TRUE(Found);
}

TEST(Pool, TreesReadOnOneThreadAndDroppedOnAnother) {
  const std::u16string Text = Records(2000);
  const std::u16string Expected = Print(TJSONObject::ParseJSONValue(Text, false));
  TDropper Dropper;
  size_t AfterFirst = 0;
  for (int Round = 0; Round < 30; ++Round) {
    IJSONAncestor Tree = TJSONObject::ParseJSONValue(Text, false);
    ASSERT_TRUE(Print(Tree) == Expected) << "round " << Round;
    Dropper.Drop(std::move(Tree));
    if (Round == 0) AfterFirst = PoolMappedBytes();
  }
  // The blocks of each tree serve the next ones: the pool holds about one tree, not thirty.
  EXPECT_LE(PoolMappedBytes(), 2 * AfterFirst + 4 * (size_t{2} << 20));
}

// What a large tree took goes back to the system once it is released, whether the thread that
// made it releases it, another thread that lives on does, or the thread that made it has ended;
// a few segments stay for the next document.
TEST(Pool, ALargeTreeGivesItsMemoryBack) {
  if (!PoolInUse()) GTEST_SKIP() << "counted objects come from the general heap in this build";
  constexpr size_t Count = 4000000;  // about 100 MB of values
  // What may stay: the kept segments, and the few that the pages still in use lie in.
  constexpr size_t Slack = detail::PoolKeptBytes + (size_t{8} << 20);
  TDropper Dropper;
  const struct {
    const char* Who;
    std::function<void(IJSONArray&)> Release;
  } Cases[] = {
      {"the thread that made it", [](IJSONArray& A) { A = nullptr; }},
      {"a thread that lives on", [&Dropper](IJSONArray& A) { Dropper.Drop(std::move(A)); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Who);
    const size_t Before = PoolMappedBytes();
    IJSONArray Tree = Integers(Count);
    ASSERT_GE(PoolMappedBytes(), size_t{64} << 20);
    C.Release(Tree);
    EXPECT_TRUE(GivenBackWhileAllocating(Before + Slack)) << PoolMappedBytes();
  }

  // Made on a thread that has ended, released here.
  const size_t Before = PoolMappedBytes();
  IJSONArray Tree;
  std::thread([&Tree] { Tree = Integers(Count); }).join();
  ASSERT_GE(PoolMappedBytes(), size_t{64} << 20);
  Tree = nullptr;
  EXPECT_TRUE(GivenBackWhileAllocating(Before + Slack)) << PoolMappedBytes();
}

// Threads that come and go hand their pools on: a thread started after another ended works with
// what that one left, and values cross between them both ways.
TEST(Pool, ThreadsThatComeAndGo) {
  const std::u16string Text = Records(300);
  const std::u16string Expected = Print(TJSONObject::ParseJSONValue(Text, false));
  std::vector<IJSONAncestor> Made;
  for (int Round = 0; Round < 20; ++Round) {
    std::thread([&] {
      Made.push_back(TJSONObject::ParseJSONValue(Text, false));
      if (Made.size() > 2) Made.erase(Made.begin());  // dropped on a thread other than its maker
    }).join();
    ASSERT_TRUE(Print(Made.back()) == Expected) << "round " << Round;
  }
  Made.clear();
}

// Several threads free blocks of one thread's pool at once while that thread keeps allocating,
// and so takes queued pages back: a page leaves the owner's queue and another thread queues it
// again while the owner still reads its link. Every block comes back: the pool does not grow
// from round to round.
TEST(Pool, ManyThreadsQueuePagesOfOnePool) {
  if (!PoolInUse()) GTEST_SKIP() << "counted objects come from the general heap in this build";
  constexpr size_t Threads = 4, PerThread = 20000, Rounds = 12;
  size_t AfterFirst = 0;
  for (size_t Round = 0; Round < Rounds; ++Round) {
    // Neighbouring blocks go to different threads, so that each page is freed into by all.
    std::vector<std::vector<IJSONAncestor>> Parts(Threads);
    for (size_t I = 0; I < Threads * PerThread; ++I) Parts[I % Threads].push_back(MakeIntf<TJSONInteger>(int64_t(I)));
    std::atomic<size_t> Running{Threads};
    std::vector<std::thread> All;
    for (auto& Part : Parts)
      All.emplace_back([&Part, &Running] {
        for (IJSONAncestor& V : Part) V = nullptr;
        Running.fetch_sub(1);
      });
    std::vector<IJSONAncestor> Churn;
    while (Running.load() > 0) {
      Churn.push_back(MakeIntf<TJSONInteger>(1));
      if (Churn.size() > 4096) Churn.clear();
    }
    for (std::thread& T : All) T.join();
    Churn.clear();
    if (Round == 0) AfterFirst = PoolMappedBytes();
  }
  EXPECT_LE(PoolMappedBytes(), AfterFirst + 4 * (size_t{2} << 20));
}

// ---- One tree read by several threads ----------------------------------------------------------

// Runs Fn(ThreadIndex) on Threads threads at once.
void OnThreads(size_t Threads, const std::function<void(size_t)>& Fn) {
  std::vector<std::thread> All;
  std::atomic<bool> Go{false};
  for (size_t T = 0; T < Threads; ++T)
    All.emplace_back([&, T] {
      while (!Go.load()) std::this_thread::yield();
      Fn(T);
    });
  Go.store(true);
  for (std::thread& T : All) T.join();
}

// Names looked up by several threads at once in one object that nobody changes, while the first
// lookups build its name index, and again after a rename made that index wrong, all while another
// thread renames members of an object of its own (which tells every index to check itself).
TEST(ConcurrentReads, LookupsByNameFromManyThreads) {
  constexpr size_t Members = 2000;
  std::string Text = "{";
  for (size_t I = 0; I < Members; ++I) Text += (I ? ",\"m" : "\"m") + std::to_string(I) + "\":" + std::to_string(I);
  const IJSONObject Obj = Supports<TJSONObject>(TJSONObject::ParseJSONValue(U16(Text + "}"), false));
  ASSERT_TRUE(Obj);
  std::vector<std::u16string> Names;  // each looked up with other letter case than it was read with
  for (size_t I = 0; I < Members; ++I) Names.push_back(U16(std::string("M").append(std::to_string(I))));

  for (const bool Renamed : {false, true}) {
    SCOPED_TRACE(Renamed ? "after a rename" : "index built while reading");
    if (Renamed) Obj->Get(7)->SetName(u"renamed");
    std::atomic<size_t> Wrong{0};
    std::atomic<bool> Reading{true};
    std::thread Renamer([&] {
      const IJSONObject Own = MakeIntf<TJSONObject>();
      Own->AddPair(u"x", MakeIntf<TJSONNull>());
      for (size_t I = 0; Reading.load(); ++I) {
        Own->Get(0)->SetName(std::u16string(1, static_cast<char16_t>(u'a' + I % 26)));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    OnThreads(4, [&](size_t T) {
      std::mt19937 Rng(static_cast<unsigned>(T));
      std::vector<size_t> Order(Members);
      for (size_t I = 0; I < Members; ++I) Order[I] = I;
      for (int Pass = 0; Pass < 5; ++Pass) {
        std::shuffle(Order.begin(), Order.end(), Rng);
        for (const size_t I : Order) {
          const bool IsRenamed = Renamed && I == 7;
          const IJSONPair P = Obj->Get(IsRenamed ? std::u16string(u"RENAMED") : Names[I]);
          const auto* V = P ? dynamic_cast<const TJSONInteger*>(P->JSONValue().get()) : nullptr;
          if (!V || V->Value() != static_cast<int64_t>(I)) ++Wrong;
        }
        if (Renamed && Obj->Get(u"m7")) ++Wrong;
      }
    });
    Reading.store(false);
    Renamer.join();
    EXPECT_EQ(Wrong.load(), 0u);
  }
}

// Printing, walking and reading values of one tree from several threads at once.
TEST(ConcurrentReads, PrintingAndWalkingFromManyThreads) {
  const IJSONAncestor Tree = TJSONObject::ParseJSONValue(Records(500), true);
  const std::u16string Expected = Print(Tree);
  const IJSONArray Arr = Supports<TJSONArray>(Tree);
  ASSERT_TRUE(Arr);
  std::atomic<size_t> Wrong{0};
  OnThreads(4, [&](size_t) {
    for (int Pass = 0; Pass < 3; ++Pass) {
      if (Print(Tree) != Expected) ++Wrong;
      size_t Seen = 0;
      for (auto E = Arr->GetEnumerator(); E.MoveNext();) {
        const IJSONObject Rec = Supports<TJSONObject>(E.GetCurrent());
        const auto* Id = Rec ? dynamic_cast<const TJSONInteger*>(Rec->Get(u"id")->JSONValue().get()) : nullptr;
        if (!Id || Id->Value() != static_cast<int64_t>(Seen)) ++Wrong;
        ++Seen;
      }
      if (Seen != 500) ++Wrong;
    }
  });
  EXPECT_EQ(Wrong.load(), 0u);
}

}  // namespace
}  // namespace brakolin

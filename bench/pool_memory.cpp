// Resident memory of the engine as a library, in the two situations where a pool can hold on to
// memory it no longer needs:
//   pool_memory cross-thread [ROUNDS]  one thread reads a 20,000-element document ROUNDS times
//                                      (400 by default) and a second, long-lived thread drops each
//   pool_memory big-release [MIB]      a tree read from MIB MiB of text (45 by default), then the
//                                      tree and the text released
// Resident memory comes from /proc/self/statm.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "bench/Documents.h"
#include "json/JSONCore.h"
#include "text/Text.h"

namespace {

using namespace brakolin;

double ResidentMiB() {
  std::ifstream In("/proc/self/statm");
  size_t Size = 0, Resident = 0;
  In >> Size >> Resident;
  return static_cast<double>(Resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// An array of Count small records.
std::u16string SmallRecords(size_t Count) {
  std::string Out = "[";
  for (size_t I = 0; I < Count; ++I) {
    Out += I ? "," : "";
    Out += "{\"id\":" + std::to_string(I) + ",\"name\":\"item number " + std::to_string(I) +
           "\",\"tags\":[\"red\",\"green\"],\"price\":" + std::to_string(I % 1000) + ".25,\"ok\":true}";
  }
  return Utf8ToUtf16(Out + "]");
}

int CrossThread(int Rounds) {
  const std::u16string Text = SmallRecords(20000);
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<IJSONAncestor> Queue;
  bool Done = false;
  std::thread Dropper([&] {
    for (;;) {
      std::unique_lock<std::mutex> Guard(Lock);
      Ready.wait(Guard, [&] { return Done || !Queue.empty(); });
      if (Queue.empty()) return;
      IJSONAncestor Tree = std::move(Queue.front());
      Queue.pop_front();
      Guard.unlock();
      Tree = nullptr;  // the last reference goes on this thread
    }
  });
  std::printf("cross-thread: %d readings of a 20,000-element document, each dropped on another thread\n", Rounds);
  for (int R = 1; R <= Rounds; ++R) {
    IJSONAncestor Tree = TJSONObject::ParseJSONValue(Text, false);
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      Queue.push_back(std::move(Tree));
    }
    Ready.notify_one();
    // Wait until the dropper has taken it, so that each tree is dropped before the next is read.
    for (;;) {
      {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (Queue.empty()) break;
      }
      std::this_thread::yield();
    }
    if (R % 100 == 0 || R == 1) std::printf("  after %3d readings: %8.1f MiB resident\n", R, ResidentMiB());
  }
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    Done = true;
  }
  Ready.notify_one();
  Dropper.join();
  std::printf("  end: %.1f MiB resident\n", ResidentMiB());
  return 0;
}

int BigRelease(size_t MiB) {
  std::printf("big-release: a tree read from %zu MiB of text\n", MiB);
  std::printf("  at start:            %8.1f MiB resident\n", ResidentMiB());
  auto Text = std::make_unique<std::u16string>(Utf8ToUtf16(bench::Records(MiB << 20)));
  std::printf("  text held:           %8.1f MiB resident\n", ResidentMiB());
  IJSONAncestor Tree = TJSONObject::ParseJSONValue(*Text, true);
  std::printf("  tree and text held:  %8.1f MiB resident\n", ResidentMiB());
  Tree = nullptr;
  Text.reset();
  std::printf("  both released:       %8.1f MiB resident\n", ResidentMiB());
  // A second, smaller document read afterwards: memory kept back for it is what a window would reuse.
  const std::u16string Small = SmallRecords(20000);
  Tree = TJSONObject::ParseJSONValue(Small, false);
  Tree = nullptr;
  std::printf("  a small one after:   %8.1f MiB resident\n", ResidentMiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 1 ? argv[1] : "";
  if (Mode == "cross-thread") return CrossThread(argc > 2 ? std::atoi(argv[2]) : 400);
  if (Mode == "big-release") return BigRelease(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 45);
  std::fprintf(stderr, "usage: pool_memory cross-thread [ROUNDS] | big-release [MIB]\n");
  return 2;
}

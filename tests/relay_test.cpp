// Pieces handed between threads: the relay itself, and formatting with reading ahead and writing
// behind on threads of their own. The label "threads" runs them under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "facade/JSONDoc.h"
#include "facade/detail/Relay.h"
#include "tests/TextPieces.h"

namespace brakolin {
namespace {

// Every piece arrives once, whole and in order, whatever the number of buffers, and a consumer
// that stops early releases a producer that waits.
TEST(Relay, PiecesArriveInOrderAndStoppingReleasesTheOtherSide) {
  for (const size_t Buffers : {size_t{1}, size_t{2}, size_t{3}, size_t{8}}) {
    detail::TRelay Relay(Buffers);
    std::thread Producer([&] {
      for (int I = 0; I < 2000; ++I) ASSERT_TRUE(Relay.Put(std::u16string(1 + I % 50, static_cast<char16_t>(u'a' + I % 26))));
      Relay.Close();
    });
    int Count = 0;
    for (std::u16string_view P; !(P = Relay.Next()).empty(); ++Count) {
      ASSERT_EQ(P, std::u16string(1 + Count % 50, static_cast<char16_t>(u'a' + Count % 26)));
      ASSERT_EQ(P.data()[P.size()], u'\0');
    }
    Producer.join();
    EXPECT_EQ(Count, 2000);
  }
  detail::TRelay Relay(2);
  std::thread Producer([&] {
    while (Relay.Put(u"x")) {
    }
  });
  EXPECT_EQ(Relay.Next(), u"x");
  Relay.Stop();
  Producer.join();
  EXPECT_TRUE(Relay.Next().empty());
}


// Reading ahead and writing behind on threads of their own give the text of one thread, piece
// borders anywhere, and what the source or the receiver raises comes out on the caller's thread.
TEST(FormatCheckedOnThreads, SameTextAsOneThreadAndFailuresReachTheCaller) {
  std::u16string In = u"[";
  for (int I = 0; I < 3000; ++I) In += u"{\"a\":" + std::u16string(1 + I % 5, u'7') + u",\"\u043a\":\"x\\u00e9\",\"a\":[]},";
  In += u"{}]";
  const std::u16string Whole = FormatText(In);
  for (const size_t Size : {size_t{1}, size_t{7}, size_t{4096}, In.size()}) {
    TPieces Source(In, Size);
    const TReplacedMembers Replaced = CheckForFormat(Source);
    ASSERT_TRUE(Source.Rewind());
    std::u16string R;
    size_t Calls = 0;
    FormatCheckedOnThreads(Source, Replaced, [&](std::u16string_view P) {
      R += P;
      ++Calls;
    });
    EXPECT_EQ(R, Whole) << Size;
    EXPECT_GT(Calls, 1u);
  }

  TPieces Failing(In, 16, 5);
  EXPECT_THROW(FormatCheckedOnThreads(Failing, {}, [](std::u16string_view) {}), std::bad_alloc);

  TPieces Source(In, 64);
  size_t Calls = 0;
  EXPECT_THROW(FormatCheckedOnThreads(Source, {},
                                      [&](std::u16string_view) {
                                        if (++Calls == 3) throw Exception(u"disk full");
                                      }),
               Exception);
  EXPECT_EQ(Calls, 3u);  // nothing more reaches a receiver that failed
}

}  // namespace
}  // namespace brakolin

// Deterministic documents for the benchmarks: API-like records, wide objects, long integer arrays.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace brakolin::bench {

// Mixes ASCII, Cyrillic, Latin accents, CJK and an emoji, plus two entries whose text carries a
// JSON escape (backslash-t, backslash-quote) once written inside a string.
inline const char* const Words[] = {"alpha", "beta",  "gamma", "delta", "orbit", "pixel",     "vector",     "kernel",
                                    "Привет", "мир", "Größe", "café",  "東京",  "😀", "tab\\there", "q\\\"uote"};

// An array of API-like records: nested objects and arrays, text in several scripts, escapes,
// integers, floats and dates.
inline std::string Records(size_t Size) {
  // A fixed seed, so a given Size always yields the same document.
  std::mt19937_64 Rng(20261214);
  // A value in 0..N-1; N must not be zero.
  auto Pick = [&](size_t N) { return static_cast<size_t>(Rng() % N); };
  // N words joined by single spaces; N of 0 gives an empty string.
  auto Text = [&](size_t N) {
    std::string S;
    for (size_t I = 0; I < N; ++I) {
      if (I) S += ' ';
      S += Words[Pick(std::size(Words))];
    }
    return S;
  };
  std::string Out = "[";
  // Records are appended until Out reaches Size, so the result overshoots by up to one record;
  // Size 0 or 1 gives "[]".
  for (size_t I = 0; Out.size() < Size; ++I) {
    char Buf[512];
    // Only the first record lacks a leading comma; "created" spans years 2000 to 2029, and "day"
    // has month 01 to 09 and day 10 to 19.
    std::snprintf(Buf, sizeof Buf,
                  "%s{\"id\":%zu,\"uuid\":\"%08x-%04x\",\"active\":%s,\"balance\":%.6f,\"count\":%lld,"
                  "\"created\":\"20%02zu-%02zu-%02zuT%02zu:%02zu:%02zuZ\",\"day\":\"19%02zu-0%zu-1%zu\",",
                  I ? "," : "", I, static_cast<unsigned>(Rng()), static_cast<unsigned>(Rng() & 0xFFFF),
                  Pick(2) ? "true" : "false", static_cast<double>(Pick(100000000)) / 7.0,
                  static_cast<long long>(Pick(2000000)) - 1000000, Pick(30), 1 + Pick(12), 1 + Pick(28),
                  Pick(24), Pick(60), Pick(60), Pick(100), 1 + Pick(9), Pick(10));
    Out += Buf;
    Out.append("\"name\":\"").append(Text(2)).append("\",\"note\":\"").append(Text(3 + Pick(15)));
    Out += "\",\"tags\":[";
    // N may be 0, giving an empty tags array.
    for (size_t T = 0, N = Pick(6); T < N; ++T) Out.append(T ? ",\"" : "\"").append(Text(1)).append("\"");
    Out += "],\"scores\":[";
    // At least one score, since N starts at 1.
    for (size_t S = 0, N = 1 + Pick(8); S < N; ++S)
      Out.append(S ? "," : "").append(std::to_string(static_cast<double>(Pick(2000000)) / 1000.0 - 1000.0));
    std::snprintf(Buf, sizeof Buf,
                  "],\"owner\":{\"login\":\"user%zu\",\"level\":%zu,\"address\":{\"zip\":\"%05zu\","
                  "\"geo\":[%.6f,%.6f]}},\"matrix\":[[%zu,%zu],[%zu,%zu]],\"extra\":null}",
                  I, Pick(100), Pick(100000), Pick(180000000) / 1e6 - 90, Pick(360000000) / 1e6 - 180, Pick(10),
                  Pick(10), Pick(10), Pick(10));
    Out += Buf;
  }
  return Out + "]";
}

// One object of many members.
inline std::string Members(size_t Count) {
  std::string Out = "{";
  for (size_t I = 0; I < Count; ++I)
    Out.append(I ? ",\"member" : "\"member").append(std::to_string(I)).append("\":").append(std::to_string(I * 7919 % 1000003));
  return Out + "}";
}

// One array of small integers.
inline std::string Integers(size_t Count) {
  std::string Out = "[";
  // Each value lies in 0..99.
  for (size_t I = 0; I < Count; ++I) Out.append(I ? "," : "").append(std::to_string(I * 7919 % 100));
  return Out + "]";
}

}  // namespace brakolin::bench

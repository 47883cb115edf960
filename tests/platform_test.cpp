// Tests of the platform layer: aligned memory, the local zone, files named in any script, the
// anonymous temporary file, and a file's state and its replacement whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/Platform.h"
#include "tests/TestZone.h"

namespace brakolin {
namespace {

namespace fs = std::filesystem;

// A fresh empty folder, removed with what it holds when the test ends.
class TFreshFolder {
 public:
  TFreshFolder() {
    const fs::path Base = fs::temp_directory_path();
    for (int I = 0;; ++I) {
      FPath = Base / ("brakolin-platform-" + std::to_string(std::rand()) + "-" + std::to_string(I));
      if (fs::create_directory(FPath)) break;
    }
  }
  ~TFreshFolder() {
    std::error_code Ignored;
    fs::remove_all(FPath, Ignored);
  }
  const fs::path& Path() const { return FPath; }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(FPath), {})); }

 private:
  fs::path FPath;
};

// Sets an environment variable for the test's length (the system's own copy too, on Windows).
class TEnvGuard {
 public:
  TEnvGuard(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old, FHad = true;
    Put(Value.c_str());
  }
  ~TEnvGuard() { FHad ? Put(FOld.c_str()) : Put(nullptr); }

 private:
  void Put(const char* Value) {
#if defined(_WIN32)
    _putenv_s(FName, Value ? Value : "");
    SetEnvironmentVariableA(FName, Value);
#else
    Value ? setenv(FName, Value, 1) : unsetenv(FName);
#endif
  }
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

TEST(PlatformMemory, AlignedRegionsAndBlocks) {
  for (const size_t Size : {size_t{64} << 10, size_t{2} << 20, size_t{4} << 20}) {
    SCOPED_TRACE(Size);
    std::vector<void*> Regions;
    // Several at once: each must find its own aligned place.
    for (int I = 0; I < 4; ++I) {
      void* P = platform::MapAligned(Size);
      ASSERT_NE(P, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % Size, 0u);
      auto* Bytes = static_cast<unsigned char*>(P);
      EXPECT_EQ(Bytes[0] | Bytes[Size / 2] | Bytes[Size - 1], 0);
      std::memset(P, 0xAB, Size);
      Regions.push_back(P);
    }
    for (void* P : Regions) platform::UnmapAligned(P, Size);

    void* Block = platform::AllocateAligned(size_t{2} << 20, Size < (size_t{2} << 20) ? size_t{2} << 20 : Size);
    ASSERT_NE(Block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % (size_t{2} << 20), 0u);
    platform::AdviseHugePages(Block, Size);
    std::memset(Block, 1, Size);
    platform::FreeAligned(Block);
  }
  platform::TrimHeap();
}

TEST(PlatformMemory, RefusedWhenTooLarge) {
  // Far more than any machine has: the answer is nullptr, not a crash or an exception.
  const size_t Huge = size_t{1} << 60;
  EXPECT_EQ(platform::MapAligned(Huge), nullptr);
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer's allocator stops the program on such a request instead of answering.
  EXPECT_EQ(platform::AllocateAligned(size_t{2} << 20, Huge), nullptr);
#endif
}

// Unix times of 2021-01-15 12:00, 2021-06-15 12:00, and the two changes of 2021 in Europe.
constexpr int64_t Winter = 1610712000, Summer = 1623758400, SpringChange = 1616893200, AutumnChange = 1635642000;

TEST(PlatformZone, FixedOffsetsFromTZ) {
  test::TZoneGuard Guard;
  const struct {
    const char* Zone;
    int64_t Offset;
  } Cases[] = {{"<+03>-3", 3 * 3600}, {"<-05>5", -5 * 3600}, {"<+0530>-5:30", 5 * 3600 + 1800}, {"UTC0", 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Zone);
    ASSERT_TRUE(test::SetZone(C.Zone));
    // Before 1970 and far ahead too, where some C runtimes refuse the instant.
    for (const int64_t At : {Winter, Summer, int64_t{-2208988800}, int64_t{32503680000}}) {
      const platform::TZoneAt Zone = platform::LocalZoneAt(At);
      EXPECT_EQ(Zone.Offset, C.Offset) << At;
      EXPECT_FALSE(Zone.Dst) << At;
    }
  }
}

TEST(PlatformZone, SummerTimeOfAZoneWithRules) {
  test::TZoneGuard Guard;
#if defined(_WIN32)
  // The system's zone, with TZ unset or set to a name that the C runtime cannot read. Wine takes
  // it from the zone of the Unix side, which the test run sets to Europe/Berlin; on any other zone
  // there is nothing known to compare with.
  DYNAMIC_TIME_ZONE_INFORMATION Info{};
  if (GetDynamicTimeZoneInformation(&Info) == TIME_ZONE_ID_INVALID || Info.Bias != -60 || Info.DaylightBias != -60)
    GTEST_SKIP() << "the system's zone is not Central European";
  const char* const Zones[] = {nullptr, "Europe/Berlin"};
#else
  const char* const Zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3"};
#endif
  const struct {
    int64_t At;
    int64_t Offset;
    bool Dst;
  } Cases[] = {
      {Winter, 3600, false},           {Summer, 7200, true},
      {SpringChange - 1, 3600, false}, {SpringChange, 7200, true},
      {AutumnChange - 1, 7200, true},  {AutumnChange, 3600, false},
  };
  for (const char* TZ : Zones) {
    SCOPED_TRACE(TZ ? TZ : "TZ unset");
    test::PutZone(TZ);
    for (const auto& C : Cases) {
      const platform::TZoneAt Zone = platform::LocalZoneAt(C.At);
      EXPECT_EQ(Zone.Offset, C.Offset) << C.At;
      EXPECT_EQ(Zone.Dst, C.Dst) << C.At;
    }
  }
}

// Files named in Cyrillic, CJK and with an emoji: created and read back under that very name.
TEST(PlatformFiles, NamesInAnyScript) {
  TFreshFolder Folder;
  for (const char8_t* Name : {u8"данные.json", u8"数据 文件.json", u8"😀-ok.json"}) {
    const fs::path Path = Folder.Path() / fs::path(Name);
    const std::u8string U8 = Path.u8string();
    const std::string Utf8(U8.begin(), U8.end());
    SCOPED_TRACE(Utf8);
    std::FILE* Out = platform::OpenFile(Utf8, "wb");
    ASSERT_NE(Out, nullptr) << std::strerror(errno);
    ASSERT_GE(std::fputs("[1]\r\n", Out), 0);
    std::fclose(Out);
    // The name on disk is the one asked for, not its bytes read in some code page.
    EXPECT_TRUE(fs::exists(Path));
    std::FILE* In = platform::OpenFile(Utf8, "rb");
    ASSERT_NE(In, nullptr) << std::strerror(errno);
    char Buffer[16] = {};
    EXPECT_EQ(std::fread(Buffer, 1, sizeof Buffer, In), 5u);
    EXPECT_STREQ(Buffer, "[1]\r\n");
    std::fclose(In);
  }
  EXPECT_EQ(Folder.Entries(), 3u);

  errno = 0;
  const std::u8string Missing = (Folder.Path() / fs::path(u8"нет.json")).u8string();
  EXPECT_EQ(platform::OpenFile(std::string(Missing.begin(), Missing.end()), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// The anonymous file goes into the user's folder for temporary files, keeps what is written, is
// the user's alone and leaves nothing behind.
TEST(PlatformFiles, AnonymousTempFile) {
  TFreshFolder Folder;
  const std::u8string U8 = Folder.Path().u8string();
#if defined(_WIN32)
  TEnvGuard Env("TMP", std::string(U8.begin(), U8.end()) + "\\");
#else
  TEnvGuard Env("TMPDIR", std::string(U8.begin(), U8.end()));
#endif
  std::FILE* F = platform::OpenAnonymousTempFile();
  ASSERT_NE(F, nullptr) << std::strerror(errno);
  std::vector<char> Data(3 << 20);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>(I * 7 + I / 4096);
  ASSERT_EQ(std::fwrite(Data.data(), 1, Data.size(), F), Data.size());
  ASSERT_EQ(std::fflush(F), 0);
  struct stat St;
  ASSERT_EQ(fstat(fileno(F), &St), 0);
  EXPECT_EQ(static_cast<size_t>(St.st_size), Data.size());
#if !defined(_WIN32)
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_EQ(St.st_nlink, 0u);  // no name to be found by anyone
  struct stat Dir;
  ASSERT_EQ(stat(Folder.Path().c_str(), &Dir), 0);
  EXPECT_EQ(St.st_dev, Dir.st_dev);  // on the folder's file system, not some other
  EXPECT_EQ(Folder.Entries(), 0u);
#else
  EXPECT_EQ(Folder.Entries(), 1u);
#endif
  std::rewind(F);
  std::vector<char> Back(Data.size());
  ASSERT_EQ(std::fread(Back.data(), 1, Back.size(), F), Back.size());
  EXPECT_TRUE(Back == Data);
  std::fclose(F);
  EXPECT_EQ(Folder.Entries(), 0u);
}

// The whole text of the file at Path.
std::string ContentOf(const fs::path& Path) {
  std::string Text;
  if (std::FILE* F = std::fopen(Path.string().c_str(), "rb")) {
    char Buffer[256];
    for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;) Text.append(Buffer, N);
    std::fclose(F);
  }
  return Text;
}

// A file's state tells it apart and counts its links; a read at an offset leaves the stream where
// it was; a replacement dropped before its rename leaves the file and its folder as they were, and
// one carried through puts the whole new text in its place while the old one was still open.
TEST(PlatformFiles, StateAndReplacement) {
  TFreshFolder Folder;
  const fs::path Path = Folder.Path() / "data.json";
  const std::u8string U8 = Path.u8string();
  const std::string Utf8(U8.begin(), U8.end());
  std::FILE* Out = platform::OpenFile(Utf8, "wb");
  ASSERT_NE(Out, nullptr);
  std::fputs("old text", Out);
  std::fclose(Out);

  std::FILE* In = platform::OpenFile(Utf8, "rb");
  ASSERT_NE(In, nullptr) << std::strerror(errno);
  platform::TFileState State;
  ASSERT_TRUE(platform::StateOf(In, State)) << std::strerror(errno);
  EXPECT_EQ(State.Kind, platform::fkRegular);
  EXPECT_EQ(State.Size, 8u);
  EXPECT_EQ(State.Links, 1u);
  char Buffer[16] = {};
  ASSERT_EQ(std::fread(Buffer, 1, 2, In), 2u);
  EXPECT_EQ(platform::ReadAt(In, Buffer, sizeof Buffer, 4), 4);
  EXPECT_EQ(std::string(Buffer, 4), "text");
  EXPECT_EQ(platform::ReadAt(In, Buffer, sizeof Buffer, 8), 0);
  ASSERT_EQ(std::fread(Buffer, 1, sizeof Buffer, In), 6u);
  EXPECT_EQ(std::string(Buffer, 6), "d text");

  {
    platform::TFileReplacer Dropped;
    ASSERT_TRUE(Dropped.Find(Utf8) && Dropped.OpenFolder() && Dropped.Create()) << std::strerror(errno);
    ASSERT_TRUE(Dropped.Write("half", 4));
  }
  EXPECT_EQ(ContentOf(Path), "old text");
  EXPECT_EQ(Folder.Entries(), 1u);

  platform::TFileReplacer Replacer;
  ASSERT_TRUE(Replacer.Find(Utf8) && Replacer.OpenFolder()) << std::strerror(errno);
  platform::TFileState Named;
  ASSERT_TRUE(Replacer.NamedState(Named));
  EXPECT_TRUE(Named.SameAs(State));
  ASSERT_TRUE(Replacer.Create() && Replacer.Write("new ", 4) && Replacer.Write("text", 4)) << std::strerror(errno);
  ASSERT_TRUE(Replacer.Flush() && Replacer.KeepOwner(State) && Replacer.KeepMode(State)) << std::strerror(errno);
  EXPECT_EQ(ContentOf(Path), "old text");
  std::fclose(In);
  ASSERT_TRUE(Replacer.Name() && Replacer.Rename() && Replacer.FlushFolder()) << std::strerror(errno);
  EXPECT_EQ(ContentOf(Path), "new text");
  EXPECT_EQ(Folder.Entries(), 1u);
  ASSERT_TRUE(Replacer.NamedState(Named));
  EXPECT_FALSE(Named.SameAs(State));

  std::error_code Error;
  fs::create_hard_link(Path, Folder.Path() / "link.json", Error);
  ASSERT_FALSE(Error) << Error.message();
  In = platform::OpenFile(Utf8, "rb");
  ASSERT_NE(In, nullptr);
  ASSERT_TRUE(platform::StateOf(In, State));
  EXPECT_EQ(State.Links, 2u);
  std::fclose(In);
}

#if !defined(_WIN32)
// A TMPDIR that cannot hold the file: /var/tmp takes it.
TEST(PlatformFiles, AnonymousTempFileWithoutTmpDir) {
  TEnvGuard Env("TMPDIR", "/nonexistent/brakolin");
  std::FILE* F = platform::OpenAnonymousTempFile();
  ASSERT_NE(F, nullptr) << std::strerror(errno);
  struct stat St, VarTmp;
  ASSERT_EQ(fstat(fileno(F), &St), 0);
  ASSERT_EQ(stat("/var/tmp", &VarTmp), 0);
  EXPECT_EQ(St.st_dev, VarTmp.st_dev);
  std::fclose(F);
}
#endif

}  // namespace
}  // namespace brakolin

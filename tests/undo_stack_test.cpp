// The undo history's kept texts: large ones go to an anonymous spill file where TMPDIR says,
// and come back whole or not at all, whatever the disk does.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/detail/UndoStack.h"

using namespace brakolin::editor;

namespace {

// A text of Units units that differs all along, so that a piece lost or moved shows.
std::u16string Numbered(std::size_t Units) {
  std::u16string T;
  T.reserve(Units);
  for (std::size_t I = 0; T.size() < Units; ++I) T += char16_t(u'a' + I % 26), T += char16_t(0x4E00 + I % 2000);
  T.resize(Units);
  return T;
}

// Waits until Kept lies in its file (the writing thread is done with it).
void WaitForSpill(const TKeptText& Kept) {
  for (int I = 0; I < 2000 && !Kept.spilled(); ++I) usleep(5000);
}

// The descriptors of this process open on a deleted file in Dir.
std::vector<int> SpillDescriptors(const std::string& Dir) {
  std::vector<int> Out;
  DIR* D = opendir("/proc/self/fd");
  if (!D) return Out;
  while (dirent* E = readdir(D)) {
    char Target[4096];
    const std::string Link = std::string("/proc/self/fd/") + E->d_name;
    const ssize_t N = readlink(Link.c_str(), Target, sizeof Target - 1);
    if (N <= 0) continue;
    const std::string T(Target, std::size_t(N));
    if (T.rfind(Dir + "/", 0) == 0 && T.find("(deleted)") != std::string::npos) Out.push_back(std::atoi(E->d_name));
  }
  closedir(D);
  return Out;
}

// A folder of its own for spill files, named by TMPDIR while the test runs.
class UndoSpill : public testing::Test {
 protected:
  void SetUp() override {
    char Name[] = "/var/tmp/brakolin-spill-test-XXXXXX";
    ASSERT_NE(mkdtemp(Name), nullptr);
    FDir = Name;
    const char* Old = std::getenv("TMPDIR");
    FOld = Old ? Old : "";
    FHadOld = Old != nullptr;
    setenv("TMPDIR", FDir.c_str(), 1);
  }
  void TearDown() override {
    if (FHadOld) setenv("TMPDIR", FOld.c_str(), 1);
    else unsetenv("TMPDIR");
    rmdir(FDir.c_str());
  }
  std::string FDir, FOld;
  bool FHadOld = false;
};

}  // namespace

TEST_F(UndoSpill, LargeTextGoesToAnAnonymousPrivateFileInTmpdirAndComesBack) {
  const std::u16string Text = Numbered(TKeptText::InMemoryLimit + 12345);
  TKeptText Kept{std::u16string(Text)};
  WaitForSpill(Kept);
  ASSERT_TRUE(Kept.spilled());
  const std::vector<int> Fds = SpillDescriptors(FDir);
  ASSERT_EQ(Fds.size(), 1u) << "one spill file, in TMPDIR, without a name";
  struct stat St;
  ASSERT_EQ(fstat(Fds[0], &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_EQ(St.st_nlink, 0u);
  EXPECT_EQ(std::size_t(St.st_size), Text.size() * sizeof(char16_t));
  EXPECT_TRUE(Kept.take().view() == Text);
  EXPECT_TRUE(SpillDescriptors(FDir).empty());
  // Small texts stay in memory.
  TKeptText Small{std::u16string(u"small")};
  EXPECT_FALSE(Small.spilled());
  EXPECT_TRUE(Small.take().view() == u"small");
}

TEST_F(UndoSpill, AWriteCutShortKeepsTheTextInMemory) {
  // A file-size limit cuts the write short, as a full disk does.
  const std::u16string Text = Numbered(4 * TKeptText::InMemoryLimit);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit Old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  rlimit Small = Old;
  Small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  std::u16string Back;
  {
    TKeptText Kept{std::u16string(Text)};
    Back = Kept.take().view();  // waits for the write to end
    EXPECT_FALSE(Kept.spilled());
  }
  setrlimit(RLIMIT_FSIZE, &Old);
  EXPECT_TRUE(Back == Text);
  EXPECT_TRUE(SpillDescriptors(FDir).empty());
}

TEST_F(UndoSpill, AFolderThatCannotTakeFilesLosesNothing) {
  setenv("TMPDIR", (FDir + "/missing").c_str(), 1);
  const std::u16string Text = Numbered(TKeptText::InMemoryLimit + 1);
  TKeptText Kept{std::u16string(Text)};
  EXPECT_TRUE(Kept.take().view() == Text);
}

TEST_F(UndoSpill, AReadCutShortHandsBackNothingWrong) {
  const std::u16string Text = Numbered(TKeptText::InMemoryLimit + 4096);
  TKeptText Kept{std::u16string(Text)};
  WaitForSpill(Kept);
  ASSERT_TRUE(Kept.spilled());
  const std::vector<int> Fds = SpillDescriptors(FDir);
  ASSERT_EQ(Fds.size(), 1u);
  // The file loses its tail behind the editor's back.
  ASSERT_EQ(ftruncate(Fds[0], 1000), 0);
  EXPECT_THROW(Kept.take(), std::runtime_error);
  EXPECT_FALSE(Kept.empty());
}

TEST(UndoStack, StepsJoinAndSplit) {
  TUndoStack Stack;
  const auto Step = [](TPos At, std::u16string Removed, TPos Inserted, TUndoStep::TMerge Merge) {
    TUndoStep S;
    S.At = At;
    S.Removed = std::move(Removed);
    S.InsertedLength = Inserted;
    S.Merge = Merge;
    return S;
  };
  Stack.prepare();
  Stack.push(Step(0, u"", 1, TUndoStep::umTyping));
  Stack.push(Step(1, u"", 1, TUndoStep::umTyping));  // joined
  Stack.push(Step(5, u"x", 0, TUndoStep::umBackspace));
  Stack.push(Step(4, u"y", 0, TUndoStep::umBackspace));  // joined, before
  ASSERT_TRUE(Stack.canUndo());
  TUndoStep& Back = Stack.undo();
  EXPECT_TRUE(Back.Removed == u"yx");
  EXPECT_EQ(Back.At, 4);
  TUndoStep& Typed = Stack.undo();
  EXPECT_EQ(Typed.InsertedLength, 2);
  EXPECT_FALSE(Stack.canUndo());
  EXPECT_TRUE(Stack.canRedo());
  Stack.redo();
  Stack.push(Step(9, u"", 1, TUndoStep::umTyping));  // drops what waited for a redo
  EXPECT_FALSE(Stack.canRedo());
}

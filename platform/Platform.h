// Where the engine, the command and the editor meet the operating system: memory, the local time
// zone, files, standard streams and the command line. The build picks one implementation per
// system; nothing here needs Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace brakolin::platform {

// Size bytes of zeroed memory aligned to Size (a power of two), mapped apart from the heap;
// nullptr when the system has none.
void* MapAligned(size_t Size) noexcept;
// Gives back a region of MapAligned of that Size.
void UnmapAligned(void* P, size_t Size) noexcept;
// Size bytes of zeroed memory mapped apart from the heap, to be grown by GrowRegion; pages not yet
// written take no memory. nullptr when the system has none.
void* MapRegion(size_t Size) noexcept;
// Region P of MapRegion, OldSize bytes long, made NewSize bytes long with its contents kept, perhaps
// at another place: where the system can, its pages are moved rather than copied, so the old and
// new regions never take memory together. nullptr when there is no room; P then stays as it was.
void* GrowRegion(void* P, size_t OldSize, size_t NewSize) noexcept;
// Gives back a region of MapRegion or GrowRegion of that Size.
void UnmapRegion(void* P, size_t Size) noexcept;
// Size bytes from the heap aligned to Alignment (a power of two that divides Size); nullptr when
// there is no room.
void* AllocateAligned(size_t Alignment, size_t Size) noexcept;
// Frees a block of AllocateAligned.
void FreeAligned(void* P) noexcept;
// Asks that [P, P + Size) be backed by huge pages where the system does that without privileges.
void AdviseHugePages(void* P, size_t Size) noexcept;
// Threads started from now on get stacks of Size bytes where the system lets a program choose;
// for a program whose threads loop without deep calls, so that an address-space limit is not
// spent on large stacks that are reserved whole and kept after the thread ends.
void SetThreadStackSize(size_t Size) noexcept;
// Hands pages the heap keeps free back to the system, where the heap does not do it by itself.
void TrimHeap() noexcept;
// Has End(Value, LocalsLive) called once when the calling thread ends; a later call on the same
// thread replaces the earlier. LocalsLive tells whether the thread's thread-local variables may
// still be used: on Windows the C runtime may have released them first, and touching one then
// would make it anew and leak it. Not for the process's first thread on Windows, whose end is the
// process's.
void AtThreadEnd(void (*End)(void* Value, bool LocalsLive) noexcept, void* Value) noexcept;

// The local zone at one instant: its offset east of UTC in seconds, and whether it is summer time.
struct TZoneAt {
  int64_t Offset = 0;
  bool Dst = false;
};
// The local zone at the UTC instant Seconds (Unix time). TZ is honoured where the C runtime
// reads it as a zone; otherwise the system's zone. Outside the range the system can answer for, the
// zone's standard offset.
TZoneAt LocalZoneAt(int64_t Seconds) noexcept;

// Opens the file named by the UTF-8 Path with fopen's Mode, whatever the system's code page;
// nullptr with errno set when it cannot.
std::FILE* OpenFile(const std::string& Path, const char* Mode) noexcept;
// A new file for reading and writing that no other user can open and that is gone once closed or
// once the process ends, in the user's folder for temporary files (on POSIX TMPDIR, else
// /var/tmp, which unlike /tmp is seldom held in memory); nullptr with errno set when none can be
// made.
std::FILE* OpenAnonymousTempFile() noexcept;

// Bytes of memory the program may have at most: the machine's memory, or less under a limit.
unsigned long long MemoryLimit() noexcept;

// What a file is, as far as reading it goes.
enum TFileKind {
  fkRegular,
  fkFolder,
  fkFifo,      // a FIFO or a pipe
  fkSocket,
  fkTerminal,  // typed into, and ends
  fkDevice,    // a device that is not a terminal: it may never end (/dev/zero, a disk)
  fkOther,
};
// A file's kind, identity, size and times: enough to tell that it is still the same file,
// unchanged. Mode, owner and group are kept where the system has them.
struct TFileState {
  TFileKind Kind = fkOther;
  uint64_t Volume = 0;
  uint64_t Index = 0;  // the file's number on its volume
  uint64_t Size = 0;
  int64_t Modified = 0;  // nanoseconds
  int64_t Changed = 0;   // nanoseconds; the last change of the file's state where the system says
  uint64_t Links = 1;
  uint32_t Mode = 0;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  // True for the same file, unchanged in size and times.
  bool SameAs(const TFileState& Other) const noexcept {
    return Volume == Other.Volume && Index == Other.Index && Size == Other.Size && Modified == Other.Modified &&
           Changed == Other.Changed;
  }
};
// The state of the open file F; false with errno set when it cannot be had.
bool StateOf(std::FILE* F, TFileState& State) noexcept;
// Looks at the file named by the UTF-8 Path without reading it and without waiting (a FIFO with
// no writer does not hold it up): 0, or the errno of the failure, Opened telling whether the
// file could be opened at all. On Windows, where the name is looked at without opening it, the
// file's identity and change time are left unset.
int LookAtPath(const std::string& Path, TFileState& State, bool& Opened) noexcept;
// Reads up to Size bytes of the file F at Offset from its start, leaving where F reads next as it
// was; the bytes read (0 at the end), or -1 with errno set.
int64_t ReadAt(std::FILE* F, char* Into, size_t Size, uint64_t Offset) noexcept;

// A new file made beside an existing one, that takes its place whole by a rename or is removed:
// the existing file is at every moment either its old content or the whole new one. Each step
// returns false with errno set when it fails; dropped before Rename, the new file goes.
class TFileReplacer {
 public:
  TFileReplacer() = default;
  ~TFileReplacer();
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;

  // Finds the file Path leads to (symbolic links followed): its own name in its folder.
  bool Find(const std::string& Path) noexcept;
  // Opens the folder found.
  bool OpenFolder() noexcept;
  // The state of the file now at the name found, a link there not followed.
  bool NamedState(TFileState& State) noexcept;
  // Makes the new file, unnamed where the system allows and elsewhere marked to go with its last
  // handle: a process killed meanwhile then leaves nothing behind.
  bool Create() noexcept;
  // True once Create succeeded.
  bool Created() const noexcept { return FNew != -1; }
  // Appends Size bytes to the new file.
  bool Write(const char* Data, size_t Size) noexcept;
  // Flushes the new file's content to disk.
  bool Flush() noexcept;
  // Gives the new file the owner and group of Like, where the system has them.
  bool KeepOwner(const TFileState& Like) noexcept;
  // Gives the new file the mode of Like, where the system has one.
  bool KeepMode(const TFileState& Like) noexcept;
  // Gives an unnamed new file a name in the folder, for the rename.
  bool Name() noexcept;
  // Puts the new file in place of the file found, and closes it.
  bool Rename() noexcept;
  // Flushes the folder to disk, so that the rename is there too.
  bool FlushFolder() noexcept;

 private:
  std::string FFolderPath;
  std::string FTarget;   // the file's own name in its folder
  std::string FNewName;  // the new file's name in the folder, once it has one
  intptr_t FFolder = -1;
  intptr_t FNew = -1;
  bool FUnnamed = false;  // without a name yet, or (on Windows) marked to go when closed
};

// Gives each standard stream that was closed at start a stand-in that refuses its use (reading
// for output, writing for input), so that no file the command opens takes its place: output meant
// for standard output must never land in a file being rewritten. True when standard input was one.
bool GuardStandardStreams() noexcept;
// Makes a write to a pipe whose reader has gone fail instead of ending the process, where it would.
void IgnoreBrokenPipes() noexcept;
// True where text files end their lines with LF alone by custom; elsewhere CR LF, as the window
// writes.
bool LfLineEndsByDefault() noexcept;

// Writes the UTF-8 Text to standard error: on a Windows console as characters, which the console
// shows whatever its code page; to a file or pipe as the bytes they are.
void WriteError(std::string_view Text) noexcept;
// Makes standard input and output carry bytes unchanged, without line-end translation.
void UseBinaryStandardStreams() noexcept;
// Replaces Argc and Argv by the command line's arguments in UTF-8 (on Windows read from the wide
// command line, so that any file name survives); they live until the program ends.
void UseUtf8Arguments(int& Argc, char**& Argv);

}  // namespace brakolin::platform

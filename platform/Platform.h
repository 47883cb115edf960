// Where the engine, the command and the editor meet the operating system: memory, the local time
// zone, files, standard streams and the command line. The build picks one implementation per
// system; nothing here needs Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brakolin::platform {

// Size bytes of zeroed memory aligned to Size (a power of two), mapped apart from the heap;
// nullptr when the system has none.
void* MapAligned(size_t Size) noexcept;
// Gives back a region of MapAligned of that Size.
void UnmapAligned(void* P, size_t Size) noexcept;
// Size bytes from the heap aligned to Alignment (a power of two that divides Size); nullptr when
// there is no room.
void* AllocateAligned(size_t Alignment, size_t Size) noexcept;
// Frees a block of AllocateAligned.
void FreeAligned(void* P) noexcept;
// Asks that [P, P + Size) be backed by huge pages where the system does that without privileges.
void AdviseHugePages(void* P, size_t Size) noexcept;
// Hands pages the heap keeps free back to the system, where the heap does not do it by itself.
void TrimHeap() noexcept;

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

// What a file is, as far as reading it goes.
enum TFileKind { fkRegular, fkDirectory, fkFifo, fkDevice, fkSocket, fkOther };
// A file's kind and, for a regular one, its size in bytes.
struct TFileInfo {
  TFileKind Kind = fkOther;
  unsigned long long Size = 0;
};
// Looks at the file named by the UTF-8 Path without reading it and without waiting (a FIFO with
// no writer does not hold it up): 0, or the errno of the failure, Opened telling whether the
// file could be opened at all.
int LookAtPath(const std::string& Path, TFileInfo& Info, bool& Opened) noexcept;
// Looks at an open file: 0, or the errno of the failure.
int LookAtFile(std::FILE* File, TFileInfo& Info) noexcept;
// Bytes of memory the program may have at most: the machine's memory, or less under a limit.
unsigned long long MemoryLimit() noexcept;

// Makes standard input and output carry bytes unchanged, without line-end translation.
void UseBinaryStandardStreams() noexcept;
// Replaces Argc and Argv by the command line's arguments in UTF-8 (on Windows read from the wide
// command line, so that any file name survives); they live until the program ends.
void UseUtf8Arguments(int& Argc, char**& Argv);

}  // namespace brakolin::platform

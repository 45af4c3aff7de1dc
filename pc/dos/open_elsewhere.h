// Which other processes have a file open.
//
// The game runs beside the kit, in a DOS emulator that keeps its files open
// and writes records in place. A file replaced by rename under such a handle
// takes the game's later writes into the old, unlinked file, where they are
// lost; so a file is changed only while nobody else has it open.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pc {

struct FileHolder {
  std::filesystem::path file;  // the file as asked for
  int pid = 0;
  std::string command;         // the process's command name
};

// Every other process holding one of files open, found as fuser finds them:
// the device and inode behind each /proc/PID/fd link. Files that do not
// exist are left out. Processes whose descriptors this user may not read
// (another user's, unless run as root) are not seen.
std::vector<FileHolder> ProcessesHolding(std::span<const std::filesystem::path> files);

// Throws Refusal, one line per holder ("<file> is open in process <pid>
// (<command>)"), when another process holds one of files open.
void RefuseWhileOpenElsewhere(std::span<const std::filesystem::path> files);

}  // namespace pc

/*
 * Finds which other processes hold given files open by comparing device and inode numbers with
 * those behind the descriptors listed in /proc, and turns a match into a Refusal. Nothing is
 * locked, so the answer describes only the time of the scan, and a caller has to look just before
 * it changes the files.
 */
#include "pc/dos/open_elsewhere.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

#include "pc/base/io_error.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

struct FileId {
  dev_t device;
  ino_t inode;
  std::size_t index;  // into the files asked for
};

// A /proc entry's process id, or 0 for anything else.
int ProcessId(std::string_view name) {
  // Nine digits at most keep the value, up to 999999999, within an int.
  if (name.empty() || name.size() > 9) return 0;
  int pid = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string CommandOf(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string command;
  std::getline(comm, command);
  // A process that ended since the scan leaves nothing to read, so it is still reported, without
  // its name.
  return command.empty() ? "unknown" : command;
}

}  // namespace

std::vector<FileHolder> ProcessesHolding(std::span<const fs::path> files) {
  std::vector<FileId> wanted;
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    // stat follows symbolic links, so a link matches holders of its target. The index survives
    // skipped files: with the second of three missing, the entries carry 0 and 2.
    if (::stat(files[i].c_str(), &st) == 0) wanted.push_back({st.st_dev, st.st_ino, i});
  }
  std::vector<FileHolder> holders;
  if (wanted.empty()) return holders;

  const int self = static_cast<int>(::getpid());
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return holders;
  while (const dirent* process = ::readdir(proc)) {
    const int pid = ProcessId(process->d_name);
    if (pid == 0 || pid == self) continue;
    const std::string fd_folder = "/proc/" + std::string(process->d_name) + "/fd";
    DIR* descriptors = ::opendir(fd_folder.c_str());
    if (descriptors == nullptr) continue;  // gone, or another user's
    // One flag per file, so a process with several descriptors on the same file is reported once.
    std::vector<bool> holds(files.size(), false);
    while (const dirent* descriptor = ::readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      struct stat st {};
      // This follows the descriptor's link to the open file itself; a descriptor closed meanwhile
      // fails here and is skipped.
      if (::stat((fd_folder + "/" + descriptor->d_name).c_str(), &st) != 0) continue;
      for (const FileId& id : wanted) {
        if (id.device == st.st_dev && id.inode == st.st_ino) holds[id.index] = true;
      }
    }
    ::closedir(descriptors);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (holds[i]) holders.push_back({files[i], pid, CommandOf(pid)});
    }
  }
  ::closedir(proc);
  // readdir promises no order; sorting by file, then process id, keeps the report steady.
  std::sort(holders.begin(), holders.end(), [](const FileHolder& a, const FileHolder& b) {
    return std::pair(a.file, a.pid) < std::pair(b.file, b.pid);
  });
  return holders;
}

void RefuseWhileOpenElsewhere(std::span<const fs::path> files) {
  const std::vector<FileHolder> holders = ProcessesHolding(files);
  if (holders.empty()) return;
  std::vector<std::string> lines{
      "Refused, nothing changed: a file of the game is open in another program (is the game running?)"};
  for (const FileHolder& holder : holders) {
    lines.push_back(holder.file.string() + " is open in process " + std::to_string(holder.pid) + " (" +
                    holder.command + ")");
  }
  lines.push_back("Run this again when no other program has the game's files open.");
  throw Refusal(std::move(lines));
}

}  // namespace pc

// Tests of "a file is whole or absent": a folder for runs that are repeated
// once per write, and the check of what such a run left.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/dos/whole_file.h"

namespace testsupport {

// A fault armed on a Dos for one run: none, a full disk or a kill at the Nth
// block write.
enum class Fault { kNone, kDiskFull, kKill };

inline void ArmFault(pc::Dos& dos, Fault fault, int n) {
  if (fault == Fault::kDiskFull) dos.Faults().FailWriteNumber(n);
  if (fault == Fault::kKill) dos.Faults().KillAtWriteNumber(n);
}

using FileMap = std::map<std::string, std::vector<std::uint8_t>>;

// A fresh folder, on the host's memory file system when it has one (a flush
// costs nothing there, so a run per write stays fast), removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "zorvane-whole-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every regular file below root (relative path → bytes); temporaries of a
// whole-file writer are left out when skip_temporaries is set.
inline FileMap FilesBelow(const std::filesystem::path& root, bool skip_temporaries = false) {
  FileMap files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (skip_temporaries && pc::IsWholeFileTemporary(entry.path().filename().string())) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.file_size()));
    std::ifstream(entry.path(), std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    files[std::filesystem::relative(entry.path(), root).string()] = std::move(bytes);
  }
  return files;
}

// What is wrong with the files below root when each must be absent or hold
// exactly its bytes in one of the allowed sets (for example as it was before
// a run, or as a complete run leaves it); no other file may be there but a
// whole-file temporary, and that only when temporaries_allowed. Empty when
// all is well.
inline std::string TornFiles(const std::filesystem::path& root, const std::vector<const FileMap*>& allowed,
                             bool temporaries_allowed) {
  std::string faults;
  for (const auto& [name, bytes] : FilesBelow(root)) {
    if (pc::IsWholeFileTemporary(std::filesystem::path(name).filename().string())) {
      if (!temporaries_allowed) faults += name + " is a temporary left behind; ";
      continue;
    }
    bool good = false;
    bool known = false;
    for (const FileMap* set : allowed) {
      const auto it = set->find(name);
      if (it == set->end()) continue;
      known = true;
      good = good || it->second == bytes;
    }
    if (!known) faults += name + " should not be there; ";
    if (known && !good) faults += name + " is torn (" + std::to_string(bytes.size()) + " bytes); ";
  }
  return faults;
}

// Removes the whole-file temporaries below root; gives how many other
// regular files there are.
inline std::size_t RemoveTemporaries(const std::filesystem::path& root) {
  std::size_t others = 0;
  std::vector<std::filesystem::path> temporaries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (pc::IsWholeFileTemporary(entry.path().filename().string())) {
      temporaries.push_back(entry.path());
    } else {
      ++others;
    }
  }
  for (const auto& path : temporaries) std::filesystem::remove(path);
  return others;
}

}  // namespace testsupport

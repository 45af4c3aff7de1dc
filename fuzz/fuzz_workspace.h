// What the file fuzzers share: one folder mapped as drive C: for the whole
// run (in memory where the host has /dev/shm, since every input is written
// to disk), byte-level file helpers, and the check that ends a run.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"

namespace fuzz {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A broken invariant: libFuzzer keeps the input that did it.
inline void Require(bool ok) {
  if (!ok) std::abort();
}

struct Workspace {
  explicit Workspace(const std::string& prefix)
      : root(MakeFolder(prefix)), dos(pc::DriveTable::Parse("C=" + root.string()), root) {}
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  static fs::path MakeFolder(const std::string& prefix) {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::canonical(pattern);
  }

  fs::path root;
  pc::Dos dos;
};

inline void WriteBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(static_cast<bool>(out));
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) { WriteBytes(path, bytes.data(), bytes.size()); }

// Read in one piece: a byte at a time through an instrumented iterator
// costs a whole game's files a tenth of a second.
inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace fuzz

// Arbitrary bytes as ZORVANE.CFG, loaded the way every door program loads it.
//
// Invariants checked on every input:
//   - a file of at least two records loads, and the record is exactly the
//     bytes of slot 1; a shorter file is the I/O error report (pc::IoError),
//     never a crash or a half-loaded record;
//   - the data, message and log directories of the loaded record, however
//     damaged their length bytes and characters, resolve inside drive C:
//     (never above its root) or not at all.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/dos/dos.h"
#include "pc/base/io_error.h"

namespace {

namespace fs = std::filesystem;

// One folder mapped as drive C: for the whole run.
struct Workspace {
  Workspace() : root(MakeFolder()), dos(pc::DriveTable::Parse("C=" + root.string()), root) {}
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // In memory where the host has it: every input is a file write.
  static fs::path MakeFolder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm")
                                                               : fs::temp_directory_path();
    std::string pattern = (base / "cfg-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return fs::canonical(pattern);
  }

  fs::path root;
  pc::Dos dos;
};

bool InsideRoot(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace workspace;
  {
    std::ofstream out(workspace.root / std::string(gamedata::kGameConfigFileName),
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  constexpr std::size_t kRecord = gamedata::GameConfig::kSize;
  const bool complete = size >= 2 * kRecord;

  gamedata::GameConfigFile file(workspace.dos);
  bool loaded = false;
  try {
    loaded = file.LoadGameConfig();
  } catch (const pc::IoError&) {
    if (complete) abort();  // a whole record was there to read
    return 0;
  }
  if (!loaded || !complete) abort();  // the file exists; a short one cannot load
  const gamedata::GameConfig& config = file.Config();
  if (std::memcmp(config.bytes.data(), data + kRecord, kRecord) != 0) abort();

  for (const auto directory : {gamedata::GameDirectory::Data, gamedata::GameDirectory::Message,
                               gamedata::GameDirectory::Log}) {
    const std::string path = gamedata::DirectoryPath(config, directory) + "Users.Dat";
    const pc::HostPath host = workspace.dos.Resolve(path);
    if (host.error == pc::DosError::kNone && !InsideRoot(host.path, workspace.root)) abort();
  }
  return 0;
}

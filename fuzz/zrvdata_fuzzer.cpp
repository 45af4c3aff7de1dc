// Arbitrary bytes as one file of a fresh game, read by `zrvdata check` and
// `zrvdata players` as a SysOp would run them.
//
// The first input byte picks the file (its low 7 bits, modulo the number of
// files). With its high bit clear the rest of the input is the whole file;
// with it set, the next three bytes are an offset (little-endian, modulo the
// file's length) and the rest is laid over the intact file there, so the
// damage lands deep inside records as well.
//
// Invariants checked on every input:
//   - neither subcommand crashes or throws past its own reporting: every
//     ending is a status (0, 1 for findings, 2 for usage, a DOS error);
//   - nothing is written: after both runs every file of the game has the
//     bytes, length and modification time it had before;
//   - no control byte of a file reaches standard output or error.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fresh_game.h"
#include "fuzz_workspace.h"
#include "gamedata/game_files.h"
#include "pc/dos/dos.h"
#include "zrvdata_environment.h"

namespace {

namespace fs = std::filesystem;

using fuzz::ReadBytes;
using fuzz::WriteBytes;

// A fresh game mapped as drive C:, made once for the whole run.
struct Workspace {
  Workspace() : shared("zrvdata-fuzz"), root(shared.root), dos(shared.dos) {
    fuzz::MakeFreshGame(dos);
    const std::uint8_t term[12] = {0, 0, 0, 0, 0, 0, 1, 0x80, 0x25, 0, 0, 0};
    WriteBytes(root / "ZRVTERM.CFG", term, sizeof term);
    fs::copy_file(root / "Messages/EMAIL.MES", root / "Messages/AREA1.MES");
    for (const char* name : {"ZORVANE.CFG", "ZRVTERM.CFG", "Data/USERS.DAT", "Data/FORTS.DAT",
                             "Data/ENV.DAT", "Data/TRADING.DAT", "Data/ITEMS.DAT", "Data/CORPS.DAT",
                             "Data/MSGBASES.DAT", "Data/TIME.LOG", "Messages/EMAIL.MES",
                             "Messages/AREA1.MES"}) {
      files.push_back(root / name);
      originals.push_back(ReadBytes(root / name));
    }
  }
  // Every file under the game with its length and modification time. A
  // folder's own time moves while a reader holds the game (its lock file
  // comes and goes), so folders count by name only.
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> Listing() const {
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      if (S_ISDIR(st.st_mode)) {
        listing[entry.path().string()] = {0, 0};
        continue;
      }
      listing[entry.path().string()] = {static_cast<std::uintmax_t>(st.st_size),
                                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                            st.st_mtim.tv_nsec};
    }
    return listing;
  }

  fuzz::Workspace shared;
  const fs::path& root;
  pc::Dos& dos;
  std::vector<fs::path> files;
  std::vector<std::vector<std::uint8_t>> originals;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace workspace;
  if (size == 0) return 0;
  const std::size_t which = (data[0] & 0x7F) % workspace.files.size();
  const fs::path& file = workspace.files[which];
  const std::vector<std::uint8_t>& original = workspace.originals[which];
  if ((data[0] & 0x80) == 0) {
    WriteBytes(file, data + 1, size - 1);
  } else {
    if (size < 4) return 0;
    std::vector<std::uint8_t> bytes = original;
    const std::size_t offset = (data[1] | (data[2] << 8) | (data[3] << 16)) % bytes.size();
    for (std::size_t i = 4; i < size && offset + i - 4 < bytes.size(); ++i) bytes[offset + i - 4] = data[i];
    WriteBytes(file, bytes.data(), bytes.size());
  }

  const auto before = workspace.Listing();
  const std::vector<std::uint8_t> content = ReadBytes(file);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"check"}, {"check", "--json"}, {"players", "--csv"}}) {
    (void)fuzz::RunZrvData(workspace.dos, arguments);
  }
  fuzz::Require(workspace.Listing() == before && ReadBytes(file) == content);  // nothing written

  WriteBytes(file, original.data(), original.size());
  return 0;
}

// Arbitrary bytes as the manifest.json of a backup, read by `zrvdata
// backups` (table and JSON), `zrvdata restore --dry-run` and `zrvdata
// restore --into-this-game`, as a SysOp would run them on a backup that was
// copied about, edited or damaged.
//
// The game lives in C:\GAME with a Text screen of the SysOp's; its backup,
// made once, is GAME\Backups\BK; after it USERS.DAT and the screen were
// changed, so a restore has something to put back. Beside the game, outside
// it, lies a file of another program's.
//
// The first input byte chooses how the rest is used: with its high bit
// clear the rest is the whole manifest; with it set, the next two bytes are
// an offset (little-endian, modulo the true manifest's length) and the rest
// is laid over the true manifest there, so names, sizes and digests are
// damaged one at a time inside a manifest that still parses.
//
// Invariants checked on every input:
//   - every run ends with a status a shell can hold, and no control byte of
//     the manifest reaches standard output or error;
//   - the listing and the dry run write nothing anywhere;
//   - a refused restore changes nothing anywhere;
//   - a restore writes inside the game alone, never in the backup nor
//     outside the game, and every file it leaves differs from the one before
//     only by being the backup's file of the same name.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fresh_game.h"
#include "fuzz_workspace.h"
#include "pc/dos/dos.h"
#include "zrvdata_environment.h"

namespace {

using fuzz::Bytes;
using fuzz::Require;
namespace fs = fuzz::fs;

using Tree = std::map<std::string, Bytes>;  // relative path: bytes ("/" ends a folder)

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_directory()) {
      tree[name + "/"] = {};
    } else {
      tree[name] = fuzz::ReadBytes(entry.path());
    }
  }
  return tree;
}

fs::path MadeFolder(const fs::path& path) {
  fs::create_directories(path);
  return path;
}

std::string Folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

struct Game {
  Game()
      : workspace("manifest-fuzz"),
        game(MadeFolder(workspace.root / "GAME")),
        dos(pc::DriveTable::Parse("C=" + workspace.root.string()), game) {
    fuzz::MakeFreshGame(dos);
    fuzz::WriteBytes(game / "Text" / "WELCOME.ANS", Bytes{'\x1b', '[', '1', 'm', 'h', 'i'});
    fuzz::WriteBytes(workspace.root / "OTHER.DAT", Bytes{'o', 't', 'h', 'e', 'r'});
    Require(fuzz::RunZrvData(dos, {"backup", "--quiet", "Backups/BK"}) == 0);
    manifest = fuzz::ReadBytes(ManifestPath());
    Bytes users = fuzz::ReadBytes(game / "Data" / "USERS.DAT");
    users.at(700) ^= 0xFF;
    fuzz::WriteBytes(game / "Data" / "USERS.DAT", users);
    fuzz::WriteBytes(game / "Text" / "WELCOME.ANS", Bytes{'b', 'y', 'e'});
    backup = Snapshot(game / "Backups" / "BK");
  }

  fs::path ManifestPath() const { return game / "Backups" / "BK" / "manifest.json"; }

  // Back to the state every input starts from: the changed game, the
  // backup with this input's manifest.
  void Reset(const Tree& start, const Tree& now) {
    for (const auto& [name, bytes] : now) {
      if (!start.contains(name)) fs::remove_all(workspace.root / name);
    }
    for (const auto& [name, bytes] : start) {
      const auto there = now.find(name);
      if (there != now.end() && there->second == bytes) continue;
      if (name.ends_with('/')) {
        fs::create_directories(workspace.root / name);
      } else {
        fuzz::WriteBytes(workspace.root / name, bytes);
      }
    }
  }

  fuzz::Workspace workspace;
  fs::path game;
  pc::Dos dos;
  Bytes manifest;  // the true one
  Tree backup;     // the backup's files as made
};

// What a restore may leave: each file as it was, or as the backup holds the
// file of the same name (letter case aside, as DOS matches names).
bool OnlyRestored(const Tree& before, const Tree& after, const Game& game) {
  std::map<std::string, const Bytes*> backed_up;
  for (const auto& [name, bytes] : game.backup) backed_up[Folded("GAME/" + name)] = &bytes;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was != before.end() && was->second == bytes) continue;
    if (!name.starts_with("GAME/") || name.starts_with("GAME/Backups/")) return false;
    if (name.ends_with('/')) continue;  // a folder of the backup's made again
    const auto source = backed_up.find(Folded(name));
    if (source == backed_up.end() || *source->second != bytes) return false;
  }
  // Only the Area files a backup lacks may go, and they are not in this game.
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Game game;
  if (size == 0) return 0;
  if ((data[0] & 0x80) == 0) {
    fuzz::WriteBytes(game.ManifestPath(), data + 1, size - 1);
  } else {
    if (size < 3) return 0;
    Bytes bytes = game.manifest;
    const std::size_t offset = (data[1] | (data[2] << 8)) % bytes.size();
    for (std::size_t i = 3; i < size && offset + i - 3 < bytes.size(); ++i) bytes[offset + i - 3] = data[i];
    fuzz::WriteBytes(game.ManifestPath(), bytes);
  }
  const Tree start = Snapshot(game.workspace.root);

  (void)fuzz::RunZrvData(game.dos, {"backups"});
  (void)fuzz::RunZrvData(game.dos, {"backups", "--json"});
  (void)fuzz::RunZrvData(game.dos, {"restore", "--dry-run", "--into-this-game", "Backups/BK"});
  Require(Snapshot(game.workspace.root) == start);

  const int status = fuzz::RunZrvData(game.dos, {"restore", "--quiet", "--into-this-game", "Backups/BK"});
  const Tree after = Snapshot(game.workspace.root);
  Require(status == 0 ? OnlyRestored(start, after, game) : after == start);
  if (after != start) game.Reset(start, after);
  return 0;
}

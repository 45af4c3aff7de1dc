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
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "setup/install_screen.h"
#include "zrvdata/zrvdata_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A fresh game mapped as drive C:, made once for the whole run.
struct Workspace {
  Workspace() : root(MakeFolder()), dos(pc::DriveTable::Parse("C=" + root.string()), root) {
    const gamedata::GameConfig config = gamedata::DefaultGameConfig(dos.HomeText(0));
    gamedata::SaveGameConfig(dos, config);
    for (const char* folder : {"Text", "Messages", "Data", "Menus", "Maps"}) (void)dos.MakeDirectory(folder);
    pc::ManualClock clock;
    auto console = pc::Console::ForTest("", clock);
    setup::InstallAllGameFiles(dos, config, *console);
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
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static fs::path MakeFolder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "zrvdata-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return fs::canonical(pattern);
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

  fs::path root;
  pc::Dos dos;
  std::vector<fs::path> files;
  std::vector<std::vector<std::uint8_t>> originals;
};

class FuzzEnvironment final : public zrvdata::Environment {
 public:
  explicit FuzzEnvironment(pc::Dos& dos) : dos_(dos) {}
  std::optional<std::string> EnterFolder(const std::string&) override { abort(); }  // no -C here
  pc::Dos& Dos() override { return dos_; }
  pc::Clock& Clock() override { return clock_; }
  bool SafetyBackups() const override { return false; }  // check and players change nothing
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::string WriteFailure(const std::ostream&) const override { return {}; }
  int RunOnConsole(const ConsoleBody&) override { abort(); }  // check and players never draw

  // Whatever the files hold, no control byte reaches the terminal: nothing
  // below 20h but the line ends, no 7Fh, no C1 control in UTF-8.
  bool Printable() const {
    for (const std::string& text : {out_.str(), err_.str()}) {
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool line_end = byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((byte < 0x20 && !line_end) || byte == 0x7F) return false;
        if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return false;
      }
    }
    return true;
  }

 private:
  pc::Dos& dos_;
  pc::ManualClock clock_;
  std::ostringstream out_, err_;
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
    FuzzEnvironment environment(workspace.dos);
    const int status = zrvdata::RunZrvData(arguments, environment);
    if (status < 0 || status > 255 || !environment.Printable()) abort();
  }
  if (workspace.Listing() != before || ReadBytes(file) != content) abort();  // something was written

  WriteBytes(file, original.data(), original.size());
  return 0;
}

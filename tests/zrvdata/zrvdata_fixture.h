// A fresh game in a temporary folder (mapped as drive C:, made by setup's
// own creation code) and in-process runs of zrvdata on it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/host/program.h"
#include "setup/install_screen.h"
#include "setup/program_test_support.h"
#include "zrvdata/zrvdata_program.h"

namespace zrvdata_test {

namespace fs = std::filesystem;

// A stream buffer that takes no byte, as standard output on a full disk.
class FullDisk final : public std::streambuf {
 protected:
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

struct ZrvRun {
  int status = -1;
  std::string out;
  std::string err;
  std::string console;  // transcript of the local console, when one was used
};

class TestEnvironment final : public zrvdata::Environment {
 public:
  // enter: the DOS of a run started in a host folder (-C), nullopt when the
  // folder cannot be entered.
  using Enter = std::function<std::optional<pc::Dos>(const fs::path&)>;
  TestEnvironment(pc::Dos dos, std::string keys, Enter enter = {})
      : dos_(std::move(dos)), keys_(std::move(keys)), enter_(std::move(enter)) {}
  std::optional<std::string> EnterFolder(const std::string& folder) override {
    const fs::path path = fs::path(folder).is_absolute() ? fs::path(folder) : dos_.Resolve(".").path / folder;
    std::optional<pc::Dos> entered = enter_ ? enter_(path) : std::nullopt;
    if (!entered) return "No such file or directory";
    dos_ = std::move(*entered);
    return std::nullopt;
  }
  pc::Dos& Dos() override { return dos_; }
  pc::Clock& Clock() override { return clock_; }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::string WriteFailure(const std::ostream&) const override { return "No space left on device"; }
  int RunOnConsole(const ConsoleBody& body) override {
    auto console = pc::Console::ForTest(keys_, clock_);
    const int status = pc::RunProgram(*console, [&] { return body(*console, clock_, dos_); });
    transcript_ = console->Transcript();
    return status;
  }

  bool SafetyBackups() const override { return safety_backups_; }

  std::ostringstream out_, err_;
  std::string transcript_;
  bool safety_backups_ = false;
  pc::ManualClock clock_{pc::DateTime{2026, 3, 7, 6, 14, 30, 0, 0}};

 private:
  pc::Dos dos_;
  std::string keys_;
  Enter enter_;
};

// A file's bytes and modification time, to show nothing was touched.
struct FileState {
  std::vector<std::uint8_t> bytes;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileState&) const = default;
};

// A new game in the current directory of dos, as setup makes it.
inline gamedata::GameConfig MakeGame(pc::Dos& dos) {
  gamedata::GameConfig config = gamedata::DefaultGameConfig(dos.HomeText(0));
  gamedata::SaveGameConfig(dos, config);
  for (const char* folder : {"Text", "Messages", "Data", "Menus", "Maps"}) {
    (void)dos.MakeDirectory(folder);
  }
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("", clock);
  setup::InstallAllGameFiles(dos, config, *console);
  return config;
}

// The game is at the root of drive C:, the test's temporary folder.
class GameTest : public ::testing::Test {
 protected:
  GameTest() : dos_(DosIn(Root())), config_(MakeGame(dos_)) {}

  const fs::path& Root() const { return temp_.Path(); }
  fs::path Data(const std::string& name) const { return Root() / "Data" / name; }
  fs::path Messages(const std::string& name) const { return Root() / "Messages" / name; }
  // DOS with drive C: at Root() and folder (in it) as the working directory.
  pc::Dos DosIn(const fs::path& folder) const {
    return pc::Dos(pc::DriveTable::Parse("C=" + Root().string()), folder);
  }

  // arm, when given, sets faults on the run's DOS before it starts.
  ZrvRun Zrv(std::vector<std::string> arguments, std::string keys = {},
             const std::function<void(pc::Dos&)>& arm = {}) {
    return ZrvOn(DosIn(Root()), std::move(arguments), std::move(keys), arm);
  }
  // A run on the given DOS: in another folder, or with other drives.
  // A run whose standard output (or error) fails every write, as on a full disk.
  ZrvRun ZrvOn(pc::Dos dos, std::vector<std::string> arguments, std::string keys = {},
               const std::function<void(pc::Dos&)>& arm = {}, bool out_full = false, bool err_full = false) {
    TestEnvironment environment(std::move(dos), std::move(keys), [this](const fs::path& folder) {
      return fs::is_directory(folder) ? std::optional<pc::Dos>(DosIn(folder)) : std::nullopt;
    });
    if (arm) arm(environment.Dos());
    environment.safety_backups_ = safety_backups_;
    FullDisk full;
    if (out_full) static_cast<std::ostream&>(environment.out_).rdbuf(&full);
    if (err_full) static_cast<std::ostream&>(environment.err_).rdbuf(&full);
    ZrvRun run;
    run.status = zrvdata::RunZrvData(arguments, environment);
    run.out = environment.out_.str();
    run.err = environment.err_.str();
    run.console = environment.transcript_;
    return run;
  }

  std::vector<std::uint8_t> Bytes(const fs::path& path) const { return program_test::FileBytes(path); }
  void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) const {
    program_test::WriteFileBytes(path, bytes);
  }
  // Changes bytes of a file in place.
  void Patch(const fs::path& path, std::size_t offset, const std::vector<std::uint8_t>& bytes) const {
    std::vector<std::uint8_t> file = Bytes(path);
    if (offset + bytes.size() > file.size()) throw std::out_of_range("patch outside " + path.string());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    Write(path, file);
  }
  // Every file and folder under the game, files with their bytes and time (a
  // folder's own time moves whenever a temporary comes and goes in it).
  std::map<std::string, FileState> State() const {
    std::map<std::string, FileState> state;
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      FileState& file = state[fs::relative(entry.path(), Root()).string()];
      if (!entry.is_regular_file()) continue;
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      file = {Bytes(entry.path()),
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return state;
  }
  // Writes the config record back with one change.
  template <class Field, class Value>
  void SetConfig(const Field& field, const Value& value) {
    config_.Set(field, value);
    gamedata::SaveGameConfig(dos_, config_);
  }

  program_test::TempFolder temp_;
  pc::Dos dos_;
  gamedata::GameConfig config_;
  bool safety_backups_ = false;  // as ZORVANE_SAFETY_BACKUP says for the runs
};

}  // namespace zrvdata_test

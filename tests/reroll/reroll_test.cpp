// The reroll from the SysOp's keys to the bytes on disk: a game made by
// setup's install pass and then played on (players, forts, items, message
// bases 3 and 7 in use), rerolled or refused, and every way a reroll stops.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../setup/program_test_support.h"
#include "backups/backup_set.h"
#include "gamedata/game_config.h"
#include "gamedata/game_dir_fixture.h"
#include "gamedata/game_files.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/host/program.h"
#include "reroll/reroll_program.h"
#include "setup/install_screen.h"
#include "support/tmux_session.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// How the reroll treats a file, written out here independently of the code.
enum class Expect { Blank, Env, MsgBases };

struct GameFile {
  const char* host_name;   // as setup's install pass creates it
  const char* shown_name;  // in the missing-file report
  std::size_t size;
  std::size_t last_slot;   // the reroll writes 1 to last_slot
  std::size_t slots_before;  // slots 1 to n hold played-on data
  Expect expect;
};

// In reset order. Users.Dat is longer than a new one (slots 101 to 150 must
// stay); Corps.Dat and EMail.Mes are as setup makes them (they must grow).
const std::vector<GameFile> kFiles = {
    {"DATA/USERS.DAT", "Users.Dat", 601, 100, 150, Expect::Blank},
    {"DATA/FORTS.DAT", "Forts.Dat", 1779, 100, 100, Expect::Blank},
    {"DATA/ENV.DAT", "Env.Dat", 6, 21, 21, Expect::Env},
    {"DATA/TRADING.DAT", "Trading.Dat", 502, 50, 50, Expect::Blank},
    {"DATA/MSGBASES.DAT", "MsgBases.Dat", 164, 20, 20, Expect::MsgBases},
    {"DATA/CORPS.DAT", "Corps.Dat", 1151, 50, 30, Expect::Blank},
    {"DATA/ITEMS.DAT", "Items.Dat", 75, 200, 200, Expect::Blank},
    {"DATA/TIME.LOG", "Time.Log", 83, 400, 400, Expect::Blank},
    {"MESSAGES/EMAIL.MES", "EMail.Mes", 2380, 100, 50, Expect::Blank},
};

constexpr std::uint8_t kMarkerLow = 0x38;  // InUseMarker 18744, little-endian
constexpr std::uint8_t kMarkerHigh = 0x49;
constexpr std::size_t kMsgBaseInUse = 162;

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;  // the transcript, trailing blanks cut
  std::string transcript;
  std::vector<std::string> screen;  // rows down to the cursor's, trailing blanks cut
  std::vector<std::string> notes;   // what goes to standard error when the console closes
};

class RerollTest : public gamedata_test::GameDirTest {
 protected:
  void SetUp() override {
    pc::ManualClock clock;
    auto scratch = pc::Console::ForTest("", clock);
    for (const char* dir : {"DATA", "MESSAGES"}) ASSERT_EQ(dos_.MakeDirectory(dir), pc::DosError::kNone);
    config_ = gamedata::DefaultGameConfig(dos_.HomeText(0));
    config_.Set(gamedata::GameConfig::kSysOpPassword, "Open Sesame");
    config_.Set(gamedata::GameConfig::kPasswordEcho, '*');
    gamedata::SaveGameConfig(dos_, config_);
    setup::InstallAllGameFiles(dos_, config_, *scratch);
    PlayOn();
  }

  // Every slot, 0 included, gets bytes that no reroll writes; message bases
  // 3 and 7 are in use, and base 3's file and an unused base's stray file
  // exist.
  void PlayOn() {
    for (std::size_t f = 0; f < kFiles.size(); ++f) {
      const GameFile& file = kFiles[f];
      Bytes bytes((file.slots_before + 1) * file.size);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + f * 13 + i / file.size) % 250);
      }
      if (file.expect == Expect::MsgBases) {
        for (std::size_t slot = 1; slot <= 20; ++slot) {
          const bool in_use = slot == 3 || slot == 7;
          bytes[slot * file.size + kMsgBaseInUse] = in_use ? kMarkerLow : 0;
          bytes[slot * file.size + kMsgBaseInUse + 1] = in_use ? kMarkerHigh : 0;
        }
      }
      WriteHostBytes(file.host_name, bytes);
    }
    WriteHostBytes("MESSAGES/AREA3.MES", Bytes(51 * 2380, 0x33));
    WriteHostBytes("MESSAGES/AREA5.MES", Bytes(51 * 2380, 0x55));
    before_ = Snapshot();
  }

  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) {
        files[fs::relative(entry.path(), root_).string()] = HostBytes(fs::relative(entry.path(), root_));
      }
    }
    return files;
  }

  // What the reroll must leave in a file that held `before`.
  static Bytes AfterReset(const GameFile& file, Bytes bytes) {
    bytes.resize(std::max(bytes.size(), (file.last_slot + 1) * file.size));
    for (std::size_t slot = 1; slot <= file.last_slot; ++slot) {
      std::uint8_t* record = bytes.data() + slot * file.size;
      switch (file.expect) {
        case Expect::Blank: std::fill_n(record, file.size, 0); break;
        case Expect::Env: {
          const int first = slot == 1 ? 1 : static_cast<int>(slot) + 9;
          const int third = slot == 1 || slot == 16 ? 0 : 1000;
          const std::uint8_t env[6] = {static_cast<std::uint8_t>(first), 0, 0, 0,
                                       static_cast<std::uint8_t>(third & 0xFF),
                                       static_cast<std::uint8_t>(third >> 8)};
          std::copy_n(env, 6, record);
          break;
        }
        case Expect::MsgBases:
          record[0] = 0;  // the first text emptied by its length byte
          record[kMsgBaseInUse] = 0;
          record[kMsgBaseInUse + 1] = 0;
          break;
      }
    }
    return bytes;
  }

  RunResult Run(const std::string& keys) {
    pc::ManualClock clock;
    auto console = pc::Console::ForTest(keys, clock);
    RunResult result;
    result.status = pc::RunProgram(*console, [&] { return reroll::RunReroll(dos_, *console, clock, safety_); });
    result.transcript = console->Transcript();
    result.notes = console->HostNotes();
    const pc::ScreenModel& model = console->Screen();
    for (int row = 0; row <= model.CursorRow(); ++row) {
      std::string text;
      for (int col = 0; col < pc::ScreenModel::kColumns; ++col) text += static_cast<char>(model.CharAt(col, row));
      result.screen.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    std::istringstream in(result.transcript);
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      result.lines.push_back(line);
    }
    return result;
  }

  // The transcript as one text: a report longer than a screen line wraps.
  static std::string Unwrapped(const RunResult& run) {
    std::string joined;
    for (const std::string& line : run.lines) joined += line;
    return joined;
  }

  void ExpectFileReset(const GameFile& file) {
    EXPECT_EQ(HostBytes(file.host_name), AfterReset(file, before_.at(file.host_name)))
        << file.host_name << " is not exactly as a reroll leaves it";
  }
  void ExpectFileUnchanged(const std::string& host_name) {
    EXPECT_EQ(HostBytes(host_name), before_.at(host_name)) << host_name << " was changed";
  }

  gamedata::GameConfig config_;
  std::map<std::string, Bytes> before_;
  bool safety_ = false;  // a safety backup first, as ZORVANE_SAFETY_BACKUP unset says
};

TEST_F(RerollTest, YesAndThePasswordInOtherCaseResetEveryFileAndDeleteTheFilesOfBasesInUse) {
  const RunResult run = Run("yoPEN sESAME\r");

  EXPECT_EQ(run.status, 0) << run.transcript;
  for (const GameFile& file : kFiles) ExpectFileReset(file);
  EXPECT_FALSE(fs::exists(Host("MESSAGES/AREA3.MES")));
  ExpectFileUnchanged("MESSAGES/AREA5.MES");  // base 5 is not in use
  ExpectFileUnchanged("ZORVANE.CFG");

  // A few values read straight off the table of a new game, as a second view.
  const Bytes env = HostBytes("DATA/ENV.DAT");
  EXPECT_EQ(env[2 * 6 + 0], 11);
  EXPECT_EQ(env[2 * 6 + 4] | env[2 * 6 + 5] << 8, 1000);
  EXPECT_EQ(env[16 * 6 + 4] | env[16 * 6 + 5] << 8, 0);
  const Bytes bases = HostBytes("DATA/MSGBASES.DAT");
  EXPECT_EQ(Bytes(bases.begin() + 3 * 164 + 81, bases.begin() + 3 * 164 + 162),
            Bytes(before_.at("DATA/MSGBASES.DAT").begin() + 3 * 164 + 81,
                  before_.at("DATA/MSGBASES.DAT").begin() + 3 * 164 + 162));
  EXPECT_EQ(HostBytes("DATA/CORPS.DAT").size(), 51u * 1151);
  EXPECT_EQ(HostBytes("MESSAGES/EMAIL.MES").size(), 101u * 2380);
  EXPECT_EQ(HostBytes("DATA/USERS.DAT").size(), 151u * 601);

  const std::vector<std::string> expected = {
      "",
      "WARNING!",
      "",
      "This external program will completely clear ALL existing character",
      "and message information!",
      "",
      "Do you still wish to run this program? \u2219 Yes",
      "",
      "Enter in SysOp Password \u2219 ***********",
      "",
      "Erasing/Clearing ALL Data and Message Files...",
      "",
      "Game Reroll Complete.",
  };
  ASSERT_GE(run.lines.size(), expected.size()) << run.transcript;
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + expected.size()), expected)
      << run.transcript;
}

// No is an answer (status 0); a wrong password is refused (status 1), with
// nothing more on the screen than the prompt and an empty line.
TEST_F(RerollTest, NoEnterOrAWrongPasswordChangeNothing) {
  struct Case {
    const char* keys;
    const char* last_line;
    int status;
  };
  for (const Case& c : {Case{"xq7n", "Do you still wish to run this program? \u2219 No", 0},
                        Case{"\r", "Do you still wish to run this program? \u2219 No", 0},
                        Case{"N", "Do you still wish to run this program? \u2219 No", 0},
                        Case{"YOpen Sesame!\r", "Enter in SysOp Password \u2219 ************", 1},
                        Case{"Y\r", "Enter in SysOp Password \u2219", 1}}) {
    SCOPED_TRACE(c.keys);
    const RunResult run = Run(c.keys);
    EXPECT_EQ(run.status, c.status) << run.transcript;
    EXPECT_EQ(Snapshot(), before_);
    ASSERT_GE(run.lines.size(), 2u) << run.transcript;
    const std::size_t last = run.lines.back().empty() ? run.lines.size() - 2 : run.lines.size() - 1;
    EXPECT_EQ(run.lines[last], c.last_line) << run.transcript;
    EXPECT_EQ(run.transcript.find("Erasing"), std::string::npos);
  }
}

TEST_F(RerollTest, AnEntryLongerThan80IsComparedByItsFirst80) {
  const std::string password(80, 'K');
  config_.Set(gamedata::GameConfig::kSysOpPassword, password);
  gamedata::SaveGameConfig(dos_, config_);
  before_ = Snapshot();
  const RunResult run = Run("y" + password + "extra\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.transcript.find("Game Reroll Complete."), std::string::npos) << run.transcript;
}

TEST_F(RerollTest, AMissingFileStopsTheRerollWithNothingChanged) {
  for (std::size_t missing = 0; missing < kFiles.size(); ++missing) {
    SCOPED_TRACE(kFiles[missing].shown_name);
    // A fresh played-on game for each case.
    std::error_code ignored;
    fs::remove_all(Host("DATA"), ignored);
    fs::remove_all(Host("MESSAGES"), ignored);
    SetUp();
    fs::remove(Host(kFiles[missing].host_name));
    before_.erase(kFiles[missing].host_name);

    const RunResult run = Run("yopen sesame\r");

    EXPECT_EQ(run.status, 1) << run.transcript;
    EXPECT_EQ(Snapshot(), before_);  // the files before the missing one too
    const std::string report = std::string("File ") + kFiles[missing].shown_name + " Not Found. Run ZrvScan.";
    const auto erasing = std::find(run.lines.begin(), run.lines.end(),
                                   "Erasing/Clearing ALL Data and Message Files...");
    ASSERT_NE(erasing, run.lines.end()) << run.transcript;
    // Users.Dat's report follows the first line directly; the others after an empty line.
    const std::vector<std::string> tail =
        missing == 0 ? std::vector<std::string>{report} : std::vector<std::string>{"", report};
    ASSERT_GE(run.lines.end() - erasing, static_cast<long>(tail.size() + 1)) << run.transcript;
    EXPECT_EQ(std::vector<std::string>(erasing + 1, erasing + 1 + static_cast<long>(tail.size())), tail)
        << run.transcript;
    EXPECT_EQ(run.transcript.find("Game Reroll Complete."), std::string::npos);
  }
}

// A file that is there but may not be written is no missing file: it is the
// I/O error report naming it, and nothing is changed.
TEST_F(RerollTest, AFileThatMayNotBeWrittenIsError5WithNothingChanged) {
  struct Case {
    const char* host_name;
    bool directory;  // replaced by a folder, else made read-only
    const char* reason;
  };
  for (const Case& c : {Case{"DATA/TRADING.DAT", false, "read-only"},
                        Case{"MESSAGES/EMAIL.MES", false, "read-only"},
                        Case{"DATA/CORPS.DAT", true, "is a directory"}}) {
    SCOPED_TRACE(c.host_name);
    std::error_code ignored;
    fs::remove_all(Host("DATA"), ignored);
    fs::remove_all(Host("MESSAGES"), ignored);
    SetUp();
    if (c.directory) {
      fs::remove(Host(c.host_name));
      fs::create_directory(Host(c.host_name));
      before_.erase(c.host_name);
    } else {
      fs::permissions(Host(c.host_name), fs::perms::owner_read | fs::perms::group_read);
    }
    const RunResult run = Run("yopen sesame\r");
    EXPECT_EQ(run.status, 5) << run.transcript;
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_NE(run.transcript.find("Runtime error 5"), std::string::npos) << run.transcript;
    EXPECT_NE(Unwrapped(run).find(Host(c.host_name).string()), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find(c.reason), std::string::npos) << run.transcript;
    EXPECT_EQ(run.transcript.find("Not Found"), std::string::npos) << run.transcript;
  }
}

// The report of a missing file is followed by an empty line before the
// program ends, wherever the file stands in the list.
TEST_F(RerollTest, TheMissingFileReportIsFollowedByAnEmptyLine) {
  for (const std::size_t missing : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(kFiles[missing].shown_name);
    fs::remove(Host(kFiles[missing].host_name));
    const RunResult run = Run("yopen sesame\r");
    EXPECT_EQ(run.status, 1) << run.transcript;
    const std::string report = std::string("File ") + kFiles[missing].shown_name + " Not Found. Run ZrvScan.";
    const auto at = std::find(run.screen.begin(), run.screen.end(), report);
    ASSERT_NE(at, run.screen.end()) << run.transcript;
    EXPECT_EQ(run.screen.end() - at, 3) << "the cursor is not two rows below the report";
    EXPECT_EQ(*(at + 1), "");
    WriteHostBytes(kFiles[missing].host_name, before_.at(kFiles[missing].host_name));
  }
}

// Esc is no answer to the question: it is passed over like any other key.
TEST_F(RerollTest, EscapeAtTheQuestionIsIgnored) {
  const RunResult run = Run("\x1byopen sesame\r");
  EXPECT_EQ(run.status, 0) << run.transcript;
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "Do you still wish to run this program? \u2219 Yes"),
            run.lines.end())
      << run.transcript;
  EXPECT_NE(run.transcript.find("Game Reroll Complete."), std::string::npos) << run.transcript;
}

// Time.Log is the log folder's; one in the data folder is not touched.
TEST_F(RerollTest, TimeLogIsTheOneInTheLogFolder) {
  config_.Set(gamedata::GameConfig::kLogPath, "C:\\LOGS\\");
  gamedata::SaveGameConfig(dos_, config_);
  fs::create_directory(Host("LOGS"));
  WriteHostBytes("LOGS/TIME.LOG", before_.at("DATA/TIME.LOG"));
  const Bytes decoy(401 * 83, 0x5A);
  WriteHostBytes("DATA/TIME.LOG", decoy);
  const RunResult run = Run("yopen sesame\r");
  EXPECT_EQ(run.status, 0) << run.transcript;
  EXPECT_EQ(HostBytes("LOGS/TIME.LOG"), AfterReset(kFiles[7], before_.at("DATA/TIME.LOG")));
  EXPECT_EQ(HostBytes("DATA/TIME.LOG"), decoy);

  // Without one in the log folder, the one in the data folder does not count.
  fs::remove(Host("LOGS/TIME.LOG"));
  const RunResult missing = Run("yopen sesame\r");
  EXPECT_NE(missing.transcript.find("File Time.Log Not Found. Run ZrvScan."), std::string::npos)
      << missing.transcript;
  EXPECT_EQ(HostBytes("DATA/TIME.LOG"), decoy);
}

TEST_F(RerollTest, TheFortFileGoesByTwoNames) {
  // Only Bases.Dat: it is reset.
  fs::rename(Host("DATA/FORTS.DAT"), Host("DATA/BASES.DAT"));
  before_ = Snapshot();
  ASSERT_EQ(Run("yopen sesame\r").status, 0);
  EXPECT_EQ(HostBytes("DATA/BASES.DAT"), AfterReset(kFiles[1], before_.at("DATA/BASES.DAT")));

  // Both: Forts.Dat is reset and Bases.Dat left alone.
  WriteHostBytes("DATA/FORTS.DAT", before_.at("DATA/BASES.DAT"));
  WriteHostBytes("DATA/BASES.DAT", before_.at("DATA/BASES.DAT"));
  ASSERT_EQ(Run("yopen sesame\r").status, 0);
  EXPECT_EQ(HostBytes("DATA/FORTS.DAT"), AfterReset(kFiles[1], before_.at("DATA/BASES.DAT")));
  EXPECT_EQ(HostBytes("DATA/BASES.DAT"), before_.at("DATA/BASES.DAT"));
}

TEST_F(RerollTest, FailuresInsideAStepAreTheIoErrorReportWithNothingChanged) {
  // A message base file short of its 21 slots (0 to 20), by a whole record
  // or by a byte: read past the end, never padded.
  const Bytes bases = before_.at("DATA/MSGBASES.DAT");
  RunResult run;
  for (const std::size_t length : {20 * 164, 21 * 164 - 1}) {
    SCOPED_TRACE(std::to_string(length) + " bytes of message bases");
    WriteHostBytes("DATA/MSGBASES.DAT", Bytes(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(length)));
    before_ = Snapshot();
    run = Run("yopen sesame\r");
    EXPECT_EQ(run.status, 100) << run.transcript;
    EXPECT_NE(run.transcript.find("Runtime error 100"), std::string::npos) << run.transcript;
    EXPECT_EQ(Snapshot(), before_);
  }

  // A Time.Log that is a device: no game file, refused before any write.
  fs::remove(Host("DATA/TIME.LOG"));
  fs::create_symlink("/dev/full", Host("DATA/TIME.LOG"));
  WriteHostBytes("DATA/MSGBASES.DAT", bases);
  before_ = Snapshot();
  run = Run("yopen sesame\r");
  EXPECT_EQ(run.status, 5) << run.transcript;
  EXPECT_NE(Unwrapped(run).find("Runtime error 5 at " + gamedata::DirectoryPath(config_, gamedata::GameDirectory::Log) +
                                "Time.Log (" + Host("DATA/TIME.LOG").string() + "): it is a character device"),
            std::string::npos)
      << run.transcript;
  EXPECT_EQ(Snapshot(), before_);  // no temporary is left either
  EXPECT_TRUE(fs::exists(Host("MESSAGES/AREA3.MES")));
}

TEST_F(RerollTest, AFolderThatMayNotBeChangedIsTheIoErrorReportWithNothingChanged) {
  // The message folder may not be changed by the user the reroll runs as;
  // its files may be written. Root ignores folder modes, so run as nobody.
  fs::permissions(root_, fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(Host("MESSAGES"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  before_ = Snapshot();
  const std::optional<int> status = testsupport::RunAsNobody([&] { return Run("yopen sesame\r").status; });
  if (!status) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
  EXPECT_EQ(*status, 5);
  EXPECT_EQ(Snapshot(), before_);
}

TEST_F(RerollTest, AMissingConfigIsReportedInLightRedThenAsRuntimeError2) {
  fs::remove(Host("ZORVANE.CFG"));
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("y", clock);
  const int status = pc::RunProgram(*console, [&] { return reroll::RunReroll(dos_, *console, clock); });
  EXPECT_EQ(status, 2);
  const std::string transcript = console->Transcript();
  const auto message = transcript.find("Please load Config.Exe and configure this system.");
  ASSERT_NE(message, std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Runtime error 2", message), std::string::npos) << transcript;
  // The report names the host path and the host's reason too.
  std::string unwrapped;
  for (const char c : transcript.substr(message)) {
    if (c != '\n') unwrapped += c;
  }
  EXPECT_NE(unwrapped.find("Runtime error 2 at ZORVANE.CFG (" + Host("ZORVANE.CFG").string() + "): No"),
            std::string::npos)
      << transcript;
  const pc::ScreenModel& screen = console->Screen();
  EXPECT_EQ(screen.CharAt(0, 1), 'P');
  EXPECT_EQ(screen.AttrAt(0, 1) & 0x0F, 12);  // light red
  EXPECT_EQ(Snapshot().size(), before_.size() - 1);
}

// The real program with a short piped input: the keys run out at the
// password and the program ends with its clear message instead of waiting.
TEST_F(RerollTest, TheProgramEndsCleanlyWhenPipedKeysRunOut) {
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/reroll/reroll";
  const std::string command = "cd '" + root_.string() + "' && printf 'yope' | ZORVANE_DRIVES='C=" +
                              root_.string() + "' timeout 20 '" + program + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), pc::Console::kInputEndedStatus) << output;
  EXPECT_NE(output.find("Input ended while waiting for a key."), std::string::npos) << output;
  EXPECT_NE(output.find("Enter in SysOp Password"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(), before_);
}

// Started with no standard input: the question ends the run at once.
TEST_F(RerollTest, ClosedInputIsInputAtItsEnd) {
  const program_test::HostRun run = program_test::RunWithInputClosed(
      std::string(ZORVANE_BINARY_DIR) + "/reroll/reroll", root_, "C=" + root_.string());
  EXPECT_EQ(run.status, pc::Console::kInputEndedStatus) << run.output;
  EXPECT_NE(run.output.find("Do you still wish to run this program?"), std::string::npos) << run.output;
  EXPECT_EQ(program_test::Lines(run.output).back(), "Input ended while waiting for a key.");
  EXPECT_EQ(Snapshot(), before_);
}

// In a real 80x25 terminal: the prompts in their colours, the password
// shown as the mask character, and the terminal as it was afterwards.
TEST_F(RerollTest, RunsInARealTerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/reroll/reroll";
  testsupport::TmuxSession session({"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", root_.string(), program},
                                   {"ZORVANE_DRIVES=C=" + root_.string()});
  ASSERT_TRUE(session.WaitForText("Do you still wish to run this program? \u2219")) << session.Capture();

  // The attribute in force where a text starts on the captured screen.
  const auto shown_in = [&](const std::string& sgr, const std::string& text) {
    const std::string coloured = session.CaptureWithAttributes();
    const auto at = coloured.find(text);
    if (at == std::string::npos) return false;
    const auto sgr_at = coloured.rfind(sgr, at);
    return sgr_at != std::string::npos && coloured.find("\x1b[", sgr_at + sgr.size()) > at;
  };
  EXPECT_TRUE(shown_in("91m", "WARNING!")) << session.CaptureWithAttributes();
  EXPECT_TRUE(shown_in("31m", "This external program will completely clear")) << session.CaptureWithAttributes();
  EXPECT_TRUE(shown_in("94m", "Do you still wish to run this program?")) << session.CaptureWithAttributes();
  EXPECT_TRUE(shown_in("92m", "\u2219")) << session.CaptureWithAttributes();

  session.SendKeys({"q", "Y"});
  ASSERT_TRUE(session.WaitForText("Enter in SysOp Password \u2219")) << session.Capture();
  EXPECT_TRUE(shown_in("32m", "Enter in SysOp Password")) << session.CaptureWithAttributes();
  session.SendText("OPEN sesame");
  ASSERT_TRUE(session.WaitForText("\u2219 ***********")) << session.Capture();
  EXPECT_EQ(session.Capture().find("sesame"), std::string::npos);
  session.SendKeys({"Enter"});

  const auto status = session.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(shown_in("92m", "Game Reroll Complete.")) << session.CaptureWithAttributes();
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
  EXPECT_FALSE(fs::exists(Host("MESSAGES/AREA3.MES")));
  ExpectFileReset(kFiles[0]);
}


// With the safety net the game is backed up whole before it is cleared: the
// backup holds every file as it was, the screen is as without it, and the
// folder is named on standard error.
TEST_F(RerollTest, TheSafetyNetKeepsTheGameAsItWasBeforeTheReroll) {
  const RunResult plain = Run("yopen sesame\r");
  ASSERT_EQ(plain.status, 0) << plain.transcript;
  for (const auto& [name, bytes] : before_) WriteHostBytes(name, bytes);
  safety_ = true;
  const RunResult run = Run("yopen sesame\r");
  ASSERT_EQ(run.status, 0) << run.transcript;
  EXPECT_EQ(run.transcript, plain.transcript);
  const auto list = backups::ListBackups(Host("Backups"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].verifies) << list[0].problem;
  EXPECT_EQ(list[0].reason, "before reroll");
  EXPECT_EQ(run.notes, std::vector<std::string>{"safety backup before reroll made in " + list[0].folder.string()});
  for (const auto& [name, bytes] : before_) {
    const std::string place = name.starts_with("DATA/") ? "Data/" + name.substr(5)
                              : name.starts_with("MESSAGES/") ? "Messages/" + name.substr(9) : name;
    EXPECT_EQ(program_test::FileBytes(list[0].folder / place), bytes) << name;
  }
  EXPECT_EQ(list[0].files, before_.size());
}

// A safety backup that cannot be made (Backups is a file) stops the reroll
// before anything is cleared.
TEST_F(RerollTest, ASafetyBackupThatCannotBeMadeStopsTheRerollWithNothingChanged) {
  safety_ = true;
  WriteHostBytes("Backups", {'x'});
  const auto before = Snapshot();
  const RunResult run = Run("yopen sesame\r");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_NE(Unwrapped(run).find("nothing changed: the safety backup before reroll could not be made"),
            std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("Game Reroll Complete."), std::string::npos);
}

}  // namespace

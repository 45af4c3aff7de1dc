#include "scan/scan_program.h"

#include <string>

#include "door/output.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/game_hold.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "gamedata/records.h"
#include "pc/base/io_error.h"
#include "pc/host/program.h"

namespace scan {
namespace {

using gamedata::GameConfig;
using gamedata::GameDirectory;

constexpr std::size_t kLabelLimit = 80;
constexpr std::uint32_t kMessageBaseCount = 20;
constexpr char kBackspace = 0x08;
constexpr int kEndColour = 15;

// The checks, in the order in which they run.
constexpr std::array<ScanCheck, 9> kScanChecks{{
    {"Users File", "Users.Dat", "", GameDirectory::Data, gamedata::PlayerRecord::kSize,
     "Users File", "USERS.DAT"},
    // Bases.Dat is the fort file's other name; a missing fort file is
    // created under it.
    {"Forts File", "Forts.Dat", "Bases.Dat", GameDirectory::Data, gamedata::FortRecord::kSize,
     "Forts File", "FORTS.DAT"},
    {"Environment File", "Env.Dat", "", GameDirectory::Data, gamedata::EnvRecord::kSize,
     "Environments File", "ENV.DAT"},
    {"Market/Trading File", "TRADING.DAT", "", GameDirectory::Data,
     gamedata::TradingRecord::kSize, "Market/Trading File", "TRADING.DAT"},
    {"Items File", "ITEMS.DAT", "", GameDirectory::Data, gamedata::ItemRecord::kSize,
     "Items File", "ITEMS.DAT"},
    {"Corporations File", "CORPS.DAT", "", GameDirectory::Data, gamedata::CorpRecord::kSize,
     "Corporations File", "CORPS.DAT"},
    {"Message Base Files", "MSGBASES.DAT", "", GameDirectory::Data,
     gamedata::MsgBaseRecord::kSize, "Message Base File", "MSGBASES.DAT",
     ScanRule::kThenMessageBases},
    {"Time Log File", "TIME.LOG", "", GameDirectory::Log, gamedata::TimeLogRecord::kSize,
     "Time Log File", "TIME.LOG", ScanRule::kWhenTimeLogOn},
    {"EMail File", "EMAIL.MES", "", GameDirectory::Message, gamedata::MessageRecord::kSize,
     "EMail File", "EMAIL.MES"},
}};
constexpr std::string_view kAreaRequestName = "EMAIL.MES";

class Scanner {
 public:
  explicit Scanner(door::Door& door) : door_(door), output_(door.Output()) {}

  void ScanFiles();

 private:
  void ShowScanning(std::string_view label);
  void ShowFound();
  void ShowCreating(std::string_view label);
  // One row: look, report, create when missing.
  void Check(const ScanCheck& check);
  // Creates a missing file under the path it was looked for.
  void Recreate(std::string_view create_label, std::string_view request_name,
                const std::string& path);
  void CheckMessageBases(gamedata::RecordFile& msg_bases);
  std::string Directory(GameDirectory directory) const {
    return gamedata::DirectoryPath(door_.Config(), directory);
  }

  door::Door& door_;
  door::DoorOutput& output_;
};

void Scanner::ShowScanning(std::string_view label) {
  output_.DoorWrite(output_.ColorSeq(32) + "Scanning for " + output_.ColorSeq(42) +
                    std::string(label.substr(0, kLabelLimit)) + output_.ColorSeq(32) + "...");
  door_.Console().PauseForPerson(kScanningPauseMs);
}

void Scanner::ShowFound() { output_.DoorWriteLine(output_.ColorSeq(43) + " Found."); }

void Scanner::ShowCreating(std::string_view label) {
  // The creating text goes over the scanning text: back to the start of the
  // line on the local screen only, one backspace at a time.
  pc::Console& console = door_.Console();
  for (int i = 0; i < kBackspaceCount; ++i) console.Write(std::string_view(&kBackspace, 1));
  console.PauseForPerson(kCreatingPauseMs);
  output_.DoorWrite(output_.ColorSeq(31) + "Creating " + output_.ColorSeq(41) +
                    std::string(label.substr(0, kLabelLimit)) + output_.ColorSeq(47) + " \xF9 " +
                    output_.ColorSeq(41) + "Please Wait...");
}

void Scanner::Recreate(std::string_view create_label, std::string_view request_name,
                       const std::string& path) {
  ShowCreating(create_label);
  // The creating line is on the SysOp's screen before the file work blocks.
  door_.Console().Flush();
  gamedata::CreateGameFileByRequest(door_.Dos(), request_name, path,
                                    gamedata::CreateProfile::Rescan);
  output_.DoorNewLine();
  // A repair must reach the SysOp even when the transcript is thrown away.
  door_.Console().ReportToLog("Created the missing " + std::string(create_label) +
                              " with its initial records: " + door_.Dos().Resolve(path).path.string());
}

// Opens an existing file. False only when the name is truly absent: a file
// that is there but cannot be opened (no permission, an I/O fault, no
// descriptor left) is the I/O error report, never created over.
bool OpenIfPresent(gamedata::RecordFile& file, const std::string& path) {
  const pc::DosError error = file.OpenExisting(path);
  if (error == pc::DosError::kNone) return true;
  // A missing folder is absent too: creating in it gives its own report.
  if (error == pc::DosError::kFileNotFound || error == pc::DosError::kPathNotFound) return false;
  throw file.OpenFailure();
}

void Scanner::Check(const ScanCheck& check) {
  ShowScanning(check.label);
  gamedata::RecordFile file(door_.Dos(), check.record_size);
  std::string path = Directory(check.directory) + std::string(check.file_name);
  bool found = OpenIfPresent(file, path);
  if (!found && !check.second_name.empty()) {
    const std::string second = Directory(check.directory) + std::string(check.second_name);
    found = OpenIfPresent(file, second);
    path = second;
  }
  if (!found) {
    Recreate(check.create_label, check.request_name, path);
    return;
  }
  ShowFound();
  if (check.rule == ScanRule::kThenMessageBases) CheckMessageBases(file);
  file.Close();
}

// The message file of every message base in use.
void Scanner::CheckMessageBases(gamedata::RecordFile& msg_bases) {
  for (std::uint32_t n = 1; n <= kMessageBaseCount; ++n) {
    gamedata::MsgBaseRecord base;
    msg_bases.SeekSlot(n);
    msg_bases.Read(base);
    if (base.Get(gamedata::MsgBaseRecord::kInUse) != gamedata::InUseMarker) continue;

    const std::string label = "Message Base/Area " + door::NumText(static_cast<std::int32_t>(n)) + " File";
    ShowScanning(label);
    const std::string path = Directory(GameDirectory::Message) + "Area" +
                             door::NumText(static_cast<std::int32_t>(n)) + ".Mes";
    gamedata::RecordFile area(door_.Dos(), gamedata::MessageRecord::kSize);
    if (OpenIfPresent(area, path)) {
      ShowFound();
      area.Close();
    } else {
      Recreate(label, kAreaRequestName, path);
    }
  }
}

void Scanner::ScanFiles() {
  for (const ScanCheck& check : kScanChecks) {
    if (check.rule == ScanRule::kWhenTimeLogOn && !door_.Config().Get(GameConfig::kTimeLogOn)) {
      continue;
    }
    Check(check);
  }
}

}  // namespace

int RunZrvScan(const door::DoorPlatform& platform) {
  // A scan may create files: the game is held as for a change.
  gamedata::GameHold hold(platform.dos, pc::LockMode::kExclusive);
  gamedata::GameConfigFile config_file(platform.dos);
  gamedata::PlayerOnLine player(platform.dos);
  door::Door door(platform, config_file.Config(), player);
  door::DoorOutput& output = door.Output();
  pc::Console& console = door.Console();

  door.Screen().ScreenInit();
  door.State().StartLocal();
  door.StartLine();

  if (!config_file.LoadGameConfig()) {
    console.WriteLine();
    console.WriteLine("Please load Config.Exe and configure this system.");
    const pc::IoError open_failure = config_file.OpenFailure();
    throw pc::IoError(pc::DosError::kFileNotOpen, open_failure.DosPath(), open_failure.HostPath(),
                      "cannot be opened (DOS error " +
                          std::to_string(open_failure.Code()) + ": " + open_failure.Detail() + ")");
  }
  const GameConfig& config = config_file.Config();
  hold.Cover(config);
  door.State().ApplyGraphicsMode(config);
  console.ClearScreen();
  for (const std::string& note : hold.Notes()) {
    pc::WriteHostLine(console, note);
    console.ReportToLog(note);
  }

  // A port outside 1-4 is not taken over; the files are checked all the same.
  door.OpenComPort(config.Get(GameConfig::kComPort));

  output.DoorWriteLine(output.ColorSeq(42) + "ZrvScan 4_7 " + output.ColorSeq(47) + "\xF9 " +
                       output.ColorSeq(43) + "Scans/Recreates Missing Data/Message Files");
  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(34) + "Performing Diagnostic Check for Missing Files " +
                       output.ColorSeq(47) + "\xF9 " + output.ColorSeq(34) + "Please Wait...");
  console.PauseForPerson(kHeaderPauseMs);
  output.DoorNewLine();

  Scanner(door).ScanFiles();

  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(42) + "Diagnostic Scan Complete.");
  door.Visit().ReturnToBbs();
  door.SetLocalColor(kEndColour);
  return 0;
}

}  // namespace scan

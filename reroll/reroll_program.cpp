#include "reroll/reroll_program.h"

#include <string>

#include "backups/backup_set.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "gamedata/game_hold.h"
#include "gamedata/player_record.h"
#include "pc/host/program.h"
#include "pc/machine/serial_machine.h"
#include "reroll/game_data_reset.h"

namespace reroll {
namespace {

constexpr int kConfigMissingColour = 12;  // light red, local console
constexpr int kEndColour = 15;
constexpr std::uint8_t kWarningColour = 41;
constexpr std::uint8_t kNoticeColour = 31;
constexpr std::uint8_t kQuestionColour = 44;
constexpr std::uint8_t kPromptDotColour = 42;
constexpr std::uint8_t kAnswerColour = 47;
constexpr std::uint8_t kPasswordColour = 32;
constexpr std::string_view kPromptDot = "\xF9 ";

enum class Answer { kNo, kYes };

// Waits for Enter, "N" or "Y" (either case); every other key is ignored
// without echo.
Answer ReadAnswer(door::KeyInput& input) {
  for (;;) {
    std::uint8_t key = input.GetKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    if (key == '\r' || key == 'N') return Answer::kNo;
    if (key == 'Y') return Answer::kYes;
  }
}

// ZORVANE.CFG could not be opened: say so, then the I/O error report of a
// second, checked open.
[[noreturn]] void ConfigMissing(pc::Dos& dos, pc::Console& console,
                                const gamedata::GameConfigFile& config_file) {
  console.SetTextColor(kConfigMissingColour);
  console.WriteLine();
  console.WriteLine("Please load Config.Exe and configure this system.");
  console.SetTextColor(kEndColour);
  pc::DosFile file(dos);
  const std::string name(gamedata::kGameConfigFileName);
  const pc::DosError error = file.OpenExisting(name);
  if (error != pc::DosError::kNone) throw file.OpenFailure();
  throw config_file.OpenFailure();  // it appeared in between: report the first failure
}

}  // namespace

int RunReroll(pc::Dos& dos, pc::Console& console, pc::Clock& clock, bool safety_backup) {
  // The game is this program's alone from the start: no other kit program
  // reads half a reroll or changes the game beside it.
  gamedata::GameHold hold(dos, pc::LockMode::kExclusive);
  for (const std::string& note : hold.Notes()) pc::WriteHostLine(console, note);
  pc::SerialMachine serial;
  gamedata::GameConfigFile config_file(dos);
  gamedata::PlayerOnLine player(dos);
  door::Door door({console, clock, dos, serial}, config_file.Config(), player);
  door::DoorOutput& output = door.Output();

  door.Screen().ScreenInit();
  door.State().StartLocal();

  if (!config_file.LoadGameConfig()) ConfigMissing(dos, console, config_file);
  hold.Cover(config_file.Config());
  door.State().ApplyGraphicsMode(config_file.Config());

  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kWarningColour) + "WARNING!");
  console.WriteLine();
  output.DoorWriteLine(output.ColorSeq(kNoticeColour) +
                       "This external program will completely clear ALL existing character");
  output.DoorWriteLine("and message information!");
  output.DoorNewLine();
  output.DoorWrite(output.ColorSeq(kQuestionColour) + "Do you still wish to run this program? " +
                   output.ColorSeq(kPromptDotColour) + std::string(kPromptDot) +
                   output.ColorSeq(kAnswerColour));

  if (ReadAnswer(door.Input()) == Answer::kNo) {
    output.DoorWriteLine("No");
    door.EndProgram();
  }
  output.DoorWriteLine("Yes");
  output.DoorNewLine();
  output.DoorWrite(output.ColorSeq(kPasswordColour) + "Enter in SysOp Password " +
                   output.ColorSeq(kPromptDotColour) + std::string(kPromptDot));
  std::string password = door.Input().ReadMasked();
  if (password.size() > kPasswordLimit) password.resize(kPasswordLimit);

  const std::string sysop_password = config_file.Config().Get(gamedata::GameConfig::kSysOpPassword);
  if (door::UpperText(password) == door::UpperText(sysop_password)) {
    ResetGameData(door, [&] {
      if (safety_backup) {
        console.KeepHostNote(backups::MakeSafetyBackup(dos, clock, config_file.Config(), "", "before reroll"));
      }
    });
  }

  // A wrong password: the screen says nothing more, the status says it.
  output.DoorNewLine();
  door.EndProgram(kNothingChangedStatus);
}

}  // namespace reroll

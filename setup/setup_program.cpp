#include "setup/setup_program.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "backups/backup_set.h"
#include "gamedata/game_files.h"
#include "gamedata/game_hold.h"
#include "pc/dos/open_elsewhere.h"
#include "pc/dos/whole_file.h"
#include "setup/install_screen.h"
#include "pc/console/keyboard.h"
#include "pc/base/number.h"
#include "pc/host/program.h"

namespace setup {
namespace {

// Local console colours of the dialogue.
constexpr int kStartColour = 9;        // light blue
constexpr int kTitleColour = 2;        // green
constexpr int kVersionColour = 10;     // light green
constexpr int kWarningColour = 4;      // red
constexpr int kNeedsColour = 12;       // light red
constexpr int kDirectoryColour = 1;    // blue, also the question
constexpr int kHomeTextColour = 11;    // light cyan
constexpr int kAnswerColour = 15;      // white, also every end
constexpr int kHaltedColour = 14;      // yellow
constexpr int kClosingColour = 3;      // cyan

// The small centred dot (F9h) and a blank that end a prompt.
constexpr std::string_view kPromptDot = "\xF9 ";

enum class Answer { kNo, kYes };

// Waits for Enter, "N" or "Y"; every other key is dropped without echo.
Answer ReadAnswer(pc::Console& console) {
  for (;;) {
    switch (pc::ReadCapitalKey(console)) {
      case pc::kKeyEnter:
      case 'N': return Answer::kNo;
      case 'Y': return Answer::kYes;
      default: break;
    }
  }
}

// The home text of the drive, or the reason it cannot serve as the base of
// the stored paths.
struct HomeTextResult {
  std::string home_text;
  std::optional<std::string> problem;
};

HomeTextResult ReadHomeText(const pc::Dos& dos, int drive) {
  HomeTextResult result;
  try {
    result.home_text = dos.HomeText(drive);
  } catch (const pc::UntranslatableName& error) {
    result.problem = std::string("The current directory cannot be stored in the game's paths: ") +
                     error.what() + ".";
    return result;
  }
  result.problem = gamedata::HomeTextProblem(result.home_text);
  return result;
}

void ShowDialogue(pc::Console& console, std::string_view home_text) {
  console.ClearScreen();
  console.WriteLine();

  console.SetTextColor(kTitleColour);
  console.Write("Zorvane ");
  console.SetTextColor(kVersionColour);
  console.Write("4_7");
  console.SetTextColor(kTitleColour);
  console.WriteLine(" Setup Program");
  console.WriteLine();

  console.SetTextColor(kWarningColour);
  console.WriteLine("This program will totally ERASE ALL existing data with the current game");
  console.WriteLine("and setup a brand-new, unconfigured game.");
  console.WriteLine();

  console.SetTextColor(kNeedsColour);
  console.WriteLine("You will need atleast 640k of RAM/Memory, and 2.5 Megs of disk space to");
  console.WriteLine("run this once it has been fully setup.");
  console.WriteLine();

  console.SetTextColor(kDirectoryColour);
  console.Write("Current Directory is ");
  console.SetTextColor(kHomeTextColour);
  console.Write(home_text);
  console.SetTextColor(kDirectoryColour);
  console.WriteLine(".");
  console.WriteLine();

  console.Write("Do you still wish to continue? ");
  console.Write(kPromptDot);
}

// Setup over an existing game replaces every file of the set: each is
// looked at before the first is written, so a file the game holds open in
// its emulator, or one with several spellings, stops setup with nothing
// changed rather than half way.
void RefuseReplacingHeldFiles(const pc::Dos& dos, const gamedata::GameConfig& config) {
  std::vector<std::string> targets{std::string(gamedata::kGameConfigFileName)};
  for (const gamedata::GameFileInfo& info : gamedata::kGameFiles) {
    targets.push_back(gamedata::DirectoryPath(config, info.directory) + std::string(info.setup_name));
  }
  std::vector<std::filesystem::path> existing;
  for (const std::string& target : targets) {
    const pc::HostPath host = dos.Resolve(target);
    if (host.error != pc::DosError::kNone) continue;  // its folder is still to be made
    pc::RefuseSeveralSpellings(host, target);
    existing.push_back(host.path);
  }
  pc::RefuseWhileOpenElsewhere(existing);
}

// Whether there is a game here for setup to replace: its ZORVANE.CFG, or a
// file of the set in the folders setup writes.
bool GameToReplace(const pc::Dos& dos, const gamedata::GameConfig& config) {
  std::vector<std::string> files{std::string(gamedata::kGameConfigFileName)};
  for (const gamedata::GameFileInfo& info : gamedata::kGameFiles) {
    files.push_back(gamedata::DirectoryPath(config, info.directory) + std::string(info.setup_name));
  }
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
    const pc::HostPath host = dos.Resolve(file);
    std::error_code error;
    return host.error == pc::DosError::kNone && std::filesystem::exists(host.path, error);
  });
}

}  // namespace

std::uint8_t DriveNumberFromArguments(std::span<const std::string> arguments) {
  if (arguments.empty()) return 0;
  return static_cast<std::uint8_t>(pc::ParseWholeNumber(arguments.front()) & 0xFF);
}

gamedata::GameConfig WriteDefaultConfig(pc::Dos& dos, std::string_view home_text) {
  gamedata::GameConfig config = gamedata::DefaultGameConfig(home_text);
  gamedata::SaveGameConfig(dos, config);
  return config;
}

void MakeGameDirectories(pc::Dos& dos) {
  for (const std::string_view name : kGameDirectories) {
    // Failure is not reported: a directory that is missing later makes the
    // creation of its first file fail with the I/O error report.
    static_cast<void>(dos.MakeDirectory(name));
  }
}

void WriteDriveMap(pc::Dos& dos, std::string_view drive_map) {
  const std::string line = std::string(drive_map) + "\n";
  pc::WholeFileWriter writer(dos, pc::kDriveMapFileName);
  writer.Write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
  writer.Commit();
}

int RunSetup(pc::Dos& dos, pc::Console& console, std::span<const std::string> arguments,
             const std::optional<std::string>& drive_map, pc::Clock* safety_backup_clock) {
  console.SetTextColor(kStartColour);
  // Setup may replace a whole game: no other kit program works beside it.
  gamedata::GameHold hold(dos, pc::LockMode::kExclusive);
  for (const std::string& note : hold.Notes()) pc::WriteHostLine(console, note);
  const HomeTextResult home = ReadHomeText(dos, DriveNumberFromArguments(arguments));
  if (home.problem) {
    // Refused before anything is shown or written: a path is never stored
    // cut short or with a name the game could not find again. The reason is
    // an end report: whole in a log, and on standard error as well.
    throw pc::Refusal({*home.problem});
  }

  ShowDialogue(console, home.home_text);
  const Answer answer = ReadAnswer(console);
  console.SetTextColor(kAnswerColour);

  if (answer == Answer::kNo) {
    console.WriteLine("No");
    console.WriteLine();
    console.SetTextColor(kHaltedColour);
    console.WriteLine("Setup Halted.");
    console.SetTextColor(kAnswerColour);
    return 0;
  }

  console.WriteLine("Yes");
  const gamedata::GameConfig replaced = gamedata::DefaultGameConfig(home.home_text);
  RefuseReplacingHeldFiles(dos, replaced);
  // What setup replaces is kept first: ZORVANE.CFG and the folders it
  // writes. The line goes to standard error; the screen stays as it is.
  if (safety_backup_clock != nullptr && GameToReplace(dos, replaced)) {
    console.KeepHostNote(backups::MakeSafetyBackup(dos, *safety_backup_clock, replaced, "", "before setup"));
  }
  const gamedata::GameConfig config = WriteDefaultConfig(dos, home.home_text);
  if (drive_map) WriteDriveMap(dos, *drive_map);
  MakeGameDirectories(dos);
  InstallAllGameFiles(dos, config, console);

  console.SetTextColor(kClosingColour);
  console.WriteLine();
  console.WriteLine("You will now need to run the Configuration file and config this sytstem.");
  console.WriteLine("Zorvane should run once configured.");
  console.SetTextColor(kAnswerColour);
  return 0;
}

}  // namespace setup

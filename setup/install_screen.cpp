#include "setup/install_screen.h"

#include <string>

#include "gamedata/game_files.h"

namespace setup {
namespace {

using gamedata::CreateGameFile;
using gamedata::CreateProfile;
using gamedata::DirectoryPath;
using gamedata::GameFileInfo;
using gamedata::kGameFiles;

// Local console colours of the progress lines.
constexpr int kTitleColour = 3;       // cyan
constexpr int kBlankLineColour = 11;  // light cyan
constexpr int kCreatingColour = 2;    // green
constexpr int kNameColour = 10;       // light green
constexpr int kDoneColour = 9;        // light blue
constexpr int kTitlePauseMs = 10;

}  // namespace

void InstallAllGameFiles(pc::Dos& dos, const gamedata::GameConfig& config, pc::Console& console) {
  console.ClearScreen();
  console.SetTextColor(kTitleColour);
  console.WriteLine("Installing ALL message and data files.");
  console.SetTextColor(kBlankLineColour);
  console.WriteLine();
  console.Delay(kTitlePauseMs);
  for (const GameFileInfo& info : kGameFiles) {
    console.SetTextColor(kCreatingColour);
    console.Write("Creating ");
    console.SetTextColor(kNameColour);
    console.Write(info.progress_name);
    console.SetTextColor(kCreatingColour);
    console.Write(".....");
    // The line is on the SysOp's screen before the file work blocks.
    console.Flush();
    CreateGameFile(dos, info.kind, DirectoryPath(config, info.directory) + std::string(info.setup_name),
                   CreateProfile::Install);
    console.SetTextColor(kDoneColour);
    console.WriteLine("Done.");
  }
}

}  // namespace setup

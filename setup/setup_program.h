// setup: turns the current directory into a brand-new, unconfigured game.
//
// After a warning and a Yes/No question it writes a default ZORVANE.CFG built
// on the home text of the chosen drive, makes the game's five sub-directories
// and creates every data and message file with its initial records. It runs
// at the local console only and never reads an existing ZORVANE.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace setup {

// The directories setup makes, relative to the current directory of the
// current drive, in this order.
inline constexpr std::array<std::string_view, 5> kGameDirectories{"Text", "Messages", "Data", "Menus",
                                                                  "Maps"};

// The status when the home text cannot be the base of the stored paths
// (too long, or a folder name with no code page 437 form): a refusal, with
// nothing written.
inline constexpr int kHomeTextRefusedStatus = pc::Refusal::kStatus;

// The drive number of the command line (arguments without the program name):
// the first argument read by the whole-number rule, its low 8 bits; 0 (the
// current drive) when there is none.
std::uint8_t DriveNumberFromArguments(std::span<const std::string> arguments);

// Builds the default record on home_text (CP437) and stores it as ZORVANE.CFG.
// The home text must have passed gamedata::HomeTextProblem.
gamedata::GameConfig WriteDefaultConfig(pc::Dos& dos, std::string_view home_text);

// Makes the five game directories; one that cannot be made (most often
// because it exists already) is passed over without a word.
void MakeGameDirectories(pc::Dos& dos);

// Writes the drive map (the text of ZORVANE_DRIVES) as one line to
// pc::kDriveMapFileName in the current directory, whole, so that a later run
// without the setting (cron) finds the same drives.
void WriteDriveMap(pc::Dos& dos, std::string_view drive_map);

// The whole run. drive_map is the text of ZORVANE_DRIVES when it is set: a
// new game keeps it beside ZORVANE.CFG. Returns the exit status of an orderly
// end; an I/O failure leaves as pc::IoError, a refusal (an unusable home text
// among them) as pc::Refusal, the end of piped keys as pc::ProgramEnd (main's
// program runner turns each into its report and status).
//
// With safety_backup_clock, setup over an existing game (ZORVANE.CFG or a
// data file there) first backs up what it replaces into Backups (the folder
// named on standard error as a host note); when that cannot be made it
// refuses with nothing changed.
int RunSetup(pc::Dos& dos, pc::Console& console, std::span<const std::string> arguments,
             const std::optional<std::string>& drive_map = std::nullopt,
             pc::Clock* safety_backup_clock = nullptr);

}  // namespace setup

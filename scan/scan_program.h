// ZrvScan: checks that every data and message file of the game is present
// and creates each missing one with its initial records (the Rescan
// profile). A file that is found is only opened and closed again (MsgBases.Dat
// is read as well): it never changes.
//
// Built on the door runtime for its output; it always runs local (nothing
// goes to a caller, no key is read) and takes the COM port of ZORVANE.CFG
// over for the run, giving it back through ReturnToBbs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "door/door.h"
#include "gamedata/game_files.h"

namespace scan {

// When a row runs and what follows it.
enum class ScanRule : std::uint8_t {
  kAlways,
  kWhenTimeLogOn,        // only when TimeLogOn is set
  kThenMessageBases,     // when found: the message file of each base in use
};

// One row of the scan: what is shown, what is looked for, and how a missing
// file is asked for.
struct ScanCheck {
  std::string_view label;
  std::string_view file_name;
  std::string_view second_name;  // tried when file_name does not open; "" = none
  gamedata::GameDirectory directory = gamedata::GameDirectory::Data;
  std::size_t record_size = 0;
  std::string_view create_label;
  std::string_view request_name;
  ScanRule rule = ScanRule::kAlways;
};

// Waits of the scan, in milliseconds, made only while a person watches.
inline constexpr int kScanningPauseMs = 50;
inline constexpr int kCreatingPauseMs = 600;
inline constexpr int kHeaderPauseMs = 300;
// Backspaces that bring the local cursor back to the start of the line.
inline constexpr int kBackspaceCount = 80;

// The whole run on the given platform. Returns the exit status of an orderly
// end; the I/O error report leaves as pc::IoError and an end from inside the
// runtime as pc::ProgramEnd (the program runner turns both into statuses).
int RunZrvScan(const door::DoorPlatform& platform);

}  // namespace scan

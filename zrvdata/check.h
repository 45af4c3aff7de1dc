// `zrvdata check`: reads every file of the game and reports what the
// programs could not work with, one finding at a time. Nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "pc/dos/dos.h"

namespace zrvdata {

struct Finding {
  std::string file;                     // DOS path, or the name for the game directory
  std::optional<std::uint32_t> slot;    // record slot, when one is concerned
  std::optional<std::uint64_t> offset;  // byte offset in the file
  std::string field;                    // the field as its record layout names it
  std::string problem;                  // what is wrong
  std::string expected;                 // what a program expects there
};

// Every finding for the game whose ZORVANE.CFG is config (already loaded).
// A file that exists but cannot be read is the I/O error report (pc::IoError).
std::vector<Finding> CheckGame(const pc::Dos& dos, const gamedata::GameConfig& config);

// One line of the text report.
std::string FindingLine(const Finding& finding);

}  // namespace zrvdata

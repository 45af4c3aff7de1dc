// The reroll's work: every player, fort, corporation, item, market, mail,
// time-log and message-base record of the game cleared.
//
// All or nothing. Each file must exist already (nothing is created here):
// every file is looked at before any is written, and a missing one stops the
// reroll with a line that sends the SysOp to ZrvScan, one that may not be
// written with the I/O error report, nothing changed either way. Then each
// file's new content goes to a temporary beside it; only when all are on disk
// do they take their names (keeping each file's mode, owner and group, and a
// link stays a link), and the message files of the freed bases are deleted.
// A failure before that leaves every file as it was. All output goes through
// the door, so a caller on line sees it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "gamedata/game_files.h"

namespace door {
class Door;
}

namespace reroll {

// What a step writes into its slots.
enum class ResetWork : std::uint8_t {
  Blank,     // a record of zero bytes into every slot
  Env,       // the values of a new game's Env.Dat
  MsgBases,  // each base freed, its first text emptied, its message file deleted
};

struct ResetStep {
  std::string_view file_name;
  std::string_view other_name;  // tried when file_name cannot be opened; "" = none
  gamedata::GameDirectory directory = gamedata::GameDirectory::Data;
  std::size_t record_size = 0;
  std::uint32_t last_slot = 0;  // slots 1 to last_slot are written
  std::string_view shown_name;  // named when the file cannot be opened
  ResetWork work = ResetWork::Blank;
};

// The files in the order they are reset.
inline constexpr std::array<ResetStep, 9> kResetSteps{{
    {"Users.Dat", "", gamedata::GameDirectory::Data, gamedata::PlayerRecord::kSize, 100, "Users.Dat",
     ResetWork::Blank},
    {"Forts.Dat", "Bases.Dat", gamedata::GameDirectory::Data, gamedata::FortRecord::kSize, 100, "Forts.Dat",
     ResetWork::Blank},
    {"Env.Dat", "", gamedata::GameDirectory::Data, gamedata::EnvRecord::kSize, 21, "Env.Dat",
     ResetWork::Env},
    {"Trading.Dat", "", gamedata::GameDirectory::Data, gamedata::TradingRecord::kSize, 50, "Trading.Dat",
     ResetWork::Blank},
    {"MsgBases.Dat", "", gamedata::GameDirectory::Data, gamedata::MsgBaseRecord::kSize, 20, "MsgBases.Dat",
     ResetWork::MsgBases},
    {"Corps.Dat", "", gamedata::GameDirectory::Data, gamedata::CorpRecord::kSize, 50, "Corps.Dat",
     ResetWork::Blank},
    {"Items.Dat", "", gamedata::GameDirectory::Data, gamedata::ItemRecord::kSize, 200, "Items.Dat",
     ResetWork::Blank},
    {"Time.Log", "", gamedata::GameDirectory::Log, gamedata::TimeLogRecord::kSize, 400, "Time.Log",
     ResetWork::Blank},
    {"EMail.Mes", "", gamedata::GameDirectory::Message, gamedata::MessageRecord::kSize, 100, "EMail.Mes",
     ResetWork::Blank},
}};

// The record the reset leaves in one slot of a Blank or Env step's file,
// which is the record a new game has there: zero bytes, or the slot's Env
// values. (The MsgBases step frees bases in place instead.)
std::vector<std::uint8_t> NewGameRecord(const ResetStep& step, std::uint32_t slot);

// The step of the file a step names first ("Users.Dat").
const ResetStep& ResetStepOf(std::string_view file_name);

// Resets every file under the directories of the door's loaded GameConfig
// and ends the program: status 0 after "Game Reroll Complete.",
// kNothingChangedStatus after the report of a missing file; a failing file
// operation leaves as pc::IoError.
// Slot 0 and slots past a step's last slot keep their bytes.
// before_change runs once every file is found and none is held elsewhere,
// before the first is written (the safety backup); it may refuse.
[[noreturn]] void ResetGameData(door::Door& door, const std::function<void()>& before_change = {});

}  // namespace reroll

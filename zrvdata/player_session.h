// `zrvdata player N` and `zrvdata edit N`: the door runtime's own SysOp
// screens and online SysOp functions for the player in slot N of Users.Dat,
// loaded as the player on line at the local console (no caller, local mode).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace zrvdata {

// The player record in a slot of Users.Dat; nullopt (with the message on
// err) when the slot lies outside the file. A missing Users.Dat is the I/O
// error report.
std::optional<gamedata::PlayerRecord> ReadPlayerSlot(const pc::Dos& dos,
                                                     const gamedata::GameConfig& config,
                                                     std::int64_t slot, std::ostream& err);

// Every named field of the record as a JSON object (with "Slot" first).
std::string PlayerJson(const gamedata::PlayerRecord& record, std::int64_t slot);

// The player screens: the stats screen first, then Alt-P (stats), Alt-V
// (personal stats) and Alt-M (equipment) as during a call; Esc, Enter or Q
// ends. Nothing is written.
int ShowPlayerScreens(pc::Console& console, pc::Clock& clock, pc::Dos& dos,
                      const gamedata::GameConfig& config, std::uint8_t slot,
                      const gamedata::PlayerRecord& record);

// The online SysOp functions for the player in slot; the record goes back
// to its slot as the functions leave it, and only when they changed it.
int EditPlayer(pc::Console& console, pc::Clock& clock, pc::Dos& dos,
               const gamedata::GameConfig& config, std::uint8_t slot,
               const gamedata::PlayerRecord& record);

}  // namespace zrvdata

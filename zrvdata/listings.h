// The read-only views of `zrvdata`: the configuration, the players and the
// time log, as text for people and as JSON or CSV for scripts. Game texts
// show as the screen draws them in every format: a control byte as its
// CP437 picture, never as itself.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/dos/dos.h"

namespace zrvdata {

enum class OutputFormat : std::uint8_t { kText, kJson, kCsv };

// Every field of ZORVANE.CFG by its layout name, with its value.
void ShowConfig(const gamedata::GameConfig& config, OutputFormat format, std::ostream& out);

// The slots of Users.Dat that hold a player: a PlayerName that is neither
// empty nor "NOBODY" (the name of a record no one has taken).
void ShowPlayers(const pc::Dos& dos, const gamedata::GameConfig& config, OutputFormat format,
                 std::ostream& out);

// The slots ShowPlayers lists, in slot order, with their records.
std::vector<std::pair<std::uint32_t, gamedata::PlayerRecord>> TakenPlayers(const pc::Dos& dos,
                                                                           const gamedata::GameConfig& config);

// The entries of Time.Log in use, in slot order.
void ShowTimeLog(const pc::Dos& dos, const gamedata::GameConfig& config, OutputFormat format,
                 std::ostream& out);

}  // namespace zrvdata

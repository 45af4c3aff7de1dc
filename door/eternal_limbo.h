// Eternal Limbo: the location where the SysOp parks a player at the end of
// a call, and the way out of it when the caller's visit ends otherwise.
//
// Uses: the player record and the configuration's PositionTable.
#pragma once

#include <cstdint>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"

namespace door {

// Locations of the player record the door itself puts a player in.
struct Location {
  static constexpr std::int16_t kEternalLimbo = 200;
  static constexpr std::int16_t kLimboExit = 1;  // where a player leaving Limbo goes
};

// Where Eternal Limbo leaves a player on the map (both coordinates).
inline constexpr std::int16_t kEternalLimboPosition = 5;

// Takes a player in Eternal Limbo out of it, to the Limbo exit at
// PositionTable 1 and 2; any other player is left as is.
void LeaveLimbo(gamedata::PlayerRecord& player, const gamedata::GameConfig& config);
// Puts a player in Eternal Limbo, the game flags the SysOp function clears
// or sets included (in memory; the caller writes the record).
void ParkInLimbo(gamedata::PlayerRecord& player);

}  // namespace door

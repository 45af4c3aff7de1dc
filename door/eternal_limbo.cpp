/*
 * Moves a player record into a parking location and back out by setting fields of the record in
 * memory; nothing here saves it.
 */
#include "door/eternal_limbo.h"

namespace door {

using gamedata::GameConfig;
using gamedata::PlayerRecord;

void LeaveLimbo(PlayerRecord& player, const GameConfig& config) {
  // A player anywhere else keeps location, position and flag, so callers need not check first, and
  // a second call in a row changes nothing.
  if (player.Get(PlayerRecord::kLocation) != Location::kEternalLimbo) return;
  player.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{0});
  player.Set(PlayerRecord::kLocation, Location::kLimboExit);
  player.Set(PlayerRecord::kPosX, config.Get(GameConfig::kPositionTable.At(1)));
  player.Set(PlayerRecord::kPosY, config.Get(GameConfig::kPositionTable.At(2)));
}

void ParkInLimbo(PlayerRecord& player) {
  player.Set(PlayerRecord::kByte378, std::uint8_t{0});
  player.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{1});
  player.Set(PlayerRecord::kByte4, std::uint8_t{0});
  player.Set(PlayerRecord::kWord379, std::uint16_t{0});
  player.Set(PlayerRecord::kLocation, Location::kEternalLimbo);
  player.Set(PlayerRecord::kPosX, kEternalLimboPosition);
  player.Set(PlayerRecord::kPosY, kEternalLimboPosition);
}

}  // namespace door

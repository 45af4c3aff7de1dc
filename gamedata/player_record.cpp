/*
 * Updates the on-line player's state in memory and writes the record back to its slot.
 */
#include "gamedata/player_record.h"

#include <algorithm>

namespace gamedata {

void PlayerOnLine::SetCurrentPlayerName(std::string_view name) {
  current_player_name_ = std::string(name.substr(0, std::min<std::size_t>(name.size(), 80)));
}

void PlayerOnLine::SetTimeLimit(std::uint16_t hour, std::uint16_t minute) {
  time_limit_hour_ = hour;
  time_limit_minute_ = minute;
}

void PlayerOnLine::SavePlayerRecord() {
  // Write is given no slot, so the seek must come first.
  users_file_.SeekSlot(player_slot_);
  users_file_.Write(record_);
}

}  // namespace gamedata

// The SysOp's screens on the local console only (the caller sees nothing):
// the three screens of the player on line, drawn from the in-memory record
// without changing it; the system report; the hot keys' help screen.
//
// Uses: the console (its clock for the time shown), the player on line and
// the configuration; the report also the activity counts.
#pragma once

#include <array>
#include <string_view>

#include "door/door_state.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/console/console.h"

namespace door {

// Month names of the SysOp's screens, January first.
inline constexpr std::array<std::string_view, 12> kMonthNames{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void ShowPlayerStats(pc::Console& console, const gamedata::PlayerOnLine& player,
                     const gamedata::GameConfig& config);
void ShowPersonalStats(pc::Console& console, const gamedata::PlayerOnLine& player,
                       const gamedata::GameConfig& config);
void ShowMiscItems(pc::Console& console, const gamedata::PlayerOnLine& player,
                   const gamedata::GameConfig& config);
// Activity since the SysOp's last local logon, and the date and time.
void ShowSystemReport(pc::Console& console, const gamedata::PlayerOnLine& player,
                      const ActivityCounts& activity);
// The hot keys; the time keys' line only while TimeKeysOn is exactly "Yes".
void ShowSysOpHelp(pc::Console& console, const gamedata::GameConfig& config);

// Local console output in a PC text colour.
inline void Local(pc::Console& console, int colour, std::string_view text) {
  console.SetTextColor(colour);
  console.Write(text);
}
inline void LocalLine(pc::Console& console, int colour, std::string_view text) {
  console.SetTextColor(colour);
  console.WriteLine(text);
}

}  // namespace door

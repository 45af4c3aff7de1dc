// `zrvdata player set N FIELD VALUE` and `zrvdata player delete N`: one slot
// of Users.Dat changed in place, by one record write, nothing else touched.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/dos/dos.h"

namespace zrvdata {

// With a clock, both first make a safety backup of the game into Backups
// (its line on err), once the change is known to go ahead; without one, none.

// Sets one named field of the player in slot after the checks of config
// set (type, range, text length, code page 437, the whole-number rule). A
// refused value, an unknown field or a slot outside Users.Dat (slot 0
// included) is status 2 with the reason on err, and nothing is written.
int SetPlayerField(pc::Dos& dos, const gamedata::GameConfig& config, std::int64_t slot,
                   std::string_view field_name, std::string_view value, pc::Clock* safety_backup_clock,
                   std::ostream& out, std::ostream& err);

// Puts the record a new game has in slot back (the reroll's record for
// Users.Dat); a slot outside Users.Dat is refused as above.
int DeletePlayer(pc::Dos& dos, const gamedata::GameConfig& config, std::int64_t slot,
                 pc::Clock* safety_backup_clock, std::ostream& out, std::ostream& err);

// The one write of both: the record into its slot of Users.Dat, in place.
// Another program holding Users.Dat open (the game) is a refusal
// (pc::Refusal) and nothing is written; a failing write is the I/O error
// report. The safety backup (with a clock) comes between the two: a write
// that would be refused leaves no backup behind.
void WritePlayerSlot(pc::Dos& dos, const gamedata::GameConfig& config, std::uint32_t slot,
                     const gamedata::PlayerRecord& record, pc::Clock* safety_backup_clock,
                     std::string_view reason, std::ostream& err);

}  // namespace zrvdata

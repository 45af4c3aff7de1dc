// reroll: starts the game over, keeping its configuration.
//
// After a warning, a Yes/No question and the SysOp password (compared
// without regard to letter case) it hands over to ResetGameData. It is built
// on the door runtime in local mode: nothing goes to or comes from the line,
// and the key wait has no time-out, while the SysOp's Alt keys stay live.
#pragma once

#include <string_view>

#include "pc/base/clock.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace reroll {

// The longest password that is compared; a longer entry is cut to it.
inline constexpr std::size_t kPasswordLimit = 80;

// The status of a run that changed nothing because it was not let (a wrong
// password) or could not be (a missing data file): the SysOp's refusal.
inline constexpr int kNothingChangedStatus = pc::Refusal::kStatus;

// The whole run. Every orderly end leaves as pc::ProgramEnd: 0 for the
// completed reroll or a "No", kNothingChangedStatus for a wrong password or
// a missing file; an I/O failure as pc::IoError (main's program runner
// turns both into their statuses). With safety_backup, the game is backed
// up into Backups before it is cleared (the folder named on standard error
// as a host note); when that cannot be made, nothing changes (pc::Refusal).
int RunReroll(pc::Dos& dos, pc::Console& console, pc::Clock& clock, bool safety_backup = false);

}  // namespace reroll

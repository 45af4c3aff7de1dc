// Setup's pass over the whole file set, with its progress lines on the local
// console.
#pragma once

#include "gamedata/game_config.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace setup {

// Clears the console and creates all nine files under the directories of
// config with the Install profile, one progress line each. Each line is on
// the screen before its file is written. A failure ends the pass at once
// (pc::IoError): the files before stay complete, the failing one as it was,
// and its line stops after ".....".
void InstallAllGameFiles(pc::Dos& dos, const gamedata::GameConfig& config, pc::Console& console);

}  // namespace setup

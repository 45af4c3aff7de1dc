// A game as setup leaves it, in the working directory of dos: the default
// ZORVANE.CFG, the five folders and every data and message file.
#pragma once

#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "setup/install_screen.h"

namespace fuzz {

inline gamedata::GameConfig MakeFreshGame(pc::Dos& dos) {
  const gamedata::GameConfig config = gamedata::DefaultGameConfig(dos.HomeText(0));
  gamedata::SaveGameConfig(dos, config);
  for (const char* folder : {"Text", "Messages", "Data", "Menus", "Maps"}) (void)dos.MakeDirectory(folder);
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("", clock);
  setup::InstallAllGameFiles(dos, config, *console);
  return config;
}

}  // namespace fuzz

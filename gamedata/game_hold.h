// The game as one program holds it for the whole of its run.
//
// Every kit program opens the game through a GameHold: it takes the game
// lock (shared to read, exclusive to change) on the game folder, finishes
// first any change of several files that a killed program left unfinished,
// and then covers the folders of ZORVANE.CFG with the same lock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "pc/dos/dos.h"
#include "pc/dos/game_lock.h"

namespace gamedata {

class GameHold {
 public:
  // Locks the game folder (the current directory) in mode, waiting as
  // pc::GameLockWait() says (Refusal when another kit program keeps it),
  // and finishes an unfinished change (pc::IoError when it cannot).
  GameHold(const pc::Dos& dos, pc::LockMode mode);

  // Covers the data, message and log folders of config as well.
  void Cover(const GameConfig& config);

  const std::filesystem::path& GameFolder() const { return game_folder_; }
  // What was done on the way in ("Finished an interrupted change …"), one
  // line each, for the program to show.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  const pc::Dos* dos_;
  pc::LockMode mode_;
  std::filesystem::path game_folder_;
  pc::GameLock lock_;
  std::vector<std::string> notes_;
};

}  // namespace gamedata

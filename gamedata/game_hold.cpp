/*
 * Locks the current folder, finishes an interrupted landing found there, and on Cover extends the
 * same lock, in the same mode, to the configured folders.
 */
#include "gamedata/game_hold.h"

#include "gamedata/game_files.h"
#include "pc/dos/landing.h"

namespace gamedata {

GameHold::GameHold(const pc::Dos& dos, pc::LockMode mode)
    : dos_(&dos), mode_(mode), game_folder_(dos.Resolve(".").path) {
  lock_.Cover({game_folder_}, mode, pc::GameLockWait());
  if (!pc::HasUnfinishedLanding(game_folder_)) return;
  // Finishing changes the game: a reader finishes it as a writer would.
  if (mode == pc::LockMode::kShared) lock_.Change(pc::LockMode::kExclusive, pc::GameLockWait());
  if (auto note = pc::FinishUnfinishedLanding(game_folder_)) notes_.push_back(std::move(*note));
  // Back to shared, so that other readers are not kept out for the rest of the run.
  if (mode == pc::LockMode::kShared) lock_.Change(pc::LockMode::kShared, pc::GameLockWait());
}

void GameHold::Cover(const GameConfig& config) {
  std::vector<std::filesystem::path> folders;
  for (const GameDirectory directory : {GameDirectory::Data, GameDirectory::Message, GameDirectory::Log}) {
    const pc::HostPath folder = dos_->Resolve(DirectoryPath(config, directory));
    // A folder that does not resolve is left out without an error.
    if (folder.error == pc::DosError::kNone) folders.push_back(folder.path);
  }
  lock_.Cover(folders, mode_, pc::GameLockWait());
}

}  // namespace gamedata

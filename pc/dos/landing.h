// Changes of several files that land all or nothing, even across a kill.
//
// Every new content is prepared under its temporary first (WholeFileWriter::
// Prepare). Then a commit journal naming each rename and each erase is
// written whole and flushed into the game folder, the files land, and the
// journal goes. A program killed (or a rename failed) between the first
// rename and the end leaves the journal; the next kit program to open the
// game finishes the landing from it before anything else, so the game is
// either wholly as before or wholly as after. Ending signals (Ctrl-C,
// SIGTERM, SIGHUP, SIGQUIT) wait until the landing ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/whole_file.h"

namespace pc {

inline constexpr const char* kJournalName = ".zorvane-journal";

class Landing {
 public:
  // game_folder: where the journal is kept (the folder of ZORVANE.CFG).
  Landing(const Dos& dos, std::filesystem::path game_folder);

  // A prepared writer whose temporary takes its target's name.
  void Add(WholeFileWriter& writer);
  // A file erased with the landing (a message file of a freed base), by its
  // DOS path: refused now, with nothing changed, when it may not be erased
  // (IoError 5) or its name has several spellings (Refusal).
  void AddErase(std::string_view dos_path);

  // A last look that no other process holds any of the files open
  // (Refusal, nothing changed), then the journal, the renames and erases,
  // then the journal removed. A failure after the journal is written leaves
  // it for the next program (IoError).
  void Commit();

 private:
  const Dos* dos_;
  std::filesystem::path game_folder_;
  std::vector<WholeFileWriter*> writers_;
  std::vector<std::filesystem::path> erases_;
};

// Whether a landing was left unfinished in game_folder.
bool HasUnfinishedLanding(const std::filesystem::path& game_folder);

// Finishes the landing a killed program left in game_folder: each rename
// whose temporary is still there, each erase whose file is still there;
// then the journal goes. Returns the line that says so, or nullopt when
// there was nothing to finish. A journal that cannot be carried out is the
// I/O error report, and stays.
std::optional<std::string> FinishUnfinishedLanding(const std::filesystem::path& game_folder);

}  // namespace pc

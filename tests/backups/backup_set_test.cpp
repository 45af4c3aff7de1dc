// The backup library on its own: which manifest names are files of a game,
// and the order backups are listed (and so pruned) in.
#include "backups/backup_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "setup/program_test_support.h"

namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* name;
  bool is_game_file;
  const char* place = "";
};

// A manifest is never trusted to name a file outside the game's folders.
TEST(SplitName, TakesOnlyFilesInsideThePlacesOfAGame) {
  const NameCase cases[] = {
      {"ZORVANE.CFG", true},           {"zrvterm.cfg", true},
      {"Data/USERS.DAT", true, "Data"}, {"Text/Sub/Deeper/LOGO.ANS", true, "Text"},
      {"maps/CAVE.MAP", true, "maps"},  {"OTHER.TXT", false},
      {"../etc/passwd", false},         {"Data/../../x", false},
      {"Data/./USERS.DAT", false},      {"Data//USERS.DAT", false},
      {"Data/", false},                 {"Data", false},
      {"Backups/x/USERS.DAT", false},   {"/etc/passwd", false},
      {"Text/sub\\..\\x", false},       {"Data/.zorvane-lock", false},
      {"Data/.zorvane-journal", false}, {"Data/.USERS.DAT~12-1.tmp", false},
  };
  for (const NameCase& test : cases) {
    std::string_view place;
    std::string_view rest;
    EXPECT_EQ(backups::SplitName(test.name, place, rest), test.is_game_file) << test.name;
    if (test.is_game_file) {
      EXPECT_EQ(place, test.place) << test.name;
    }
  }
}

// Backups whose manifests say the same time (or none, made before the time
// was kept) are in the order of their names: -10 after -9, not after -1.
TEST(ListBackups, SameTimeFallsBackToTheNameWithItsSuffixAsANumber) {
  program_test::TempFolder temp;
  const std::vector<std::string> made = {"20260307-143000", "20260307-143000-2", "20260307-143000-9",
                                         "20260307-143000-10", "20260307-143000-11"};
  for (const std::string& name : made) {
    fs::create_directories(temp.Path() / name);
    const std::string manifest = nlohmann::json{{"format", backups::kManifestFormat},
                                                {"files", nlohmann::json::array()}}.dump();
    program_test::WriteFileBytes(temp.Path() / name / "manifest.json",
                                 std::vector<std::uint8_t>(manifest.begin(), manifest.end()));
  }
  std::vector<std::string> listed;
  for (const backups::BackupSummary& backup : backups::ListBackups(temp.Path())) {
    EXPECT_TRUE(backup.verifies) << backup.folder;
    listed.push_back(backup.folder.filename().string());
  }
  EXPECT_EQ(listed, made);
  // So the prune removes the oldest two by that order.
  const auto removed = backups::Prune(temp.Path(), 3, backups::Kind::kOwn, {});
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].filename(), "20260307-143000");
  EXPECT_EQ(removed[1].filename(), "20260307-143000-2");
}

}  // namespace

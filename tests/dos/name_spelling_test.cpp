// Which file a DOS program gets when a folder holds several host names that
// differ only in letter case. The kit's readers take the first in byte order
// and its writers refuse to change such a file; this pins down what the game
// in DOSBox takes, and prints it with the folder's readdir order and file
// system, so a run documents the machine it ran on.
#include <dirent.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dosbox_rig.h"
#include "setup/program_test_support.h"

namespace dostest {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The names in folder that match name ignoring case, in readdir order.
std::vector<std::string> ReaddirOrder(const fs::path& folder, const std::string& name) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (Lower(entry->d_name) == Lower(name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

std::string FileSystemOf(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return "unknown";
  char magic[32];
  std::snprintf(magic, sizeof magic, "0x%lX", static_cast<unsigned long>(info.f_type));
  switch (info.f_type) {
    case 0xEF53: return std::string("ext2/3/4 (") + magic + ")";
    case 0x01021994: return std::string("tmpfs (") + magic + ")";
    case 0x58465342: return std::string("xfs (") + magic + ")";
    case 0x9123683E: return std::string("btrfs (") + magic + ")";
    case 0x794C7630: return std::string("overlayfs (") + magic + ")";
    default: return magic;
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

TEST(NameSpelling, DosBoxTakesTheFirstInDirectoryOrder) {
  if (const auto missing = DosBoxMissing()) GTEST_SKIP() << *missing;
  const program_test::TempFolder root;
  const fs::path folder = root.Path() / "c" / "DATA";
  fs::create_directories(folder);
  // Each file holds its own name, so the bytes DOS reads say which it opened.
  const std::vector<std::string> spellings{"USERS.DAT", "Users.Dat", "users.dat"};
  for (const std::string& spelling : spellings) {
    program_test::WriteFileBytes(folder / spelling, std::vector<std::uint8_t>(spelling.begin(), spelling.end()));
  }
  const std::vector<std::string> readdir_order = ReaddirOrder(folder, "users.dat");
  ASSERT_EQ(readdir_order.size(), spellings.size());

  // The DOS name, then the short names DOSBox gives the others.
  const std::vector<std::string> dos_names{"USERS.DAT", "USERS~1.DAT", "USERS~2.DAT"};
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    batch.push_back(DosBoxRig::Program("COPYFILE", {"C:\\DATA\\" + dos_names[i], "E:\\N" + std::to_string(i) + ".OUT"}));
  }
  DosBoxRig rig(root.Path() / "c");
  ASSERT_TRUE(rig.Run(batch)) << rig.Report();
  std::vector<std::string> opened;
  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    const std::vector<std::uint8_t> bytes = program_test::FileBytes(rig.RigFile("N" + std::to_string(i) + ".OUT"));
    opened.emplace_back(bytes.begin(), bytes.end());
  }

  std::string seen = "file system " + FileSystemOf(folder) + "; readdir order " + Joined(readdir_order) +
                     "; byte order (the kit's readers) " + Joined(spellings) + "; DOS opened";
  for (std::size_t i = 0; i < dos_names.size(); ++i) seen += " " + dos_names[i] + " = " + opened[i];
  std::printf("[ DOSBox   ] %s\n", seen.c_str());
  ::testing::Test::RecordProperty("spellings", seen);

  ASSERT_NE(std::find(spellings.begin(), spellings.end(), opened[0]), spellings.end())
      << "DOS opened none of them for USERS.DAT\n" << rig.Report();
  EXPECT_EQ(opened, readdir_order) << seen;
}

}  // namespace
}  // namespace dostest

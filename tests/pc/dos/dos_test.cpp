#include "pc/dos/dos.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pc/dos/temp_tree.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using pc::DosError;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Drive C: at <tmp>/c with the working directory C:\home\sysop\game, drive D:
// at <tmp>/d, every other drive unmapped.
class DosTest : public ::testing::Test {
 protected:
  DosTest()
      : cwd_(tree_.Dir("c/home/sysop/game")),
        dos_(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string() + ";D=" +
                                   tree_.Dir("d").string()),
             cwd_) {}

  fs::path C(const std::string& relative) const { return tree_.Root() / "c" / relative; }

  TempTree tree_;
  fs::path cwd_;
  pc::Dos dos_;
};

// ------------------------------------------------------------ drive table

TEST(DriveTable, DefaultIsDriveCAtTheHostRoot) {
  const auto table = pc::DriveTable::Default();
  ASSERT_EQ(table.Drives().size(), 1u);
  EXPECT_EQ(table.Drives()[0].letter, 'C');
  EXPECT_EQ(table.Drives()[0].root, fs::path("/"));
  const pc::Dos dos(table, "/home/sysop/game");
  EXPECT_EQ(dos.CurrentDrive(), 3);
  EXPECT_EQ(dos.HomeText(0), "C:\\home\\sysop\\game");
  EXPECT_EQ(pc::Dos(table, "/").HomeText(0), "C:\\");
}

TEST(DriveTable, ParsesTheSetting) {
  const auto table = pc::DriveTable::Parse("C=/srv/dos/c;d=/mnt/d/;");
  ASSERT_EQ(table.Drives().size(), 2u);
  ASSERT_NE(table.Find('c'), nullptr);
  EXPECT_EQ(table.Find('C')->root, fs::path("/srv/dos/c"));
  ASSERT_NE(table.Find('D'), nullptr);
  EXPECT_EQ(table.Find('D')->root, fs::path("/mnt/d"));
  EXPECT_EQ(table.Find('E'), nullptr);
}

TEST(DriveTable, RejectsMalformedSettings) {
  for (const char* setting : {"", ";", "C", "C=", "C=relative/path", "CC=/x", "1=/x", "=/x",
                              "C=/x;C=/y", "C:/x"}) {
    try {
      pc::DriveTable::Parse(setting);
      ADD_FAILURE() << "accepted \"" << setting << '"';
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("ZORVANE_DRIVES"), std::string::npos) << e.what();
    }
  }
}

TEST(DriveTable, CurrentDriveIsTheLongestMatchingRoot) {
  TempTree tree;
  const fs::path game = tree.Dir("c/home/sysop/game");
  const std::string c = "C=" + (tree.Root() / "c").string();
  const std::string g = "G=" + (tree.Root() / "c/home/sysop").string();
  for (const std::string& setting : {c + ";" + g, g + ";" + c}) {
    const pc::Dos dos(pc::DriveTable::Parse(setting), game);
    EXPECT_EQ(dos.CurrentDrive(), 7) << setting;
    EXPECT_EQ(dos.HomeText(0), "G:\\game") << setting;
    // C: holds the working directory too but is not current: it stands at its root.
    EXPECT_EQ(dos.HomeText(3), "C:\\") << setting;
  }
}

TEST(DriveTable, WorkingDirectoryOnNoDriveIsRefused) {
  TempTree tree;
  const auto table = pc::DriveTable::Parse("D=" + tree.Dir("d").string());
  EXPECT_THROW(pc::Dos(table, tree.Dir("elsewhere")), std::invalid_argument);
}

// ZORVANE_DRIVES set to a value, or unset (nullopt), for one test; the old
// value back afterwards.
class DrivesVariable {
 public:
  explicit DrivesVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("ZORVANE_DRIVES")) old_ = old;
    if (value) ::setenv("ZORVANE_DRIVES", value->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
  }
  ~DrivesVariable() {
    if (old_) ::setenv("ZORVANE_DRIVES", old_->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
  }

 private:
  std::optional<std::string> old_;
};

// Without the setting (cron), the map setup kept beside the game serves; the
// setting wins when it is set; with neither, the default.
TEST(DriveTable, TheMapFileServesWhenTheSettingIsNotSet) {
  TempTree tree;
  const fs::path game = tree.Dir("c/GAME");
  tree.File("c/GAME/.zorvane-drives", "C=" + (tree.Root() / "c").string() + ";D=/mnt/d\n");
  {
    const DrivesVariable unset(std::nullopt);
    const auto table = pc::DriveTable::FromEnvironment(game);
    ASSERT_NE(table.Find('D'), nullptr);
    EXPECT_EQ(table.Find('D')->root, fs::path("/mnt/d"));
    EXPECT_EQ(pc::Dos(table, game).HomeText(0), "C:\\GAME");
    EXPECT_EQ(pc::DriveTable::FromEnvironment(tree.Dir("other")).Find('C')->root, fs::path("/"));
  }
  for (const std::string setting : {"C=/", ""}) {
    const DrivesVariable set(setting);
    const auto table = pc::DriveTable::FromEnvironment(game);
    // An empty setting counts as not set.
    EXPECT_EQ(table.Find('D') != nullptr, setting.empty()) << setting;
  }
}

// A map file that cannot be a drive map is refused as a malformed setting
// is, naming the file; a FIFO in its place is refused without blocking.
TEST(DriveTable, AMapFileThatIsNoMapIsRefusedNamingIt) {
  TempTree tree;
  const fs::path game = tree.Dir("game");
  const fs::path file = game / ".zorvane-drives";
  const DrivesVariable unset(std::nullopt);
  struct Case {
    std::function<void()> make;
    std::string message_part;
  };
  const Case cases[] = {
      {[&] { tree.File("game/.zorvane-drives", "C=relative\n"); }, "needs an absolute host folder"},
      {[&] { tree.File("game/.zorvane-drives", "C=/x\nD=/y\n"); }, "more than one line"},
      {[&] { tree.File("game/.zorvane-drives", ""); }, "no drive is mapped"},
      {[&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "not a regular file"},
      {[&] { fs::create_directory(file); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(file);
    c.make();
    try {
      pc::DriveTable::FromEnvironment(game);
      ADD_FAILURE() << "accepted " << c.message_part;
    } catch (const std::invalid_argument& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
  }
}

// ------------------------------------------------------------- home text

// A working directory longer than the host lets a path be is reported as
// such, not as a folder outside every drive; in a child, which may move
// into it step by step.
TEST(DriveTable, TooLongAWorkingDirectorySaysSo) {
  TempTree tree;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(tree.Root().c_str()) != 0) ::_exit(10);
    std::string deep = tree.Root().string();
    const std::string name(200, 'd');
    while (deep.size() <= 4200) {
      if (::mkdir(name.c_str(), 0755) != 0 || ::chdir(name.c_str()) != 0) ::_exit(11);
      deep += "/" + name;
    }
    const auto says_too_long = [](const std::invalid_argument& e) {
      return std::string(e.what()).find("longer than the host allows") != std::string::npos;
    };
    int status = 0;
    try {
      pc::Dos(pc::DriveTable::Default(), deep);
      status |= 1;
    } catch (const std::invalid_argument& e) {
      if (!says_too_long(e)) status |= 2;
    }
    try {
      pc::Dos::FromHost();
      status |= 4;
    } catch (const std::invalid_argument& e) {
      if (!says_too_long(e)) status |= 8;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1, 4: no error; 2, 8: another message; 10, 11: no deep folder";
}

TEST_F(DosTest, HomeTextOfEachDrive) {
  EXPECT_EQ(dos_.CurrentDrive(), 3);
  EXPECT_EQ(dos_.HomeText(0), "C:\\home\\sysop\\game");
  EXPECT_EQ(dos_.HomeText(3), "C:\\home\\sysop\\game");
  EXPECT_EQ(dos_.HomeText(4), "D:\\");  // a mapped drive that is not current
  EXPECT_EQ(dos_.HomeText(5), "E:\\");  // unmapped: DOS cannot give it, so the root
  EXPECT_EQ(dos_.HomeText(1), "A:\\");
}

TEST(HomeText, TranslatesHostNamesToCp437) {
  TempTree tree;
  const auto table = pc::DriveTable::Parse("C=" + (tree.Root() / "c").string());
  EXPECT_EQ(pc::Dos(table, tree.Dir("c/Caf\xC3\xA9/Game")).HomeText(0), "C:\\Caf\x82\\Game");
  // No CP437 form: a clear error, never a substitute character.
  try {
    pc::Dos(table, tree.Dir("c/\xE6\x97\xA5\xE6\x9C\xAC")).HomeText(0);
    ADD_FAILURE() << "no error";
  } catch (const pc::UntranslatableName& e) {
    EXPECT_NE(std::string(e.what()).find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos) << e.what();
  }
  // A backslash inside a host name would change the DOS path's meaning.
  EXPECT_THROW(pc::Dos(table, tree.Dir("c/a\\b")).HomeText(0), pc::UntranslatableName);
}

// ------------------------------------------------------- path resolution

struct ResolveCase {
  const char* dos_path;
  const char* host_path;  // below <tmp>, when resolved
  DosError error;
};

TEST_F(DosTest, ResolvesPaths) {
  tree_.File("c/home/sysop/game/Data/Corps.Dat");
  tree_.File("c/home/sysop/game/Data/users.dat");
  tree_.File("c/home/sysop/game/Data/USERS.DAT");
  tree_.File("c/home/sysop/game/Data/uSERS.dAT");
  tree_.File("c/home/sysop/game/caf\xC3\xA9.txt");
  tree_.File("c/home/sysop/game/Plain");
  tree_.File("d/X.Dat");
  const ResolveCase cases[] = {
      {"Data\\Corps.Dat", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"DATA\\CORPS.DAT", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"C:\\HOME\\SYSOP\\GAME\\DATA\\corps.dat", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"c:Data\\Corps.Dat", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"C:\\\\home\\\\\\sysop\\game\\DATA\\\\Corps.Dat", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"\\home\\sysop\\game\\Data\\", "c/home/sysop/game/Data", DosError::kNone},
      // The first match in byte order, whatever spelling is asked for.
      {"Data\\users.dat", "c/home/sysop/game/Data/USERS.DAT", DosError::kNone},
      {"Data\\uSERS.dAT", "c/home/sysop/game/Data/USERS.DAT", DosError::kNone},
      {"Data\\Users.Dat", "c/home/sysop/game/Data/USERS.DAT", DosError::kNone},
      // A new name keeps its case; a missing folder on the way is error 3.
      {"Data\\New.Dat", "c/home/sysop/game/Data/New.Dat", DosError::kNone},
      // Unresolved, the host path still goes as far as it can, for reports.
      {"Nope\\X.Dat", "c/home/sysop/game/Nope/X.Dat", DosError::kPathNotFound},
      {"Plain\\X.Dat", "c/home/sysop/game/Plain/X.Dat", DosError::kPathNotFound},
      // CP437 82h is the host's "é"; ASCII letters still fold around it.
      {"CAF\x82.TXT", "c/home/sysop/game/caf\xC3\xA9.txt", DosError::kNone},
      {"CAF\x90.TXT", "c/home/sysop/game/CAF\xC3\x89.TXT", DosError::kNone},  // É is not é
      // "." stays, ".." goes up, never above the drive root.
      {"Data\\..\\.\\Data\\Corps.Dat", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"..\\..\\..\\..\\..\\..\\etc", "c/etc", DosError::kNone},
      {"\\..\\..", "c", DosError::kNone},
      // Back up through the current directory, and each name from there on
      // is a DOS name again, looked up whatever its case.
      {"..\\GAME\\data\\CORPS.DAT", "c/home/sysop/game/Data/Corps.Dat", DosError::kNone},
      {"..\\..\\SYSOP\\Game\\Plain", "c/home/sysop/game/Plain", DosError::kNone},
      {"C:", "c/home/sysop/game", DosError::kNone},
      // Other drives: D: stands at its root; E: is unmapped.
      {"D:X.DAT", "d/X.Dat", DosError::kNone},
      {"d:\\x.dat", "d/X.Dat", DosError::kNone},
      {"D:..\\..\\X.Dat", "d/X.Dat", DosError::kNone},
      {"E:\\X.DAT", nullptr, DosError::kPathNotFound},
      {"E:X.DAT", nullptr, DosError::kPathNotFound},
  };
  for (const auto& c : cases) {
    const pc::HostPath got = dos_.Resolve(c.dos_path);
    EXPECT_EQ(got.error, c.error) << c.dos_path;
    if (c.host_path != nullptr) {
      EXPECT_EQ(got.path, tree_.Root() / c.host_path) << c.dos_path;
    }
  }
  // A NUL byte would cut the host name short.
  using namespace std::string_view_literals;
  EXPECT_EQ(dos_.Resolve("Data\\Co\0rps.Dat"sv).error, DosError::kPathNotFound);
}

// ------------------------------------------------------------ error table

TEST(DosErrorFromErrno, MapsHostErrors) {
  const struct {
    int host_errno;
    DosError error;
  } cases[] = {
      {ENOENT, DosError::kFileNotFound},   {ENOTDIR, DosError::kPathNotFound},
      {EACCES, DosError::kAccessDenied},   {EPERM, DosError::kAccessDenied},
      {EROFS, DosError::kAccessDenied},    {EISDIR, DosError::kAccessDenied},
      {EEXIST, DosError::kAccessDenied},   {ENOSPC, DosError::kDiskWriteError},
      {EDQUOT, DosError::kDiskWriteError}, {EBADF, DosError::kFileNotOpen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::DosErrorFromErrno(c.host_errno, DosError::kReadPastEnd), c.error) << c.host_errno;
  }
  // An I/O fault has no DOS number of its own: the caller says read or write.
  EXPECT_EQ(pc::DosErrorFromErrno(EIO, DosError::kReadPastEnd), DosError::kReadPastEnd);
  EXPECT_EQ(pc::DosErrorFromErrno(EIO, DosError::kDiskWriteError), DosError::kDiskWriteError);
}

// ------------------------------------------------------------- file I/O

// Runs `body` expecting an IoError; returns its DOS error number (0 if none).
template <typename Body>
int IoErrorOf(Body body) {
  try {
    body();
  } catch (const pc::IoError& e) {
    return e.Code();
  }
  return 0;
}

TEST_F(DosTest, WritePastTheEndZeroFillsAndReadsBack) {
  pc::DosFile file(dos_);
  file.Create("Data.Bin");
  file.Write(Bytes("abc"));
  file.Seek(8);
  file.Write(Bytes("XY"));
  file.Close();
  EXPECT_EQ(Contents(cwd_ / "Data.Bin"), std::string("abc\0\0\0\0\0XY", 10));

  ASSERT_EQ(file.OpenExisting("DATA.BIN"), DosError::kNone);
  std::vector<std::uint8_t> block(3);
  file.Seek(7);
  file.Read(block);
  EXPECT_EQ(block, Bytes(std::string_view("\0XY", 3)));
}

TEST_F(DosTest, ReadPastTheEndIsError100) {
  tree_.File("c/home/sysop/game/Short.Dat", "1234");
  pc::DosFile file(dos_);
  ASSERT_EQ(file.OpenExisting("SHORT.DAT"), DosError::kNone);
  std::vector<std::uint8_t> block(6);
  EXPECT_EQ(IoErrorOf([&] { file.Read(block); }), 100);  // a short block, not garbage
  file.Seek(4);
  std::vector<std::uint8_t> one(1);
  EXPECT_EQ(IoErrorOf([&] { file.Read(one); }), 100);
  // An empty block at the end is no read past it.
  EXPECT_EQ(IoErrorOf([&] { file.Read(std::span<std::uint8_t>()); }), 0);
}

TEST_F(DosTest, EveryOperationOnAClosedFileIsError103) {
  pc::DosFile file(dos_);
  std::vector<std::uint8_t> block(1);
  EXPECT_EQ(IoErrorOf([&] { file.Read(block); }), 103);
  EXPECT_EQ(IoErrorOf([&] { file.Write(block); }), 103);
  EXPECT_EQ(IoErrorOf([&] { file.Seek(0); }), 103);
  EXPECT_EQ(IoErrorOf([&] { file.Close(); }), 103);

  file.Create("Once.Dat");
  pc::DosFile moved(std::move(file));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();
  EXPECT_EQ(IoErrorOf([&] { moved.Close(); }), 103);
}

TEST_F(DosTest, OpenExistingReportsWhyItFailed) {
  tree_.Dir("c/home/sysop/game/Folder");
  pc::DosFile file(dos_);
  EXPECT_EQ(file.OpenExisting("Missing.Dat"), DosError::kFileNotFound);
  EXPECT_EQ(file.OpenExisting("NoDir\\Missing.Dat"), DosError::kPathNotFound);
  EXPECT_EQ(file.OpenExisting("E:\\Missing.Dat"), DosError::kPathNotFound);
  EXPECT_EQ(file.OpenExisting("Folder"), DosError::kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(fs::exists(cwd_ / "Missing.Dat"));  // never creates
}

// Every failed open names the DOS path, the host path it led to and the
// host's reason; only an unmapped drive has no host path to name.
TEST_F(DosTest, EveryOpenFailureNamesBothPathsAndWhy) {
  tree_.Dir("c/home/sysop/game/Folder");
  const fs::path kept = tree_.File("c/home/sysop/game/Kept.Dat");
  fs::permissions(kept, fs::perms::owner_read);
  struct Case {
    const char* dos_path;
    int code;
    const char* host_path;  // below the game folder; nullptr: none
    const char* reason;
  };
  const Case cases[] = {
      {"Missing.Dat", 2, "Missing.Dat", "No such file or directory"},
      {"NoDir\\Missing.Dat", 3, "NoDir/Missing.Dat", "does not exist"},
      {"Folder", 5, "Folder", "it is a directory"},
      {"KEPT.DAT", 5, "Kept.Dat", "read-only"},
      {"E:\\Missing.Dat", 3, nullptr, "not mapped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    pc::DosFile file(dos_);
    EXPECT_EQ(static_cast<int>(file.OpenExisting(c.dos_path)), c.code);
    const pc::IoError report = file.OpenFailure();
    EXPECT_EQ(report.Code(), c.code);
    EXPECT_EQ(report.DosPath(), c.dos_path);
    EXPECT_EQ(report.HostPath(), c.host_path ? (cwd_ / c.host_path).string() : std::string());
    EXPECT_NE(report.ReportLine().find(c.reason), std::string::npos) << report.ReportLine();
  }
}

TEST_F(DosTest, CreateReplacesTheFileWhateverCaseItIsNamedIn) {
  tree_.File("c/home/sysop/game/Data/Corps.Dat", "old contents");
  pc::DosFile file(dos_);
  file.Create("DATA\\CORPS.DAT");
  file.Write(Bytes("new"));
  file.Close();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cwd_ / "Data")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Corps.Dat"});
  EXPECT_EQ(Contents(cwd_ / "Data/Corps.Dat"), "new");
}

TEST_F(DosTest, CreateRefusesAFileThatMayNotBeWritten) {
  // Runs as root in CI: the mode bits still decide, as DOS's read-only flag.
  const fs::path kept = tree_.File("c/home/sysop/game/Kept.Dat", "precious");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  tree_.Dir("c/home/sysop/game/Folder");
  pc::DosFile file(dos_);
  EXPECT_EQ(IoErrorOf([&] { file.Create("KEPT.DAT"); }), 5);
  EXPECT_EQ(Contents(kept), "precious");
  EXPECT_EQ(file.OpenExisting("Kept.Dat"), DosError::kAccessDenied);
  EXPECT_EQ(IoErrorOf([&] { dos_.Erase("Kept.Dat"); }), 5);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(IoErrorOf([&] { file.Create("Folder"); }), 5);
  EXPECT_TRUE(fs::is_directory(cwd_ / "Folder"));
}

TEST_F(DosTest, CreateFailureNamesBothPaths) {
  pc::DosFile file(dos_);
  try {
    file.Create("NoDir\\New.Dat");
    FAIL() << "no error";
  } catch (const pc::IoError& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.DosPath(), "NoDir\\New.Dat");
    EXPECT_TRUE(e.ReportLine().starts_with("Runtime error 3 ")) << e.ReportLine();
  }
  try {
    file.Create("E:\\New.Dat");
    FAIL() << "no error";
  } catch (const pc::IoError& e) {
    EXPECT_EQ(e.Code(), 3);
  }
  // A failure on an existing path shows the host path it touched.
  tree_.Dir("c/home/sysop/game/Folder");
  try {
    file.Create("folder");
    FAIL() << "no error";
  } catch (const pc::IoError& e) {
    EXPECT_EQ(e.Code(), 5);
    EXPECT_EQ(e.HostPath(), (cwd_ / "Folder").string());
    EXPECT_NE(e.ReportLine().find((cwd_ / "Folder").string()), std::string::npos) << e.ReportLine();
    EXPECT_STREQ(e.what(), e.ReportLine().c_str());
  }
}

// Only regular files are game files: a FIFO (where an open for reading
// would wait for a writer for ever) or a device in a file's place is refused
// at once, and nothing is written to it.
TEST_F(DosTest, AFifoOrDeviceInAFilesPlaceIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((cwd_ / "Users.Dat").c_str(), 0666), 0);
  fs::create_symlink("/dev/full", cwd_ / "Full.Dat");
  for (const char* name : {"USERS.DAT", "FULL.DAT"}) {
    SCOPED_TRACE(name);
    pc::DosFile file(dos_);
    EXPECT_EQ(file.OpenExisting(name), DosError::kAccessDenied);
    EXPECT_NE(file.OpenFailure().ReportLine().find("not a regular file"), std::string::npos)
        << file.OpenFailure().ReportLine();
    EXPECT_EQ(IoErrorOf([&] { file.Create(name); }), 5);
  }
  EXPECT_TRUE(fs::is_fifo(cwd_ / "Users.Dat"));
}

// Of several spellings of one name a reader takes the first in byte order
// and hears of the others; every way of changing the file refuses, naming
// them all, with nothing changed.
TEST_F(DosTest, ANameWithSeveralSpellingsIsReadFirstInByteOrderAndNeverChanged) {
  tree_.File("c/home/sysop/game/users.dat", "third");
  tree_.File("c/home/sysop/game/USERS.DAT", "first");
  tree_.File("c/home/sysop/game/Users.Dat", "second");
  const pc::HostPath found = dos_.Resolve("Users.Dat");
  EXPECT_EQ(found.path, cwd_ / "USERS.DAT");
  EXPECT_EQ(found.spellings,
            (std::vector<fs::path>{cwd_ / "USERS.DAT", cwd_ / "Users.Dat", cwd_ / "users.dat"}));
  EXPECT_TRUE(dos_.Resolve("Other.Dat").spellings.empty());

  const auto refusal = [](auto change) -> std::string {
    try {
      change();
    } catch (const pc::Refusal& refused) {
      std::string text;
      for (const std::string& line : refused.Lines()) text += line + "\n";
      return text;
    }
    return "no refusal";
  };
  pc::DosFile file(dos_);
  ASSERT_EQ(file.OpenExisting("USERS.DAT"), DosError::kNone);
  const std::vector<std::uint8_t> block(5, 'x');
  for (const std::string& text : {refusal([&] { file.Write(block); }),
                                  refusal([&] { pc::DosFile(dos_).Create("users.dat"); }),
                                  refusal([&] { dos_.Erase("USERS.DAT"); })}) {
    EXPECT_NE(text.find("3 spellings"), std::string::npos) << text;
    for (const char* name : {"USERS.DAT", "Users.Dat", "users.dat"}) {
      EXPECT_NE(text.find(name), std::string::npos) << text;
    }
  }
  EXPECT_EQ(Contents(cwd_ / "USERS.DAT"), "first");
  EXPECT_EQ(Contents(cwd_ / "Users.Dat"), "second");
  EXPECT_EQ(Contents(cwd_ / "users.dat"), "third");
}

// Only "no such file" is absent: a folder that cannot be read (here, no
// descriptor left to list it) is an error, never a missing name.
TEST_F(DosTest, AFolderThatCannotBeListedIsNoMissingName) {
  tree_.File("c/home/sysop/game/Users.Dat", "players");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lowest free descriptor as the limit: every one below it is in
    // use, so no further open can succeed.
    const int lowest_free = ::dup(0);
    if (lowest_free < 0) ::_exit(10);
    ::close(lowest_free);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    const pc::HostPath found = dos_.Resolve("USERS.DAT");
    ::_exit(found.error == DosError::kNone ? 1 : found.problem.find("cannot be read") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A folder is listed once while it stays as it was; every change to it after
// a look-up is seen by the next look-up on the same Dos: a new spelling, a
// name gone, a change whose modification time was set back (its change
// time still moves), the folder replaced by another of its name.
TEST_F(DosTest, AKeptListingGivesWayToEveryChangeOfItsFolder) {
  const fs::path data = tree_.Dir("c/home/sysop/game/DATA");
  tree_.File("c/home/sysop/game/DATA/USERS.DAT", "first");
  // Past the clock step in which the folders changed: from now on their
  // listings are kept.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  const auto spellings = [&](const char* dos_path) {
    const pc::HostPath found = dos_.Resolve(dos_path);
    std::vector<std::string> names;
    for (const fs::path& spelling : found.spellings) names.push_back(spelling.filename().string());
    if (names.empty() && found.error == DosError::kNone) names.push_back(found.path.filename().string());
    return names;
  };
  settle();
  EXPECT_EQ(spellings("DATA\\Users.Dat"), std::vector<std::string>{"USERS.DAT"});
  const int reads = dos_.Listings().ReadsSoFar();
  EXPECT_EQ(spellings("DATA\\users.dat"), std::vector<std::string>{"USERS.DAT"});
  if (dos_.Listings().ReadsSoFar() != reads) GTEST_SKIP() << "this file system's folders are listed every time";

  tree_.File("c/home/sysop/game/DATA/Users.Dat", "second");
  EXPECT_EQ(spellings("DATA\\USERS.DAT"), (std::vector<std::string>{"USERS.DAT", "Users.Dat"}));

  settle();
  (void)dos_.Resolve("DATA\\USERS.DAT");
  fs::remove(data / "USERS.DAT");
  EXPECT_EQ(spellings("DATA\\USERS.DAT"), std::vector<std::string>{"Users.Dat"});

  settle();
  (void)dos_.Resolve("DATA\\USERS.DAT");
  struct stat before {};
  ASSERT_EQ(::stat(data.c_str(), &before), 0);
  tree_.File("c/home/sysop/game/DATA/USERS.DAT", "third");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
  EXPECT_EQ(spellings("DATA\\USERS.DAT"), (std::vector<std::string>{"USERS.DAT", "Users.Dat"}));

  settle();
  (void)dos_.Resolve("DATA\\USERS.DAT");
  fs::rename(data, cwd_ / "OLD");
  tree_.File("c/home/sysop/game/DATA/users.dat", "fourth");
  EXPECT_EQ(spellings("DATA\\USERS.DAT"), std::vector<std::string>{"users.dat"});
}

TEST_F(DosTest, MakeDirectoryAndErase) {
  EXPECT_EQ(dos_.MakeDirectory("Messages"), DosError::kNone);
  EXPECT_TRUE(fs::is_directory(cwd_ / "Messages"));
  EXPECT_EQ(dos_.MakeDirectory("MESSAGES"), DosError::kAccessDenied);  // exists already
  EXPECT_EQ(dos_.MakeDirectory("NoDir\\Maps"), DosError::kPathNotFound);
  EXPECT_EQ(dos_.MakeDirectory("E:\\Maps"), DosError::kPathNotFound);

  tree_.File("c/home/sysop/game/Messages/Area7.Mes");
  dos_.Erase("MESSAGES\\AREA7.MES");
  EXPECT_FALSE(fs::exists(cwd_ / "Messages/Area7.Mes"));
  EXPECT_EQ(IoErrorOf([&] { dos_.Erase("Messages\\Area7.Mes"); }), 2);
  EXPECT_EQ(IoErrorOf([&] { dos_.Erase("NoDir\\Area7.Mes"); }), 3);
  EXPECT_EQ(IoErrorOf([&] { dos_.Erase("Messages"); }), 5);
}

// An unwritable folder, for a caller without root's override: the child drops
// to the unprivileged user and reports the DOS error as its exit status.
TEST(DosPermissions, CreateInAnUnwritableFolderIsError5) {
  TempTree tree;
  fs::permissions(tree.Root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const fs::path locked = tree.Dir("c/locked");
  fs::permissions(tree.Root() / "c", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const pc::Dos dos(pc::DriveTable::Parse("C=" + (tree.Root() / "c").string()), locked);

  const std::optional<int> status = testsupport::RunAsNobody([&] {
    int error = 0;
    try {
      pc::DosFile file(dos);
      file.Create("New.Dat");
    } catch (const pc::IoError& e) {
      error = e.Code();
    }
    const DosError made = pc::Dos(dos).MakeDirectory("Sub");
    return error == 5 && made == DosError::kAccessDenied ? 5 : 100 + error % 100;
  });
  if (!status) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
  EXPECT_EQ(*status, 5);
  EXPECT_FALSE(fs::exists(locked / "New.Dat"));
}

}  // namespace

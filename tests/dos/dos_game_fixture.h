// A game as a SysOp who runs it in DOSBox sets it up: a host folder <tmp>/c
// is drive C: for the kit (ZORVANE_DRIVES) and in DOSBox alike, and the built
// setup has made a game in <tmp>/c/GAME; the kit's built programs run in it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dosbox_rig.h"
#include "setup/program_test_support.h"

namespace dostest {

struct KitRun {
  int status = -1;  // exit status, or -1 when a signal ended it
  std::string out;
  std::string err;
};

inline std::string Built(const std::string& program) { return std::string(ZORVANE_BINARY_DIR) + "/" + program; }

// Runs a built program (its path in the build tree) in folder with keys on
// standard input, its standard output and error in files of their own, and
// ZORVANE_DRIVES set to drives. A run still going after a minute is killed:
// it waited for something that never came.
inline KitRun RunKit(const std::string& program, const std::vector<std::string>& arguments, const fs::path& folder,
                     const std::string& drives, const std::string& keys) {
  const program_test::TempFolder files;
  const fs::path in_path = files.Path() / "in";
  const fs::path out_path = files.Path() / "out";
  const fs::path err_path = files.Path() / "err";
  program_test::WriteFileBytes(in_path, std::vector<std::uint8_t>(keys.begin(), keys.end()));
  const std::string path = Built(program);
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::setenv("ZORVANE_DRIVES", drives.c_str(), 1);
    ::alarm(60);  // kept across exec
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto text = [](const fs::path& file) {
    const std::vector<std::uint8_t> bytes = program_test::FileBytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out_path), text(err_path)};
}

class DosGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = DosBoxMissing()) GTEST_SKIP() << *missing;
    fs::create_directories(Game());
    const KitRun setup = Kit("setup/setup", {}, "y");
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  }

  fs::path DriveC() const { return root_.Path() / "c"; }
  fs::path Game() const { return DriveC() / "GAME"; }
  KitRun Kit(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& keys = "") const {
    return RunKit(program, arguments, Game(), "C=" + DriveC().string(), keys);
  }
  std::vector<std::uint8_t> Bytes(const fs::path& path) const { return program_test::FileBytes(path); }

  program_test::TempFolder root_;
};

}  // namespace dostest

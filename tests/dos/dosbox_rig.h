// DOSBox as a test rig: the DOS emulator that runs the game beside the kit,
// started headless on the same host folders, running small DOS programs
// (tests/dos/programs, assembled into the build tree) from a batch.
//
// What DOSBox 0.74 (Debian's 0.74-3) does, as these tests saw it:
// - Drive cache. DOSBox reads a folder of a mounted drive once, the first
//   time a DOS program looks into it, and maps DOS names to host names from
//   that list. A file the host adds to a folder DOSBox has already read is
//   found only when its host name is the upper-case DOS name itself (DOSBox
//   then falls back to the host's own look-up): LATE.DAT is found, late.dat
//   and Late.Dat give "file not found" (error 2). So does a file the host
//   renamed to another spelling (A.TXT replaced by a.txt). A folder DOSBox
//   had not read yet shows every file. RESCAN rereads the folders, but only
//   those of the current drive, so a batch changes to C: before it. A file
//   replaced under its own name (written beside it, then renamed over it)
//   opens with its new bytes.
// - Several host names that differ only in letter case: the first in the
//   folder's readdir order gets the DOS name (USERS.DAT), the others the
//   short names USERS~1.DAT, USERS~2.DAT in the same order.
// - A file a DOS program holds open is an open descriptor of the dosbox
//   process (a /proc/PID/fd link) for as long as the DOS handle is open; a
//   DOS write reaches the host file at the latest when the handle closes.
// - SDL's dummy video and audio drivers run it with no display and no sound
//   card. Nothing of the DOS screen can be seen then, so the batch sends the
//   DOS programs' messages to a log file with the shell's >> redirection (and
//   DOSBox prints "SHELL:Redirect output to ..." for each). DOSBox exits with
//   status 0 whatever the DOS programs did. Without mididevice=none it opens
//   the ALSA sequencer and complains on a machine without one.
// - With -conf it reads no other configuration and writes nothing to the
//   home folder; HOME points into the rig's folder all the same.
// - One start to the end of a short batch takes about 0.8 s here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dostest {

namespace fs = std::filesystem;

// Why DOSBox cannot run here (a sentence for GTEST_SKIP), or nullopt when it
// can.
std::optional<std::string> DosBoxMissing();

// The ids of the other processes that have path open (the kit's own look,
// pc::ProcessesHolding).
std::vector<pid_t> ProcessesHolding(const fs::path& path);

// One DOSBox run. Drive C: is the folder given; D: holds the test programs
// (D:\HOLD ...); E: is the rig's own folder (the go flag, the programs'
// output files, the DOS log), removed with the rig.
class DosBoxRig {
 public:
  explicit DosBoxRig(fs::path drive_c);
  DosBoxRig(const DosBoxRig&) = delete;
  DosBoxRig& operator=(const DosBoxRig&) = delete;
  ~DosBoxRig();  // kills a DOSBox that still runs

  // A batch line that runs a test program, its messages appended to the DOS
  // log.
  static std::string Program(const std::string& name, const std::vector<std::string>& arguments);

  // Starts DOSBox in the background: the mounts, C: as the current drive,
  // the batch lines, exit.
  void Start(const std::vector<std::string>& batch);
  // Waits for DOSBox to end; one still running after timeout is killed.
  // True when it ended by itself.
  bool Finish(std::chrono::seconds timeout = std::chrono::seconds(30));
  bool Run(const std::vector<std::string>& batch, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    Start(batch);
    return Finish(timeout);
  }

  pid_t Pid() const { return pid_; }
  // Polls condition until it holds (true), or DOSBox has ended or timeout
  // has passed (false).
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sets the go flag, E:\GO.FLG, that WAITGO and HOLD wait for.
  void Go() const;
  // The host path of E:\name.
  fs::path RigFile(const std::string& name) const { return folder_ / name; }
  // What to look at when a test fails: the batch, how DOSBox ended, its own
  // output and the DOS programs' messages.
  std::string Report() const;

 private:
  bool Reap(bool wait);

  fs::path drive_c_;
  fs::path folder_;
  std::vector<std::string> batch_;
  pid_t pid_ = -1;
  std::string ending_ = "not started";
  bool exited_cleanly_ = false;
};

}  // namespace dostest

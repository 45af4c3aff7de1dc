// zrvdata: the SysOp's data tool. One subcommand per run, in the game
// directory: check, config, config set, players, player, edit, log, backup,
// restore, scores.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "zrvdata/command_line.h"

namespace zrvdata {

// What a run stands on. The text subcommands write to out and err; the
// player screens and the SysOp functions run on the local console.
class Environment {
 public:
  using ConsoleBody = std::function<int(pc::Console&, pc::Clock&, pc::Dos&)>;
  virtual ~Environment() = default;
  // Makes folder (relative to the working directory) the working directory
  // of the run, before DOS is built on it (-C DIR); the host's reason when
  // it cannot.
  virtual std::optional<std::string> EnterFolder(const std::string& folder) = 0;
  // DOS over the game directory; may throw std::invalid_argument when the
  // platform cannot be built (a malformed drive table).
  virtual pc::Dos& Dos() = 0;
  virtual pc::Clock& Clock() = 0;
  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  // Why writing to stream (Out() or Err()) failed, as the host said it
  // ("No space left on device"); empty when it cannot say.
  virtual std::string WriteFailure(const std::ostream& stream) const = 0;
  // Runs body on the local console and returns its status; every end from
  // inside (I/O error report, orderly end) comes back as a status.
  virtual int RunOnConsole(const ConsoleBody& body) = 0;
  // Whether a restore makes a safety backup first (ZORVANE_SAFETY_BACKUP).
  virtual bool SafetyBackups() const = 0;
};

// Runs the command line (without the program's name). Everything written to
// out and err passes as printable text (no control byte from any file or
// argument reaches the terminal), and a failure to write either makes the
// status kOutputFailedStatus.
int RunZrvData(const std::vector<std::string>& arguments, Environment& environment);

}  // namespace zrvdata

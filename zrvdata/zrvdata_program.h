// zrvdata: the SysOp's data tool. One subcommand per run, in the game
// directory: check, config, config set, players, player, edit, log, backup,
// restore.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace zrvdata {

// Usage errors: a bad command line, a slot outside the file.
inline constexpr int kUsageStatus = 2;
// check found something.
inline constexpr int kFindingsStatus = 1;

// What a run stands on. The text subcommands write to out and err; the
// player screens and the SysOp functions run on the local console.
class Environment {
 public:
  using ConsoleBody = std::function<int(pc::Console&, pc::Clock&, pc::Dos&)>;
  virtual ~Environment() = default;
  // DOS over the game directory; may throw std::invalid_argument when the
  // platform cannot be built (a malformed drive table).
  virtual pc::Dos& Dos() = 0;
  virtual pc::Clock& Clock() = 0;
  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  // Runs body on the local console and returns its status; every end from
  // inside (I/O error report, orderly end) comes back as a status.
  virtual int RunOnConsole(const ConsoleBody& body) = 0;
};

int RunZrvData(const std::vector<std::string>& arguments, Environment& environment);

}  // namespace zrvdata

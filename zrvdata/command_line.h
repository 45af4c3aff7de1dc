// The command line of zrvdata: its subcommands, their options and operands,
// declared once in a table from which the parser (CLI11), every usage line,
// every --help text and the messages for a wrong command line all come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrvdata {

enum class Command : std::uint8_t {
  kCheck, kConfig, kConfigSet, kPlayers, kPlayer, kPlayerSet, kPlayerDelete, kEdit, kLog, kBackup, kBackups, kRestore,
  kScores
};

// What a well-formed command line asks for.
struct Request {
  Command command = Command::kCheck;
  std::string folder;  // -C DIR: the run starts there; empty when not given
  bool quiet = false;  // --quiet: nothing on standard output on success
  bool json = false;
  bool csv = false;
  bool into_this_game = false;
  bool ascii = false;  // scores: the formats of the bulletin
  bool ansi = false;
  bool html = false;
  std::string by;   // scores --by FIELD, as typed; empty when not given
  std::string top;  // scores --top N, as typed; empty when not given
  bool dry_run = false;
  std::string keep;  // --keep N as typed; empty when not given
  // The subcommand's operands in order (N; DIR; FIELD VALUE), as typed.
  std::vector<std::string> operands;
};

// The outcome of reading a command line: a request to run, a text for
// standard output (--help, --version; status 0), or a usage error for
// standard error (status 2).
struct ParsedCommandLine {
  enum class Outcome : std::uint8_t { kRun, kShow, kUsageError };
  Outcome outcome = Outcome::kRun;
  Request request;
  std::string text;
};

// arguments without the program's name. version is the kit's version.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view version);

// The exit statuses, as --help and the manual give them.
inline constexpr int kUsageStatus = 2;
inline constexpr int kFindingsStatus = 1;
// Standard output or standard error could not be written (a full disk, a
// closed pipe): the DOS "disk write error".
inline constexpr int kOutputFailedStatus = 101;

}  // namespace zrvdata

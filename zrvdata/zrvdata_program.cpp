/*
 * Takes one zrvdata command from its arguments to its exit status. Run parses the command line,
 * enters the requested folder and passes the request to the function for its command. That
 * function checks its options and then works through nested helpers: WithGame holds the game,
 * WithDos turns I/O errors and refusals into messages and a status, and WithPlayerLoaded brings a
 * player to the console. They share one PrintableEnvironment that filters both output streams. Its
 * Finish must come last, because it flushes them and can replace the status.
 */
#include "zrvdata/zrvdata_program.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "gamedata/game_config.h"
#include "gamedata/game_hold.h"
#include "pc/base/io_error.h"
#include "pc/base/number.h"
#include "pc/dos/landing.h"
#include "pc/host/program.h"
#include "zrvdata/backup.h"
#include "zrvdata/check.h"
#include "zrvdata/config_set.h"
#include "zrvdata/game_set.h"
#include "zrvdata/listings.h"
#include "zrvdata/player_session.h"
#include "zrvdata/player_set.h"
#include "zrvdata/scores.h"
#include "zrvdata/text_output.h"

#ifndef ZORVANE_VERSION
// Stands in when the build defines no version.
#define ZORVANE_VERSION "0.0.0"
#endif

namespace zrvdata {
namespace {

// Standard output under --quiet.
class DiscardBuffer final : public std::streambuf {
 protected:
  // not_eof keeps the result different from end-of-file, so the discarding stream does not enter a
  // failed state.
  int overflow(int c) override { return traits_type::not_eof(c); }
  // Claims the full count as written; a smaller number would count as a write failure.
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// The environment as the subcommands see it: the host's, with standard
// output and error passing as printable text.
class PrintableEnvironment final : public Environment {
 public:
  explicit PrintableEnvironment(Environment& host)
      : host_(host), out_buffer_(host.Out()), err_buffer_(host.Err()), out_(&out_buffer_), err_(&err_buffer_) {}

  std::optional<std::string> EnterFolder(const std::string& folder) override { return host_.EnterFolder(folder); }
  pc::Dos& Dos() override { return host_.Dos(); }
  pc::Clock& Clock() override { return host_.Clock(); }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::string WriteFailure(const std::ostream& stream) const override {
    // The host knows its own streams, not these wrappers, so the wrapper is mapped back by
    // address. A stream other than out_ counts as standard error.
    return host_.WriteFailure(&stream == &out_ ? host_.Out() : host_.Err());
  }
  int RunOnConsole(const ConsoleBody& body) override {
    // Text written so far has to reach the terminal before the console body starts drawing on it.
    out_.flush();
    err_.flush();
    return host_.RunOnConsole(body);
  }
  bool SafetyBackups() const override { return host_.SafetyBackups(); }

  // Everything written goes out; a failure to write either stream is
  // reported (on standard error, when that still works) and is the status.
  int Finish(int status) {
    // Finish releases a lone carriage return or a cut sequence still held in the buffer. The flush
    // then makes out_ fail if the host stream has failed, which the next test relies on.
    out_buffer_.Finish();
    out_.flush();
    if (out_.fail()) {
      const std::string why = WriteFailure(out_);
      // Standard output is settled first, so this message can still pass through err_ before that
      // stream is flushed below.
      err_ << "zrvdata: standard output could not be written" << (why.empty() ? "" : ": " + why) << '\n';
      status = kOutputFailedStatus;
    }
    err_buffer_.Finish();
    err_.flush();
    // With standard error gone there is nowhere left to report to, so the status alone tells.
    if (err_.fail()) status = kOutputFailedStatus;
    return status;
  }

  // Standard output as it is, for bytes meant for another terminal (a code
  // page 437 ANSI screen a BBS sends its callers): what went through Out()
  // before is written out first.
  std::ostream& Unfiltered() {
    out_.flush();
    // Text written here is still covered by Finish, because flushing out_ checks the state of this
    // same host stream.
    return host_.Out();
  }

  // Where a subcommand's report of what it did goes: nowhere under --quiet.
  std::ostream& Report(const Request& request) { return request.quiet ? discarded_ : out_; }

 private:
  Environment& host_;
  // Members are built in this order and destroyed in reverse: the buffers must exist before the
  // streams that point at them and outlive them. The same holds for discard_buffer_ and
  // discarded_.
  PrintableBuffer out_buffer_;
  PrintableBuffer err_buffer_;
  std::ostream out_;
  std::ostream err_;
  DiscardBuffer discard_buffer_;
  std::ostream discarded_{&discard_buffer_};
};

// Runs a text subcommand on DOS; an I/O failure is reported on standard error
// as the other programs report it on their console, and gives its number.
template <class Body>
int WithDos(Environment& environment, Body body) {
  // Just these two exception types are handled here; others pass on to Run.
  try {
    return body(environment.Dos());
  } catch (const pc::IoError& error) {
    // Puts what body printed before failing ahead of the error message when both streams share a
    // terminal.
    environment.Out().flush();
    environment.Err() << error.ReportLine() << '\n';
    return error.Code();
  } catch (const pc::Refusal& refusal) {
    environment.Out().flush();
    for (const std::string& line : refusal.Lines()) environment.Err() << line << '\n';
    return pc::Refusal::kStatus;
  }
}

// Runs body with the game held in mode (shared to read, exclusive to
// change) for the whole of it: the game folder, then the folders of its
// ZORVANE.CFG. A change a killed program left unfinished is finished first,
// and said so on standard error.
template <class Body>
int WithGame(Environment& environment, pc::LockMode mode, Body body,
             std::vector<std::string>* notes = nullptr) {
  // Declared outside the lambda so the hold lasts until body has returned; it is filled inside so
  // that a failure to get it is reported by WithDos.
  std::optional<gamedata::GameHold> hold;
  const int status = WithDos(environment, [&](pc::Dos& dos) {
    hold.emplace(dos, mode);
    for (const std::string& note : hold->Notes()) environment.Err() << "zrvdata: " << note << '\n';
    // Copied before body runs, so a body that refers to the caller's vector finds it filled.
    if (notes != nullptr) *notes = hold->Notes();
    gamedata::GameConfigFile config_file(dos);
    // If the configuration does not load, the hold stays on the game folder alone and the status
    // is still 0, so body runs.
    if (config_file.LoadGameConfig()) hold->Cover(config_file.Config());
    return 0;
  });
  if (status != 0) return status;
  // Runs outside the WithDos call above, so body needs its own error handling; WithHeldDos
  // supplies it.
  return body();
}

// Two WithDos calls follow one another, the first around taking the hold and the second around
// body, so a failure in either gives a message and a status.
template <class Body>
int WithHeldDos(Environment& environment, pc::LockMode mode, Body body,
                std::vector<std::string>* notes = nullptr) {
  return WithGame(environment, mode, [&] { return WithDos(environment, body); }, notes);
}

// JSON wins if both flags are set.
OutputFormat FormatOf(const Request& request) {
  if (request.json) return OutputFormat::kJson;
  if (request.csv) return OutputFormat::kCsv;
  return OutputFormat::kText;
}

int RunCheck(const Request& request, PrintableEnvironment& environment) {
  // An interrupted change that opening the game finished is a finding too:
  // the SysOp hears that something stopped half way.
  std::vector<std::string> notes;
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    const gamedata::GameConfig config = LoadConfigOrReport(dos, environment.Err());
    std::vector<Finding> findings;
    // WithGame has filled notes by the time this runs. They are listed ahead of what CheckGame
    // finds, and count as findings for the total and the status.
    for (const std::string& note : notes) {
      findings.push_back({pc::kJournalName, std::nullopt, std::nullopt, "", note, "no change left half done"});
    }
    for (Finding& finding : CheckGame(dos, config)) findings.push_back(std::move(finding));
    std::ostream& out = environment.Out();
    if (request.json) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const Finding& finding : findings) {
        nlohmann::ordered_json item{{"file", finding.file}};
        // Absent values are written as null instead of being left out, so the items share one set
        // of keys.
        item["slot"] = finding.slot ? nlohmann::ordered_json(*finding.slot) : nullptr;
        item["offset"] = finding.offset ? nlohmann::ordered_json(*finding.offset) : nullptr;
        item["field"] = finding.field.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(finding.field);
        item["problem"] = finding.problem;
        item["expected"] = finding.expected;
        list.push_back(std::move(item));
      }
      // The replace handler puts U+FFFD for invalid UTF-8, where the default one would throw and
      // lose the whole report.
      out << nlohmann::ordered_json{{"findings", list}, {"count", findings.size()}}.dump(
                 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
          << '\n';
    } else {
      for (const Finding& finding : findings) out << FindingLine(finding) << '\n';
      // --quiet drops just the line for a clean result; findings are printed regardless.
      if (!findings.empty()) {
        out << findings.size() << (findings.size() == 1 ? " finding.\n" : " findings.\n");
      } else if (!request.quiet) {
        out << "No findings: every file of the game is in order.\n";
      }
    }
    return findings.empty() ? 0 : kFindingsStatus;
  }, &notes);
}

int RunConfig(const Request& request, PrintableEnvironment& environment) {
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowConfig(LoadConfigOrReport(dos, environment.Err()), FormatOf(request), environment.Out());
    return 0;
  });
}

int RunConfigSet(const Request& request, PrintableEnvironment& environment) {
  return WithHeldDos(environment, pc::LockMode::kExclusive, [&](pc::Dos& dos) {
    // The confirmation goes through Report, so --quiet silences it, while refusals go to standard
    // error either way. A missing operand makes at() throw, which Run catches.
    return SetConfigField(dos, request.operands.at(0), request.operands.at(1), environment.Report(request),
                          environment.Err());
  });
}

int RunPlayers(const Request& request, PrintableEnvironment& environment) {
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowPlayers(dos, LoadConfigOrReport(dos, environment.Err()), FormatOf(request), environment.Out());
    return 0;
  });
}

int RunLog(const Request& request, PrintableEnvironment& environment) {
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowTimeLog(dos, LoadConfigOrReport(dos, environment.Err()), FormatOf(request), environment.Out());
    return 0;
  });
}

int RunBackup(const Request& request, PrintableEnvironment& environment) {
  BackupOptions options;
  if (!request.operands.empty()) options.folder = request.operands[0];
  // Checked before the game is held, so a usage error does not touch it. An empty text leaves the
  // default of BackupOptions; text that is no number parses as 0 and is refused with the values
  // below 1.
  if (!request.keep.empty()) {
    const std::int32_t keep = pc::ParseWholeNumber(request.keep);
    if (keep < 1) {
      environment.Err() << "zrvdata backup: --keep " << request.keep
                        << ": the number of backups to keep is 1 or more\nTry 'zrvdata backup --help' for more.\n";
      return kUsageStatus;
    }
    options.keep = static_cast<std::size_t>(keep);
  }
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    return Backup(dos, environment.Clock(), options, environment.Report(request), environment.Err());
  });
}

int RunBackups(const Request& request, PrintableEnvironment& environment) {
  // Without an operand the folder stays nullopt, leaving the choice to ListBackupFolders.
  const std::optional<std::string> folder =
      request.operands.empty() ? std::nullopt : std::optional<std::string>(request.operands[0]);
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    return ListBackupFolders(dos, folder, request.json, environment.Out());
  });
}

int RunRestore(const Request& request, PrintableEnvironment& environment) {
  RestoreOptions options;
  options.into_this_game = request.into_this_game;
  options.dry_run = request.dry_run;
  // A dry run gets no clock whatever the setting says, so it asks for no safety backup.
  if (!request.dry_run && environment.SafetyBackups()) options.safety_backup_clock = &environment.Clock();
  // A dry run only reads: it holds the game as a reader does.
  const pc::LockMode mode = request.dry_run ? pc::LockMode::kShared : pc::LockMode::kExclusive;
  return WithHeldDos(environment, mode, [&](pc::Dos& dos) {
    return Restore(dos, request.operands.at(0), options, environment.Report(request), environment.Err());
  });
}

int RunScores(const Request& request, PrintableEnvironment& environment) {
  // Later lines override earlier ones: with several flags set, HTML beats JSON and JSON beats
  // ANSI.
  ScoreFormat format = ScoreFormat::kAscii;
  if (request.ansi) format = ScoreFormat::kAnsi;
  if (request.json) format = ScoreFormat::kJson;
  if (request.html) format = ScoreFormat::kHtml;
  std::string error;
  // Checked before the game is held, so a bad option ends the run without opening a game file.
  const auto scores = ReadScoreRequest(request.by, request.top, format, error);
  if (!scores) {
    environment.Err() << "zrvdata scores: " << error << "\nTry 'zrvdata scores --help' for more.\n";
    return kUsageStatus;
  }
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    const auto players = TakenPlayers(dos, LoadConfigOrReport(dos, environment.Err()));
    // Built whole before anything is printed, so a failure while reading or ranking leaves no
    // partial bulletin on standard output.
    const std::string bulletin =
        ScoreBulletin(RankPlayers(players, *scores->by, scores->top), *scores, environment.Clock().Now());
    // Only the ANSI screen carries escapes; the other formats are printable text.
    (format == ScoreFormat::kAnsi ? environment.Unfiltered() : environment.Out()) << bulletin;
    return 0;
  });
}

// The slot number of a command line, by the whole-number rule; nullopt when
// the text is no number.
std::optional<std::int64_t> SlotArgument(const std::string& text) {
  const std::int32_t number = pc::ParseWholeNumber(text);
  // The parser gives 0 both for "0" and for text such as "abc"; SpellsZero tells them apart. Slot
  // 0 passes here as a number and is refused later by ReadPlayerSlot.
  if (number == 0 && !SpellsZero(text)) return std::nullopt;
  return number;
}

// The slot operand, or the usage error for it.
std::optional<std::int64_t> SlotOrUsageError(const Request& request, Environment& environment,
                                             std::string_view subcommand) {
  // Prints the usage error itself, so callers just return kUsageStatus on nullopt.
  const auto slot = SlotArgument(request.operands.at(0));
  if (!slot) {
    environment.Err() << "zrvdata " << subcommand << ": '" << request.operands[0]
                      << "' is not a slot number\nTry 'zrvdata " << subcommand << " --help' for more.\n";
  }
  return slot;
}

// Loads the slot and runs body on the console with it as the player on line.
template <class Body>
int WithPlayerLoaded(Environment& environment, std::int64_t slot, Body body) {
  // Both live outside the first lambda because the console body below still uses them after that
  // WithDos call has ended.
  std::optional<gamedata::GameConfig> config;
  std::optional<gamedata::PlayerRecord> record;
  const int status = WithDos(environment, [&](pc::Dos& dos) {
    config = LoadConfigOrReport(dos, environment.Err());
    record = ReadPlayerSlot(dos, *config, slot, environment.Err());
    // ReadPlayerSlot has already written the reason, so only the status is passed on.
    return record ? 0 : kUsageStatus;
  });
  if (status != 0) return status;
  // The console body takes the slot as one byte, and the cast below would turn 256 into 0. Since
  // this test follows the lookup, a slot beyond the end of the file gets ReadPlayerSlot's message
  // instead.
  if (slot > 255) {
    environment.Err() << "zrvdata: slot " << slot
                      << " cannot be the player on line (slots 1 to 255)\n";
    return kUsageStatus;
  }
  return environment.RunOnConsole([&](pc::Console& console, pc::Clock& clock, pc::Dos& dos) {
    return body(console, clock, dos, *config, static_cast<std::uint8_t>(slot), *record);
  });
}

// Uses WithGame directly because WithPlayerLoaded makes its own WithDos call. The hold lasts for
// the whole console session, so an exclusive one keeps others out until the SysOp leaves the
// screens.
template <class Body>
int WithPlayerOnConsole(Environment& environment, pc::LockMode mode, std::int64_t slot, Body body) {
  return WithGame(environment, mode, [&] { return WithPlayerLoaded(environment, slot, body); });
}

int RunPlayer(const Request& request, PrintableEnvironment& environment) {
  const auto slot = SlotOrUsageError(request, environment, "player");
  if (!slot) return kUsageStatus;
  // The JSON form puts no player on line, so the limit of 255 slots does not apply to it.
  if (request.json) {
    return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
      const auto record = ReadPlayerSlot(dos, LoadConfigOrReport(dos, environment.Err()), *slot,
                                         environment.Err());
      if (!record) return kUsageStatus;
      environment.Out() << PlayerJson(*record, *slot) << '\n';
      return 0;
    });
  }
  // The screens write nothing, so a shared hold is enough.
  return WithPlayerOnConsole(environment, pc::LockMode::kShared, *slot, ShowPlayerScreens);
}

// The clock of a safety backup before a change, or none when the setting
// turns them off.
pc::Clock* SafetyBackupClock(PrintableEnvironment& environment) {
  return environment.SafetyBackups() ? &environment.Clock() : nullptr;
}

int RunPlayerSet(const Request& request, PrintableEnvironment& environment) {
  const auto slot = SlotOrUsageError(request, environment, "player set");
  if (!slot) return kUsageStatus;
  // One exclusive hold spans reading the record and writing it back, so no other holder of the
  // game can change the slot in between.
  return WithHeldDos(environment, pc::LockMode::kExclusive, [&](pc::Dos& dos) {
    return SetPlayerField(dos, LoadConfigOrReport(dos, environment.Err()), *slot, request.operands.at(1),
                          request.operands.at(2), SafetyBackupClock(environment), environment.Report(request),
                          environment.Err());
  });
}

int RunPlayerDelete(const Request& request, PrintableEnvironment& environment) {
  const auto slot = SlotOrUsageError(request, environment, "player delete");
  if (!slot) return kUsageStatus;
  // Exclusive for the same reason as in RunPlayerSet: the old record is read and the slot
  // overwritten under one hold.
  return WithHeldDos(environment, pc::LockMode::kExclusive, [&](pc::Dos& dos) {
    return DeletePlayer(dos, LoadConfigOrReport(dos, environment.Err()), *slot, SafetyBackupClock(environment),
                        environment.Report(request), environment.Err());
  });
}

int RunEdit(const Request& request, PrintableEnvironment& environment) {
  const auto slot = SlotOrUsageError(request, environment, "edit");
  if (!slot) return kUsageStatus;
  // EditPlayer can write the record back when the session ends, so the hold is exclusive from the
  // moment the record is loaded.
  return WithPlayerOnConsole(environment, pc::LockMode::kExclusive, *slot, EditPlayer);
}

int RunRequest(const Request& request, PrintableEnvironment& environment) {
  switch (request.command) {
    case Command::kCheck: return RunCheck(request, environment);
    case Command::kConfig: return RunConfig(request, environment);
    case Command::kConfigSet: return RunConfigSet(request, environment);
    case Command::kPlayers: return RunPlayers(request, environment);
    case Command::kPlayer: return RunPlayer(request, environment);
    case Command::kPlayerSet: return RunPlayerSet(request, environment);
    case Command::kPlayerDelete: return RunPlayerDelete(request, environment);
    case Command::kEdit: return RunEdit(request, environment);
    case Command::kLog: return RunLog(request, environment);
    case Command::kBackup: return RunBackup(request, environment);
    case Command::kBackups: return RunBackups(request, environment);
    case Command::kRestore: return RunRestore(request, environment);
    case Command::kScores: return RunScores(request, environment);
  }
  // Reached just for a command value that no case names; without a default label, compilers can
  // warn about an enumerator left out.
  return kUsageStatus;
}

int Run(const std::vector<std::string>& arguments, PrintableEnvironment& environment) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments, ZORVANE_VERSION);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kShow:
      // Text the user asked for goes to standard output with status 0, while a usage error goes to
      // standard error.
      environment.Out() << parsed.text;
      return 0;
    case ParsedCommandLine::Outcome::kUsageError:
      environment.Err() << parsed.text;
      return kUsageStatus;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  const Request& request = parsed.request;
  // Before anything is looked at: the run starts in that folder.
  if (!request.folder.empty()) {
    // A value here means failure and holds the reason; nullopt means the folder was entered.
    if (const auto why = environment.EnterFolder(request.folder)) {
      environment.Err() << "zrvdata: -C " << request.folder << ": cannot enter the folder: " << *why
                        << "\nTry 'zrvdata --help' for more.\n";
      return kUsageStatus;
    }
  }
  // std::invalid_argument derives from std::exception, so its handler has to stand first to be
  // reached. I/O errors and refusals inside WithDos have become a status before they could get
  // here.
  try {
    return RunRequest(request, environment);
  } catch (const std::invalid_argument& error) {
    // The platform could not be built (a malformed ZORVANE_DRIVES, a working
    // directory on no mapped drive): nothing has been touched.
    environment.Err() << "zrvdata: " << error.what() << '\n';
    return pc::kUnexpectedEndStatus;
  } catch (const std::exception& error) {
    // Nothing planned ends here (a host name with no code page 437 form, ...).
    environment.Err() << "zrvdata: " << error.what() << '\n';
    return pc::kUnexpectedEndStatus;
  }
}

}  // namespace

int RunZrvData(const std::vector<std::string>& arguments, Environment& environment) {
  PrintableEnvironment printable(environment);
  // Run is evaluated first, so its output is complete when Finish flushes. The buffers'
  // destructors call Finish again, which then finds nothing pending.
  return printable.Finish(Run(arguments, printable));
}

}  // namespace zrvdata

#include "zrvdata/zrvdata_program.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "gamedata/game_config.h"
#include "gamedata/game_hold.h"
#include "pc/dos/landing.h"
#include "pc/base/io_error.h"
#include "pc/host/program.h"
#include "zrvdata/backup.h"
#include "zrvdata/check.h"
#include "zrvdata/config_set.h"
#include "zrvdata/game_set.h"
#include "zrvdata/listings.h"
#include "zrvdata/player_session.h"
#include "pc/base/number.h"

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0.0.0"
#endif

namespace zrvdata {
namespace {

using Arguments = std::span<const std::string>;

struct Subcommand {
  std::string_view name;
  std::string_view usage;  // after "zrvdata "
  std::string_view help;   // what it does, its files, its statuses
  int (*run)(Arguments options, Environment& environment);
};

constexpr std::string_view kProgramHelp =
    "zrvdata - the SysOp's data tool for the game in the current directory.\n"
    "It reads ZORVANE.CFG there for the data, message and log folders.\n"
    "\n"
    "Usage: zrvdata SUBCOMMAND [OPTIONS]\n"
    "       zrvdata SUBCOMMAND --help\n"
    "       zrvdata --help | --version\n"
    "\n"
    "Subcommands:\n";

constexpr std::string_view kStatusHelp =
    "\n"
    "Exit status: 0 done; 1 check found something, backup refused a game that\n"
    "lacks a file, restore refused a backup (damaged, not regular files, or\n"
    "another game's), or a refusal with nothing changed (a file to change is\n"
    "open in another program such as the game's emulator, another kit program\n"
    "holds the game, a name has several spellings); 2 a usage error, a slot\n"
    "outside the file or an existing backup folder; otherwise the DOS error\n"
    "number of the \"Runtime error\" report of a file that could not be read\n"
    "or written (2 file not found, 3 path not found, 5 access denied, 100 read\n"
    "past the end, 101 write error, 103 file not open).\n";

[[nodiscard]] int UsageError(Environment& environment, std::string_view usage,
                             const std::string& message) {
  environment.Err() << "zrvdata: " << message << "\nUsage: zrvdata " << usage
                    << "\nTry 'zrvdata --help' for more.\n";
  return kUsageStatus;
}

// Runs a text subcommand on DOS; an I/O failure is reported on standard error
// as the other programs report it on their console, and gives its number.
template <class Body>
int WithDos(Environment& environment, Body body) {
  try {
    return body(environment.Dos());
  } catch (const pc::IoError& error) {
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
  std::optional<gamedata::GameHold> hold;
  const int status = WithDos(environment, [&](pc::Dos& dos) {
    hold.emplace(dos, mode);
    for (const std::string& note : hold->Notes()) environment.Err() << "zrvdata: " << note << '\n';
    if (notes != nullptr) *notes = hold->Notes();
    gamedata::GameConfigFile config_file(dos);
    if (config_file.LoadGameConfig()) hold->Cover(config_file.Config());
    return 0;
  });
  if (status != 0) return status;
  return body();
}

template <class Body>
int WithHeldDos(Environment& environment, pc::LockMode mode, Body body,
                std::vector<std::string>* notes = nullptr) {
  return WithGame(environment, mode, [&] { return WithDos(environment, body); }, notes);
}

// The one option a listing takes, or a usage error.
std::optional<OutputFormat> FormatOption(Arguments options, bool csv_allowed) {
  if (options.empty()) return OutputFormat::kText;
  if (options.size() > 1) return std::nullopt;
  if (options[0] == "--json") return OutputFormat::kJson;
  if (options[0] == "--csv" && csv_allowed) return OutputFormat::kCsv;
  return std::nullopt;
}

int RunCheck(Arguments options, Environment& environment);
int RunConfig(Arguments options, Environment& environment);
int RunPlayers(Arguments options, Environment& environment);
int RunLog(Arguments options, Environment& environment);
int RunBackup(Arguments options, Environment& environment);
int RunPlayer(Arguments options, Environment& environment);
int RunEdit(Arguments options, Environment& environment);
int RunRestore(Arguments options, Environment& environment);

constexpr std::array<Subcommand, 8> kSubcommands{{
    {"check", "check [--json]",
     "Reads every file of the game and changes nothing. Reports, one finding a\n"
     "line (file, slot, byte offset, field, what is wrong, what is expected):\n"
     "missing files, lengths that are not whole records or hold fewer slots\n"
     "than a new game, a non-zero slot 0, texts longer than their field, InUse\n"
     "values other than 0 and 18744, Booleans other than 0 and 1, message bases\n"
     "in use without their Area file and Area files of free bases, settings of\n"
     "ZORVANE.CFG and ZRVTERM.CFG the programs cannot work with, and names in\n"
     "one folder that differ only in letter case. Ends with a summary line.\n"
     "  --json  the findings as a JSON document\n"
     "Status 0: nothing found; 1: findings.\n",
     RunCheck},
    {"config", "config [--json] | config set FIELD VALUE",
     "Shows every field of ZORVANE.CFG by its layout name, with its value\n"
     "(arrays element by element: PositionTable[1] to PositionTable[14]).\n"
     "  --json  as a JSON object\n"
     "\n"
     "config set FIELD VALUE changes one field after checking the value: texts\n"
     "fit their field and code page 437; numbers follow the whole-number rule\n"
     "(digits, or $ and hexadecimal digits, with an optional sign) and their\n"
     "range (ComPort 1-4, TimeLogMax 25-400, CallsPerDay 0 or more); Booleans\n"
     "are true or false; GraphicsMode is A, Y or N; the seven folders end with\n"
     "\\ and exist. ZORVANE.CFG is written whole (a temporary, then a rename);\n"
     "a refused value changes nothing and says why (status 2).\n"
     "  zrvdata config set SysOpPassword WIZARD\n"
     "  zrvdata config set ComPort 2\n",
     RunConfig},
    {"players", "players [--json|--csv]",
     "Lists the slots of Users.Dat that hold a player: a PlayerName that is\n"
     "neither empty nor \"NOBODY\" (the name of a slot no one has taken). Columns:\n"
     "slot, name, real name, level, experience, hit points, cash, savings, last\n"
     "call (month/day, empty before the first call) and calls left.\n"
     "  --json  a JSON array      --csv  comma-separated values with a header\n",
     RunPlayers},
    {"player", "player N [--json]",
     "Shows the player in slot N of Users.Dat on the local console with the\n"
     "SysOp's player screens of a call: the stats screen first, then Alt-P\n"
     "(stats), Alt-V (personal stats) and Alt-M (equipment); Esc, Enter or Q\n"
     "ends. Nothing is written.\n"
     "  --json  every named field of the record as a JSON object, on standard output\n"
     "A slot outside Users.Dat gives a message and status 2.\n",
     RunPlayer},
    {"edit", "edit N",
     "The online SysOp functions for the player in slot N, on the local\n"
     "console, with the same password, menu, prompts and effects as during a\n"
     "call (calls left today, Eternal Limbo, zap to the Complex). The record is\n"
     "written back to slot N of Users.Dat as the functions leave it, and only\n"
     "when a function changed it; no other slot or file is written.\n"
     "A slot outside Users.Dat gives a message and status 2.\n",
     RunEdit},
    {"log", "log [--json]",
     "Lists the entries of Time.Log that are in use, in slot order.\n"
     "  --json  a JSON array\n",
     RunLog},
    {"backup", "backup [DIR]",
     "Copies ZORVANE.CFG, ZRVTERM.CFG when present and every data, message and\n"
     "log file of the game (Area files included) into DIR, a new folder\n"
     "(default: Backups/<date>-<time> in the game directory), with a manifest\n"
     "(manifest.json) of names, sizes and SHA-256 digests and the game folder it\n"
     "was made from. The game's files are only read. A game that lacks a file\n"
     "(the fixed data, message and log files, the Area file of every message\n"
     "base in use) or has one that cannot be read is refused (status 1, no\n"
     "folder made), each such file named on a line of standard error. An\n"
     "existing DIR is refused (status 2); a DIR that cannot be written gives the\n"
     "\"Runtime error\" report and no backup folder.\n",
     RunBackup},
    {"restore", "restore DIR [--into-this-game]",
     "Checks every file of the backup in DIR against its manifest first and\n"
     "refuses (status 1, nothing changed, the reason on standard error) a\n"
     "damaged or incomplete backup, one that holds anything but regular files\n"
     "inside its folder (a symbolic link, a FIFO, a device, a socket), and a\n"
     "backup made from another game folder (or, when its manifest does not say,\n"
     "one whose ZORVANE.CFG names other folders than this game's).\n"
     "Then puts every file back whole (written under a temporary name and\n"
     "renamed into place) into the folders of this game's ZORVANE.CFG, never\n"
     "into folders the backup names; the restored ZORVANE.CFG keeps this game's\n"
     "seven folder fields (TextPath to MenuPath), and says so when the backup's\n"
     "differed. It deletes the Area<n>.Mes files of this game's message folder\n"
     "that the backup does not have, and lists what it did.\n"
     "  --into-this-game  restore a backup of another game folder into this one\n",
     RunRestore},
}};

const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& subcommand : kSubcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

int RunCheck(Arguments options, Environment& environment) {
  const auto format = FormatOption(options, false);
  if (!format) return UsageError(environment, "check [--json]", "unknown option");
  // An interrupted change that opening the game finished is a finding too:
  // the SysOp hears that something stopped half way.
  std::vector<std::string> notes;
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    const gamedata::GameConfig config = LoadConfigOrReport(dos, environment.Err());
    std::vector<Finding> findings;
    for (const std::string& note : notes) {
      findings.push_back({pc::kJournalName, std::nullopt, std::nullopt, "", note, "no change left half done"});
    }
    for (Finding& finding : CheckGame(dos, config)) findings.push_back(std::move(finding));
    std::ostream& out = environment.Out();
    if (*format == OutputFormat::kJson) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const Finding& finding : findings) {
        nlohmann::ordered_json item{{"file", finding.file}};
        item["slot"] = finding.slot ? nlohmann::ordered_json(*finding.slot) : nullptr;
        item["offset"] = finding.offset ? nlohmann::ordered_json(*finding.offset) : nullptr;
        item["field"] = finding.field.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(finding.field);
        item["problem"] = finding.problem;
        item["expected"] = finding.expected;
        list.push_back(std::move(item));
      }
      out << nlohmann::ordered_json{{"findings", list}, {"count", findings.size()}}.dump(2) << '\n';
    } else {
      for (const Finding& finding : findings) out << FindingLine(finding) << '\n';
      if (findings.empty()) {
        out << "No findings: every file of the game is in order.\n";
      } else {
        out << findings.size() << (findings.size() == 1 ? " finding.\n" : " findings.\n");
      }
    }
    return findings.empty() ? 0 : kFindingsStatus;
  }, &notes);
}

int RunConfig(Arguments options, Environment& environment) {
  if (!options.empty() && options[0] == "set") {
    if (options.size() != 3) {
      return UsageError(environment, "config set FIELD VALUE", "config set takes a field and a value");
    }
    return WithHeldDos(environment, pc::LockMode::kExclusive, [&](pc::Dos& dos) {
      return SetConfigField(dos, options[1], options[2], environment.Out(), environment.Err());
    });
  }
  const auto format = FormatOption(options, false);
  if (!format) return UsageError(environment, "config [--json]", "unknown option");
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowConfig(LoadConfigOrReport(dos, environment.Err()), *format, environment.Out());
    return 0;
  });
}

int RunPlayers(Arguments options, Environment& environment) {
  const auto format = FormatOption(options, true);
  if (!format) return UsageError(environment, "players [--json|--csv]", "unknown option");
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowPlayers(dos, LoadConfigOrReport(dos, environment.Err()), *format, environment.Out());
    return 0;
  });
}

int RunLog(Arguments options, Environment& environment) {
  const auto format = FormatOption(options, false);
  if (!format) return UsageError(environment, "log [--json]", "unknown option");
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    ShowTimeLog(dos, LoadConfigOrReport(dos, environment.Err()), *format, environment.Out());
    return 0;
  });
}

int RunBackup(Arguments options, Environment& environment) {
  if (options.size() > 1 || (!options.empty() && options[0].starts_with("-"))) {
    return UsageError(environment, "backup [DIR]", "one folder at most");
  }
  const std::optional<std::string> folder =
      options.empty() ? std::nullopt : std::optional<std::string>(options[0]);
  return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
    return Backup(dos, environment.Clock(), folder, environment.Out(), environment.Err());
  });
}

int RunRestore(Arguments options, Environment& environment) {
  constexpr std::string_view kUsage = "restore DIR [--into-this-game]";
  RestoreOptions restore;
  std::optional<std::string> folder;
  for (const std::string& option : options) {
    if (option == "--into-this-game") {
      restore.into_this_game = true;
    } else if (option.starts_with("-")) {
      return UsageError(environment, kUsage, "unknown option '" + option + "'");
    } else if (folder) {
      return UsageError(environment, kUsage, "one backup folder only");
    } else {
      folder = option;
    }
  }
  if (!folder) return UsageError(environment, kUsage, "the backup folder is needed");
  return WithHeldDos(environment, pc::LockMode::kExclusive, [&](pc::Dos& dos) {
    return Restore(dos, *folder, restore, environment.Out(), environment.Err());
  });
}

// The slot number of a command line, by the whole-number rule; nullopt when
// the text is no number.
std::optional<std::int64_t> SlotArgument(const std::string& text) {
  const std::int32_t number = pc::ParseWholeNumber(text);
  if (number == 0 && !SpellsZero(text)) return std::nullopt;
  return number;
}

// Loads the slot and runs body on the console with it as the player on line.
template <class Body>
int WithPlayerLoaded(Environment& environment, std::int64_t slot, Body body) {
  std::optional<gamedata::GameConfig> config;
  std::optional<gamedata::PlayerRecord> record;
  const int status = WithDos(environment, [&](pc::Dos& dos) {
    config = LoadConfigOrReport(dos, environment.Err());
    record = ReadPlayerSlot(dos, *config, slot, environment.Err());
    return record ? 0 : kUsageStatus;
  });
  if (status != 0) return status;
  if (slot > 255) {
    environment.Err() << "zrvdata: slot " << slot
                      << " cannot be the player on line (slots 1 to 255)\n";
    return kUsageStatus;
  }
  return environment.RunOnConsole([&](pc::Console& console, pc::Clock& clock, pc::Dos& dos) {
    return body(console, clock, dos, *config, static_cast<std::uint8_t>(slot), *record);
  });
}

template <class Body>
int WithPlayerOnConsole(Environment& environment, pc::LockMode mode, std::int64_t slot, Body body) {
  return WithGame(environment, mode, [&] { return WithPlayerLoaded(environment, slot, body); });
}

int RunPlayer(Arguments options, Environment& environment) {
  constexpr std::string_view kUsage = "player N [--json]";
  const bool json = options.size() == 2 && options[1] == "--json";
  if (options.empty() || options.size() > 2 || (options.size() == 2 && !json)) {
    return UsageError(environment, kUsage, "a slot number is needed");
  }
  const auto slot = SlotArgument(options[0]);
  if (!slot) return UsageError(environment, kUsage, "'" + options[0] + "' is not a slot number");
  if (json) {
    return WithHeldDos(environment, pc::LockMode::kShared, [&](pc::Dos& dos) {
      const auto record = ReadPlayerSlot(dos, LoadConfigOrReport(dos, environment.Err()), *slot,
                                         environment.Err());
      if (!record) return kUsageStatus;
      environment.Out() << PlayerJson(*record, *slot) << '\n';
      return 0;
    });
  }
  return WithPlayerOnConsole(environment, pc::LockMode::kShared, *slot, ShowPlayerScreens);
}

int RunEdit(Arguments options, Environment& environment) {
  constexpr std::string_view kUsage = "edit N";
  if (options.size() != 1) return UsageError(environment, kUsage, "a slot number is needed");
  const auto slot = SlotArgument(options[0]);
  if (!slot) return UsageError(environment, kUsage, "'" + options[0] + "' is not a slot number");
  return WithPlayerOnConsole(environment, pc::LockMode::kExclusive, *slot, EditPlayer);
}

void ProgramHelp(std::ostream& out) {
  out << kProgramHelp;
  for (const Subcommand& subcommand : kSubcommands) out << "  zrvdata " << subcommand.usage << '\n';
  out << kStatusHelp;
}

}  // namespace

int RunZrvData(const std::vector<std::string>& arguments, Environment& environment) {
  const Arguments all(arguments);
  if (all.empty()) {
    environment.Err() << "zrvdata: no subcommand\n";
    ProgramHelp(environment.Err());
    return kUsageStatus;
  }
  if (all[0] == "--help" || all[0] == "-h") {
    ProgramHelp(environment.Out());
    return 0;
  }
  if (all[0] == "--version") {
    environment.Out() << "zrvdata (Zorvane maintenance kit) " << ZORVANE_VERSION << '\n';
    return 0;
  }
  const Subcommand* subcommand = FindSubcommand(all[0]);
  if (subcommand == nullptr) {
    environment.Err() << "zrvdata: unknown subcommand '" << all[0]
                      << "'\nTry 'zrvdata --help' for more.\n";
    return kUsageStatus;
  }
  const Arguments options = all.subspan(1);
  if (std::find(options.begin(), options.end(), "--help") != options.end()) {
    environment.Out() << "Usage: zrvdata " << subcommand->usage << "\n\n" << subcommand->help;
    return 0;
  }
  try {
    return subcommand->run(options, environment);
  } catch (const std::invalid_argument& error) {
    // The platform could not be built (a malformed ZORVANE_DRIVES, a working
    // directory on no mapped drive): nothing has been touched.
    environment.Err() << "zrvdata: " << error.what() << '\n';
    return pc::kUnexpectedEndStatus;
  }
}

}  // namespace zrvdata

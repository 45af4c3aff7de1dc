/*
 * Turns the words of a zrvdata command line into a request to run, a text to show or a usage
 * error. One static table describes the subcommands, and the CLI11 parser, the usage lines, the
 * help texts and the suggestions for mistyped words are all made from it. CommandLine registers
 * the table with CLI11 when it is constructed, and CLI11 fills the object's members during Parse.
 * Parse then makes the checks that were left to it and copies the result out. Unknown words are
 * let through by CLI11, so that they can be refused here in the program's own wording.
 */
#include "zrvdata/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <span>

namespace zrvdata {
namespace {

// A flag of a subcommand, set in the request when given.
struct Flag {
  std::string_view name;  // "--json"
  // A pointer to member lets the table name a field before there is a Request; CommandLine::Add
  // applies it to request_. Subcommands may share a target, as they do for --json.
  bool Request::*target;
  std::string_view help;
  // The flag named here has to stand earlier in the same list, because Add looks it up with at(),
  // which throws std::out_of_range for a flag it has not met. Naming one flag of a group is
  // enough, as the new one joins the whole group.
  std::string_view excludes = {};  // a flag of the same subcommand it cannot go with
};

// An option of a subcommand that takes a value ("--top N"), kept as typed
// for the subcommand to check.
struct ValueOption {
  std::string_view name;        // "--top"
  std::string_view value_name;  // "N"
  std::string Request::*target;
  std::string_view help;
};

// An operand: a word that is not an option.
struct Operand {
  std::string_view name;  // as the usage line shows it: "N", "DIR"
  bool required;
  // Used with " is needed" after it, so it must read as the start of a sentence: "the new value"
  // becomes "the new value is needed".
  std::string_view what;  // what it is, for the message when it is missing
};

// One row of the table. Rows are written as positional initialisers, so the order of these members
// is the format of the table. values stands last with an empty default, so that a row without such
// options can end at help.
struct Subcommand {
  Command command;
  // The words are separated by single spaces. NameOf and ParentOf split at the last space, so this
  // text alone says which subcommand lies under which.
  std::string_view path;  // "check", "config set"
  std::vector<Flag> flags;
  std::vector<Operand> operands;
  // Once the first operand is read, every word after it is an operand, so
  // a value such as "--help" or "-5" is taken as typed.
  bool literal_operands = false;
  std::string_view help;  // what it does, its files, its statuses
  std::vector<ValueOption> values = {};
};

// Taken by the program and by every subcommand.
constexpr std::string_view kFolderOption = "-C";
constexpr std::string_view kFolderValue = "DIR";
constexpr std::string_view kFolderHelp =
    "run as if zrvdata had been started in DIR: ZORVANE.CFG,\n"
    "the game's folders and the default backup folder are\n"
    "found from there";
// Written the way CLI11 reads a list of names, with a comma and no space; CommonOptions has the
// form shown to the user.
constexpr std::string_view kHelpOption = "-h,--help";
constexpr std::string_view kQuietHelp = "nothing on standard output when it succeeds";

// The table is built at the first call and then stays, so pointers to its rows, as FindPath and
// Chosen return them, remain valid. The order of rows matters: a parent must come before its
// children, because Add attaches a child to a parser that has to exist already, and Chosen lets
// the later row win. ProgramHelp lists the subcommands in this order too.
const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> table{
      {Command::kCheck, "check",
       {{"--json", &Request::json, "the findings as a JSON document"},
        {"--quiet", &Request::quiet, "nothing on standard output when nothing is found\n(findings are still shown)",
         "--json"}},
       {},
       false,
       "Reads every file of the game and changes nothing. Reports, one finding a\n"
       "line (file, slot, byte offset, field, what is wrong, what is expected):\n"
       "missing files, lengths that are not whole records or hold fewer slots\n"
       "than a new game, a non-zero slot 0, texts longer than their field, InUse\n"
       "values other than 0 and 18744, Booleans other than 0 and 1, message bases\n"
       "in use without their Area file and Area files of free bases, settings of\n"
       "ZORVANE.CFG and ZRVTERM.CFG the programs cannot work with, and names in\n"
       "one folder that differ only in letter case. Ends with a summary line.\n"
       "Status 0: nothing found; 1: findings.\n"},
      {Command::kConfig, "config",
       {{"--json", &Request::json, "as a JSON object"}},
       {},
       false,
       "Shows every field of ZORVANE.CFG by its layout name, with its value\n"
       "(arrays element by element: PositionTable[1] to PositionTable[14]).\n"},
      {Command::kConfigSet, "config set",
       {{"--quiet", &Request::quiet, "no line with the new value"}},
       {{"FIELD", true, "the field to set (see zrvdata config)"},
        {"VALUE", true, "the new value"}},
       true,
       "Changes one field of ZORVANE.CFG after checking the value: texts fit\n"
       "their field and code page 437; numbers follow the whole-number rule\n"
       "(digits, or $ and hexadecimal digits, with an optional sign) and their\n"
       "range (ComPort 1-4, TimeLogMax 25-400, CallsPerDay 0 or more); Booleans\n"
       "are true or false; GraphicsMode is A, Y or N; the seven folders end with\n"
       "\\ and exist. ZORVANE.CFG is written whole (a temporary, then a rename);\n"
       "a refused value changes nothing and says why (status 2).\n"
       "VALUE is taken as typed, even when it begins with - (options go before\n"
       "FIELD).\n"
       "  zrvdata config set SysOpPassword WIZARD\n"
       "  zrvdata config set ComPort 2\n"},
      {Command::kPlayers, "players",
       {{"--json", &Request::json, "a JSON array"},
        {"--csv", &Request::csv, "comma-separated values with a header", "--json"}},
       {},
       false,
       "Lists the slots of Users.Dat that hold a player: a PlayerName that is\n"
       "neither empty nor \"NOBODY\" (the name of a slot no one has taken). Columns:\n"
       "slot, name, real name, level, experience, hit points, cash, savings, last\n"
       "call (month/day, empty before the first call) and calls left. Names show\n"
       "as the screen draws them (code page 437 glyphs, a control byte as its\n"
       "picture) in every format.\n"},
      {Command::kPlayer, "player",
       {{"--json", &Request::json, "every named field of the record as a JSON object,\non standard output"}},
       {{"N", true, "the slot number N"}},
       false,
       "Shows the player in slot N of Users.Dat on the local console with the\n"
       "SysOp's player screens of a call: the stats screen first, then Alt-P\n"
       "(stats), Alt-V (personal stats) and Alt-M (equipment); Esc, Enter or Q\n"
       "ends. Nothing is written.\n"
       "A slot outside Users.Dat gives a message and status 2.\n"},
      {Command::kPlayerSet, "player set",
       {{"--quiet", &Request::quiet, "no line with the new value"}},
       {{"N", true, "the slot number N"},
        {"FIELD", true, "the field to set (see zrvdata player --json N)"},
        {"VALUE", true, "the new value"}},
       true,
       "Changes one field of the player in slot N of Users.Dat after the checks\n"
       "of config set: texts fit their field and code page 437; numbers follow\n"
       "the whole-number rule and fit their type; Booleans are true or false.\n"
       "Only slot N is written, in place, and only that field's bytes change;\n"
       "it says the new value and the old. A refused value, slot 0 or a slot\n"
       "outside Users.Dat changes nothing and says why (status 2).\n"
       "VALUE is taken as typed, even when it begins with - (options go before\n"
       "N).\n"
       "  zrvdata player set 3 PlayerName \"Dr. Zed\"\n"
       "  zrvdata player set 3 Level 12\n"},
      {Command::kPlayerDelete, "player delete",
       {{"--quiet", &Request::quiet, "no line saying what was reset"}},
       {{"N", true, "the slot number N"}},
       false,
       "Removes the player in slot N of Users.Dat: the slot gets the record a\n"
       "new game has there (the one reroll writes into every slot), and no other\n"
       "slot or file changes. Slot 0 or a slot outside Users.Dat changes nothing\n"
       "(status 2).\n"
       "  zrvdata player delete 7\n"},
      {Command::kEdit, "edit",
       {},
       {{"N", true, "the slot number N"}},
       false,
       "The online SysOp functions for the player in slot N, on the local\n"
       "console, with the same password, menu, prompts and effects as during a\n"
       "call (calls left today, Eternal Limbo, zap to the Complex). The record is\n"
       "written back to slot N of Users.Dat as the functions leave it, and only\n"
       "when a function changed it; no other slot or file is written.\n"
       "A slot outside Users.Dat gives a message and status 2.\n"},
      {Command::kLog, "log",
       {{"--json", &Request::json, "a JSON array"}},
       {},
       false,
       "Lists the entries of Time.Log that are in use, in slot order.\n"},
      {Command::kBackup, "backup",
       {{"--quiet", &Request::quiet, kQuietHelp}},
       {{"DIR", false, "the backup folder"}},
       false,
       "Copies every file of the game into DIR, a new folder (default:\n"
       "Backups/<date>-<time> in the game directory, with -2, -3, ... added when\n"
       "that name is taken): ZORVANE.CFG, ZRVTERM.CFG when present, and every\n"
       "file of the data, message, log, Text, Menus and Maps folders (their\n"
       "sub-folders too), with a manifest (manifest.json) of names, sizes and\n"
       "SHA-256 digests, the time it was made (UTC), the kit's version and the\n"
       "game folder. The game's files are only read. A game that lacks a file\n"
       "(the fixed data, message and log files, the Area file of every message\n"
       "base in use) or has one that cannot be read is refused (status 1, no\n"
       "folder made), each such file named on a line of standard error. An\n"
       "existing DIR is refused (status 2); a DIR that cannot be written gives the\n"
       "\"Runtime error\" report and no backup folder.\n"
       "With --keep N, the oldest of the SysOp's backups beside the new one are\n"
       "then removed so that N are left: only folders whose manifest verifies\n"
       "count and are removed (safety backups are pruned on their own), never\n"
       "the new one; each removal is said.\n",
       {{"--keep", "N", &Request::keep, "afterwards keep only the newest N backups (N 1 or more)"}}},
      {Command::kBackups, "backups",
       {{"--json", &Request::json, "as a JSON document"}},
       {{"DIR", false, "the folder of the backups"}},
       false,
       "Lists the backups in DIR (default: Backups in the game directory), oldest\n"
       "first: when each was made (UTC), its files and bytes, and whether it\n"
       "verifies (its manifest is whole and every file it names is there with\n"
       "its size and SHA-256 digest; a folder without a manifest does not).\n"
       "Safety backups say what they were made before. Nothing is written.\n"
       "Status 0: every backup verifies; 1: one or more does not.\n"},
      {Command::kRestore, "restore",
       {{"--into-this-game", &Request::into_this_game, "restore a backup of another game folder into this one"},
        {"--dry-run", &Request::dry_run, "say what would change, and change nothing"},
        {"--quiet", &Request::quiet, kQuietHelp}},
       {{"DIR", true, "the backup folder DIR"}},
       false,
       "Checks every file of the backup in DIR against its manifest and refuses\n"
       "(status 1, nothing changed, the reason on standard error) a damaged or\n"
       "incomplete backup, one that holds anything but regular files inside its\n"
       "folder (a symbolic link, a FIFO, a device, a socket), and a backup made\n"
       "from another game folder (or, when its manifest does not say, one whose\n"
       "ZORVANE.CFG names other folders than this game's).\n"
       "Every file is put back whole (written under a temporary name and renamed\n"
       "into place) into the folders of this game's ZORVANE.CFG, never into\n"
       "folders the backup names; the restored ZORVANE.CFG keeps this game's\n"
       "seven folder fields (TextPath to MenuPath), and says so when the backup's\n"
       "differed. It deletes the Area<n>.Mes files of this game's message folder\n"
       "that the backup does not have, and lists what it did.\n"
       "Before it changes anything it makes a safety backup of the game as it is\n"
       "into Backups (said on standard error; the newest 5 are kept;\n"
       "ZORVANE_SAFETY_BACKUP=0 makes none); when that cannot be made, nothing\n"
       "changes (status 1).\n"
       "With --dry-run it checks the backup whole and lists the files it would\n"
       "replace, create and erase in this game's folders, and changes nothing.\n"},
      {Command::kScores, "scores",
       {{"--ascii", &Request::ascii,
         "plain 7-bit text (the default): no escape, names'\nglyphs as their nearest ASCII characters"},
        {"--ansi", &Request::ansi, "an 80-column code page 437 ANSI screen in colour", "--ascii"},
        {"--json", &Request::json, "a JSON array, best first", "--ansi"},
        {"--html", &Request::html, "one self-contained web page of the ANSI screen", "--json"}},
       {},
       false,
       "The score bulletin: the players of Users.Dat (as zrvdata players lists\n"
       "them) ranked by Experience, best first; ties go to the higher Level, then\n"
       "to the lower slot. Each row: rank, name, level, experience (and the field\n"
       "of --by). Names show as the game's screen draws them (--ascii: each glyph\n"
       "as its nearest ASCII character). The ANSI screen and the web page hold at\n"
       "most 17 players (23 rows); the other formats any number. A BBS shows the\n"
       "ANSI bulletin to callers with ANSI, the ASCII one to the others. The game\n"
       "is only read.\n"
       "  zrvdata scores --ansi > /srv/bbs/text/top10.ans\n"
       "  zrvdata scores --by Cash --top 5 --json\n",
       {{"--by", "FIELD", &Request::by,
         "rank by this numeric field of the player record\n(see zrvdata player N --json); default Experience"},
        {"--top", "N", &Request::top, "the N best players (default 10)"}}},
  };
  return table;
}

constexpr std::string_view kProgramUsage = "zrvdata [-C DIR] SUBCOMMAND [OPTIONS] [OPERANDS]";

constexpr std::string_view kProgramIntro =
    "zrvdata - the SysOp's data tool for the game in the current directory.\n"
    "It reads ZORVANE.CFG there for the data, message and log folders.\n";

constexpr std::string_view kOrderHelp =
    "Options come before or after the operands, in any order; -- ends the\n"
    "options (zrvdata restore -- -odd-name).\n";

constexpr std::string_view kStatusHelp =
    "Exit status: 0 done; 1 check found something, backups listed one that\n"
    "does not verify, backup refused a game that lacks a file, restore refused\n"
    "a backup (damaged, not regular files, or another game's) or could not make\n"
    "its safety backup, or a refusal with nothing changed (a file to change is\n"
    "open in another program such as the game's emulator, another kit program\n"
    "holds the game, a name has several spellings); 2 a usage error (also a\n"
    "-C DIR that cannot be entered, a value config set refuses, a slot outside\n"
    "the file, an existing backup folder, a --by or --top that scores refuses);\n"
    "101 standard output or standard error could not be written (a full disk, a\n"
    "closed pipe), said on standard error when it can be; otherwise the DOS\n"
    "error number of the \"Runtime error\" report of a file that could not be\n"
    "read or written (3 path not found, 5 access denied, 100 read past the end,\n"
    "101 write error, 103 file not open: also no ZORVANE.CFG, \"Please load\n"
    "Config.Exe and configure this system.\").\n";

// "config set" gives "set"; a path without a space is its own name.
std::string_view NameOf(const Subcommand& subcommand) {
  const std::size_t space = subcommand.path.rfind(' ');
  return space == std::string_view::npos ? subcommand.path : subcommand.path.substr(space + 1);
}

// "config set" gives "config". A top-level path such as "check" gives an empty view, which Add
// takes to mean the program itself.
std::string_view ParentOf(const Subcommand& subcommand) {
  const std::size_t space = subcommand.path.rfind(' ');
  return space == std::string_view::npos ? std::string_view() : subcommand.path.substr(0, space);
}

// Only direct children count: the part of their path before the last space must equal this whole
// path.
bool HasChildren(const Subcommand& subcommand) {
  for (const Subcommand& child : Subcommands()) {
    if (ParentOf(child) == subcommand.path) return true;
  }
  return false;
}

// Matches the whole path exactly and gives nullptr when no row has it. Add uses the result for a
// parent without testing it, so every parent path needs a row of its own.
const Subcommand* FindPath(std::string_view path) {
  for (const Subcommand& subcommand : Subcommands()) {
    if (subcommand.path == path) return &subcommand;
  }
  return nullptr;
}

// "zrvdata players [--json|--csv]": flags that exclude each other share a
// bracket.
std::string Synopsis(const Subcommand& subcommand) {
  std::vector<std::string> groups;
  // Maps each flag to the index of its bracket, which keeps a chain together. In scores, --ansi
  // names --ascii, --json names --ansi and --html names --json, so all four land in
  // [--ascii|--ansi|--json|--html].
  std::map<std::string_view, std::size_t> group_of;
  for (const Flag& flag : subcommand.flags) {
    const auto partner = group_of.find(flag.excludes);
    if (!flag.excludes.empty() && partner != group_of.end()) {
      groups[partner->second] += "|" + std::string(flag.name);
      group_of[flag.name] = partner->second;
    } else {
      group_of[flag.name] = groups.size();
      groups.push_back(std::string(flag.name));
    }
  }
  // Flags come first, then options with a value, then operands: backup gives "zrvdata backup
  // [--quiet] [--keep N] [DIR]".
  std::string text = "zrvdata " + std::string(subcommand.path);
  for (const std::string& group : groups) text += " [" + group + "]";
  for (const ValueOption& value : subcommand.values) {
    text += " [" + std::string(value.name) + " " + std::string(value.value_name) + "]";
  }
  for (const Operand& operand : subcommand.operands) {
    text += operand.required ? " " + std::string(operand.name) : " [" + std::string(operand.name) + "]";
  }
  return text;
}

// Option lines: the name in a column, its help beside it.
std::string OptionLines(const std::vector<std::pair<std::string, std::string_view>>& options) {
  // The longest name sets the column for all. With "-C DIR" (6 characters) and "-h, --help" (10),
  // width is 10 and both help texts start after 14 characters: two spaces, the name, then 6 spaces
  // after the first and 2 after the second.
  std::size_t width = 0;
  for (const auto& [name, help] : options) width = std::max(width, name.size());
  std::string text;
  for (const auto& [name, help] : options) {
    std::string_view rest = help;
    std::string indent = "  " + name + std::string(width - name.size() + 2, ' ');
    // Puts out the help one line at a time. From the second line on, indent is width + 4 spaces,
    // which is the same column without the name. On the last piece end is npos, for which substr
    // takes all that is left, and the loop stops only after writing it, so an option with an empty
    // help text still gets its line.
    for (std::size_t end = rest.find('\n');; end = rest.find('\n')) {
      text += indent + std::string(rest.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
      indent.assign(width + 4, ' ');
    }
  }
  return text;
}

std::vector<std::pair<std::string, std::string_view>> CommonOptions() {
  return {{std::string(kFolderOption) + " " + std::string(kFolderValue), kFolderHelp},
          {"-h, --help", "this help"}};
}

// Usage line and help text come first, then the usage line of each direct child, so that "zrvdata
// player --help" also leads to player set and player delete. The subcommand's own options go
// before the common ones, all in one list so that they share a column.
std::string SubcommandHelp(const Subcommand& subcommand) {
  std::string text = "Usage: " + Synopsis(subcommand) + "\n\n" + std::string(subcommand.help);
  for (const Subcommand& child : Subcommands()) {
    if (ParentOf(child) == subcommand.path) {
      text += "\n" + Synopsis(child) + "\n  (zrvdata " + std::string(child.path) + " --help tells more)\n";
    }
  }
  std::vector<std::pair<std::string, std::string_view>> options;
  for (const Flag& flag : subcommand.flags) options.emplace_back(std::string(flag.name), flag.help);
  for (const ValueOption& value : subcommand.values) {
    options.emplace_back(std::string(value.name) + " " + std::string(value.value_name), value.help);
  }
  for (auto& common : CommonOptions()) options.push_back(std::move(common));
  return text + "\nOptions:\n" + OptionLines(options);
}

// A new row in the table appears here by itself. kStatusHelp is fixed text and has to be kept in
// step by hand when a subcommand gets a new status.
std::string ProgramHelp() {
  std::string text = std::string(kProgramIntro) +
                     "\n"
                     "Usage: " + std::string(kProgramUsage) + "\n"
                     "       zrvdata SUBCOMMAND --help\n"
                     "       zrvdata --help | --version\n"
                     "\n"
                     "Subcommands:\n";
  for (const Subcommand& subcommand : Subcommands()) text += "  " + Synopsis(subcommand) + "\n";
  auto options = CommonOptions();
  options.emplace_back("--version", "the kit's version");
  return text + "\nOptions (-C DIR and -h also after a subcommand):\n" + OptionLines(options) + "\n" +
         std::string(kOrderHelp) + "\n" + std::string(kStatusHelp);
}

// Edits that turn a into b: insertions, deletions, substitutions and
// swaps of two neighbours ("--hepl").
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits between the first i characters of a and the first j of b. The
  // first row and column are pure insertions or deletions, so an empty word is as far away as the
  // other one is long.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Takes the cheapest of deleting a character, inserting one, and keeping or substituting
      // one; only keeping an equal character is free.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap builds on the cell two rows and two columns back, hence the tests on i and j.
      // "--hepl" against "--help" costs 1 this way, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean --json?)" for a word close to one of the candidates: a
// slip of a key or two, or the beginning of the name ("--into").
std::string Suggestion(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string* best = nullptr;
  std::size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    // A beginning of at least three characters counts as distance 0, so "--into" finds
    // --into-this-game although ten characters are missing. The lower limit keeps a bare "--" from
    // matching every long option.
    const std::size_t distance = word.size() >= 3 && candidate.starts_with(word) ? 0 : EditDistance(word, candidate);
    // Strictly less, so among equally close candidates the earlier one is kept.
    if (best == nullptr || distance < best_distance) {
      best = &candidate;
      best_distance = distance;
    }
  }
  // Two limits apply. The edits may be one, or one for every six characters of the candidate if
  // that is more, so --into-this-game with its 16 characters allows two. Twice the edits must also
  // stay below the length of the typed word: "--jsn" is one edit from --json, and 2 is less than
  // 5, so it is suggested, while "-x" is one edit from -h, but 2 is not less than 2, so it is not.
  const bool close = best != nullptr && best_distance <= std::max<std::size_t>(1, best->size() / 6) &&
                     2 * best_distance < word.size();
  return close ? " (did you mean " + *best + "?)" : std::string();
}

// The parser built from the table; the variables CLI11 fills live here.
class CommandLine {
 public:
  // CLI11 is told to accept a command line without a subcommand and to keep words it does not
  // know, because Parse has its own messages for both. The help flag is set only to be recognised;
  // the text comes from SubcommandHelp or ProgramHelp.
  CommandLine() : app_("", "zrvdata") {
    app_.set_help_flag(std::string(kHelpOption));
    app_.add_flag("--version", version_);
    AddFolderOption(app_);
    app_.require_subcommand(0, 1);
    app_.allow_extras();
    for (const Subcommand& subcommand : Subcommands()) Add(subcommand);
  }

  // Meant for one call per object, as request_ and the other bound members are not reset here. The
  // parse comes first, then --version, then leftover words, missing operands and repeated options,
  // and only a command line that passes them all becomes a request.
  ParsedCommandLine Parse(const std::vector<std::string>& arguments, std::string_view version) {
    // CLI11 expects this vector back to front, since it takes words from its end.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
      // The handlers go from special to general. CallForHelp, RequiredError and ArgumentMismatch
      // all derive from ParseError, so a handler for that type placed first would catch them too.
      app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      const Subcommand* chosen = Chosen();
      return {ParsedCommandLine::Outcome::kShow, {}, chosen ? SubcommandHelp(*chosen) : ProgramHelp()};
    } catch (const CLI::RequiredError& error) {
      const Subcommand* chosen = Chosen();
      if (chosen != nullptr) {
        // Names the first operand in table order that was not given, so "zrvdata config set
        // ComPort" says "the new value is needed" rather than the wording of CLI11.
        for (std::size_t i = 0; i < chosen->operands.size(); ++i) {
          const Operand& operand = chosen->operands[i];
          if (operand.required && OperandOption(*chosen, i)->count() == 0) {
            return UsageError(chosen, std::string(operand.what) + " is needed");
          }
        }
      }
      return UsageError(chosen, error.what());
    } catch (const CLI::ArgumentMismatch& error) {
      // The one option with a value, given without it.
      if (std::string_view(error.what()).starts_with(std::string(kFolderOption) + ":")) {
        return UsageError(Chosen(), "-C needs a folder (-C DIR)");
      }
      if (const Subcommand* chosen = Chosen()) {
        // The option is recognised by the start of the CLI11 message, its name and a colon. A
        // message of another form falls through to the general error below.
        for (const ValueOption& value : chosen->values) {
          if (std::string_view(error.what()).starts_with(std::string(value.name) + ":")) {
            return UsageError(chosen, std::string(value.name) + " needs a value (" + std::string(value.name) + " " +
                                          std::string(value.value_name) + ")");
          }
        }
      }
      return UsageError(Chosen(), error.what());
    } catch (const CLI::ParseError& error) {
      return UsageError(Chosen(), error.what());
    }
    // Answered before the checks below, so --version needs no subcommand.
    if (version_) {
      return {ParsedCommandLine::Outcome::kShow, {},
              "zrvdata (Zorvane maintenance kit) " + std::string(version) + "\n"};
    }
    const Subcommand* chosen = Chosen();
    // What neither the program nor the subcommand took.
    for (const std::string& word : app_.remaining()) {
      // The -- that ends the options can itself be among the remaining words, and it is not an
      // argument.
      if (word == "--") continue;
      if (word.starts_with("-")) return UnknownOption(nullptr, word);
      // "chekc" is one swap away from check, so the message ends with "(did you mean check?)".
      return UsageError(nullptr, "unknown subcommand '" + word + "'" + Suggestion(word, TopNames()));
    }
    if (chosen == nullptr) return UsageError(nullptr, "a subcommand is needed");
    // CLI11 has already insisted on the operands that Add marked as required. This covers a
    // subcommand such as player, which has children and so could not have them marked.
    for (std::size_t i = 0; i < chosen->operands.size(); ++i) {
      if (chosen->operands[i].required && OperandOption(*chosen, i)->count() == 0) {
        return UsageError(chosen, std::string(chosen->operands[i].what) + " is needed");
      }
    }
    for (const std::string& word : apps_.at(chosen->command)->remaining()) {
      if (word == "--") continue;  // taken as the end of the options
      // A lone - is not taken for an option and gets the message about an unexpected argument.
      if (word.starts_with("-") && word.size() > 1) return UnknownOption(chosen, word);
      return UsageError(chosen, "unexpected argument '" + word + "'");
    }
    // Giving a flag twice sets the same bool twice, so only its count shows the repetition.
    for (const Flag& flag : chosen->flags) {
      if (apps_.at(chosen->command)->get_option(std::string(flag.name))->count() > 1) {
        return UsageError(chosen, std::string(flag.name) + " is given twice");
      }
    }
    for (const ValueOption& value : chosen->values) {
      if (apps_.at(chosen->command)->get_option(std::string(value.name))->count() > 1) {
        return UsageError(chosen, std::string(value.name) + " is given twice");
      }
    }
    // The copy starts with the flags and option values that CLI11 wrote through the member
    // pointers. Operands that were not given are left out, so the length of operands tells whether
    // an optional one such as the DIR of backup was there.
    Request request = request_;
    request.command = chosen->command;
    request.folder = folder_;
    for (std::size_t i = 0; i < chosen->operands.size(); ++i) {
      if (OperandOption(*chosen, i)->count() > 0) request.operands.push_back(OperandValue(*chosen, i));
    }
    // Only subcommands with literal_operands can fill this list, and they must have at least one
    // operand for front and back to be valid. "config set ComPort 2 --quiet" ends here: unexpected
    // argument '--quiet' after VALUE (options go before FIELD).
    if (!extra_operands_.empty()) {
      return UsageError(chosen, "unexpected argument '" + extra_operands_.front() + "' after " +
                                    std::string(chosen->operands.back().name) + " (options go before " +
                                    std::string(chosen->operands.front().name) + ")");
    }
    return {ParsedCommandLine::Outcome::kRun, std::move(request), {}};
  }

 private:
  // The program and its subcommands all write to the same folder_, so -C may stand before or after
  // the name of the subcommand.
  void AddFolderOption(CLI::App& app) {
    app.add_option(std::string(kFolderOption), folder_)->type_name(std::string(kFolderValue));
  }

  // Registers one row of the table with CLI11 and ties its flags, options and operands to members
  // of this object by reference. CLI11 writes through those references during the parse, so the
  // object must not be moved or copied once it is constructed.
  void Add(const Subcommand& subcommand) {
    CLI::App& parent = ParentOf(subcommand).empty() ? app_ : *apps_.at(FindPath(ParentOf(subcommand))->command);
    CLI::App* app = parent.add_subcommand(std::string(NameOf(subcommand)));
    apps_[subcommand.command] = app;
    app->set_help_flag(std::string(kHelpOption));
    app->require_subcommand(0, 1);
    app->allow_extras();
    AddFolderOption(*app);
    // Flags that exclude each other share a group (a bracket of the usage
    // line): each excludes every other of its group.
    std::map<std::string_view, std::shared_ptr<std::vector<CLI::Option*>>> group_of;
    for (const Flag& flag : subcommand.flags) {
      CLI::Option* option = app->add_flag(std::string(flag.name), request_.*(flag.target));
      // The flags of a group hold one vector through a shared_ptr, so a flag that names any
      // earlier member meets them all. In scores, --html names only --json, yet it is set against
      // --ascii, --ansi and --json.
      auto group = flag.excludes.empty() ? std::make_shared<std::vector<CLI::Option*>>() : group_of.at(flag.excludes);
      for (CLI::Option* other : *group) option->excludes(other);
      group->push_back(option);
      group_of[flag.name] = group;
    }
    for (const ValueOption& value : subcommand.values) {
      app->add_option(std::string(value.name), request_.*(value.target))->type_name(std::string(value.value_name));
    }
    // A deque, because CLI11 keeps references to these strings and emplace_back on a deque leaves
    // references to earlier elements valid, while a vector could move them as it grows. A value
    // has the same index as its operand in the table, which OperandValue relies on.
    std::deque<std::string>& values = operand_values_[subcommand.command];
    for (const Operand& operand : subcommand.operands) {
      values.emplace_back();
      CLI::Option* option = app->add_option(std::string(operand.name), values.back());
      // A subcommand with subcommands of its own ("player", "player set")
      // needs its operands only when none of them is given: checked after.
      if (operand.required && !HasChildren(subcommand)) option->required();
    }
    if (subcommand.literal_operands) {
      // Everything after the operands, kept to be refused by name.
      app->add_option("extra", extra_operands_);
      // From the first operand on, CLI11 takes the remaining words as positionals, which is what
      // lets "player set 3 Level -5" pass -5 as a value. The operands were registered before
      // extra, so they are filled first and extra gets only what is left over.
      app->positionals_at_end();
    }
  }

  // i is the operand's index in the table row. A count() of 0 on the result means that it was not
  // given, which an empty string in operand_values_ could not tell from an empty argument.
  CLI::Option* OperandOption(const Subcommand& subcommand, std::size_t i) const {
    return apps_.at(subcommand.command)->get_option(std::string(subcommand.operands[i].name));
  }
  const std::string& OperandValue(const Subcommand& subcommand, std::size_t i) const {
    return operand_values_.at(subcommand.command)[i];
  }

  // The deepest subcommand on the command line, or nullptr.
  const Subcommand* Chosen() const {
    const Subcommand* chosen = nullptr;
    // A parent counts as parsed together with its child, so "player set" matches two rows. The
    // last match wins, and that is the child, because the table lists it after its parent.
    for (const Subcommand& subcommand : Subcommands()) {
      if (apps_.at(subcommand.command)->parsed()) chosen = &subcommand;
    }
    return chosen;
  }

  // Only top-level names are offered, since this serves words that stood where a top-level
  // subcommand belongs.
  std::vector<std::string> TopNames() const {
    std::vector<std::string> names;
    for (const Subcommand& subcommand : Subcommands()) {
      if (ParentOf(subcommand).empty()) names.emplace_back(subcommand.path);
    }
    return names;
  }

  // subcommand is nullptr for a word met at program level. Only there is --version a candidate,
  // while a subcommand adds its own flags and options instead.
  ParsedCommandLine UnknownOption(const Subcommand* subcommand, const std::string& word) {
    std::vector<std::string> names{"--help", "-h", std::string(kFolderOption)};
    if (subcommand == nullptr) names.emplace_back("--version");
    if (subcommand != nullptr) {
      for (const Flag& flag : subcommand->flags) names.emplace_back(flag.name);
      for (const ValueOption& value : subcommand->values) names.emplace_back(value.name);
    }
    std::string_view name = word;
    // Only the part before the = is compared, as a value would add to the distance: "--jsn=1" is
    // looked up as --jsn. The message still shows the whole word.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) name = name.substr(0, equals);
    return UsageError(subcommand, "unknown option '" + word + "'" + Suggestion(name, names));
  }

  // Gives three lines: the reason, the usage line and where to find help. With nullptr they speak
  // for the program as a whole, as in "zrvdata: a subcommand is needed". The request in the result
  // is a default one and not meant to be run.
  static ParsedCommandLine UsageError(const Subcommand* subcommand, const std::string& message) {
    std::string text = subcommand ? "zrvdata " + std::string(subcommand->path) + ": " : "zrvdata: ";
    text += message + "\n";
    text += "Usage: " + (subcommand ? Synopsis(*subcommand) : std::string(kProgramUsage)) + "\n";
    text += "Try 'zrvdata " + (subcommand ? std::string(subcommand->path) + " " : std::string()) +
            "--help' for more.\n";
    return {ParsedCommandLine::Outcome::kUsageError, {}, text};
  }

  CLI::App app_;
  // Target of the flags and value options of all subcommands. It stays without command, folder and
  // operands, which Parse sets in its copy.
  Request request_;
  std::string folder_;
  bool version_ = false;
  // The parsers belong to app_ and its subcommands; this map only finds them. Its key is the
  // Command, so each Command may stand in one row of the table only.
  std::map<Command, CLI::App*> apps_;
  std::map<Command, std::deque<std::string>> operand_values_;
  std::vector<std::string> extra_operands_;
};

}  // namespace

// Builds a new parser for every call, so nothing from an earlier command line is carried over.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view version) {
  CommandLine command_line;
  return command_line.Parse(arguments, version);
}

}  // namespace zrvdata

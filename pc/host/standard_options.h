// What every program's command line answers before the program runs:
// --help (or -h) and --version, and an option the program does not take.
// They are looked for before the console or the DOS layer is built, so
// answering them shows no prompt, reads no key and touches no file, whatever
// the folder or ZORVANE_DRIVES hold.
//
//   int main(int argc, char** argv) {
//     if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
//     ...
//   }
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A program's --help, as data. The usage line starts with the name the
// program was called by (the build tree's "setup" or the installed
// "zrvsetup"); the rest is the program's own text.
struct ProgramHelp {
  std::string_view name;         // when the program was called with no name
  std::string_view synopsis;     // what follows the name: "[drive]"
  std::string_view description;  // what it does and its arguments; "{name}"
                                 // stands for the name it was called by
  std::string_view files;        // the files it reads and writes
  std::string_view statuses;     // its exit statuses, one per line
  bool uses_drives = true;       // opens its files through ZORVANE_DRIVES
  // The program reads options of its own (ansiview's --dump). Without them,
  // an argument that looks like an option (it begins with "--", or with "-"
  // and a letter) other than --help, -h and --version is a usage error.
  bool own_options = false;
};

// The status of a usage error: nothing was read or written.
inline constexpr int kUsageErrorStatus = 2;

// The kit's version, from the build.
std::string_view KitVersion();

// The name the program was called by: the last component of argv[0], or
// help.name when there is none.
std::string_view CalledName(const ProgramHelp& help, std::span<const char* const> argv);
std::string_view CalledName(const ProgramHelp& help, int argc, const char* const* argv);

// What the program writes instead of running, and its exit status.
struct StandardAnswer {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Looks at the arguments (argv[1] on, up to a "--") in order: the first that
// is --help or -h, or --version, is answered (status 0); the first option the
// program does not take is a usage error (status 2, the message and a hint to
// --help for standard error). nullopt otherwise: the program runs with its
// arguments as they stand.
std::optional<StandardAnswer> AnswerStandardOptions(const ProgramHelp& help, std::span<const char* const> argv);
// The same, written on standard output and error. An answer that cannot be
// written is reported on standard error (when that works) and gives
// kOutputFailedStatus.
std::optional<int> AnswerStandardOptions(const ProgramHelp& help, int argc, const char* const* argv);

// The arguments after the program's name, without the "--" that ends the
// options.
std::vector<std::string> Operands(int argc, const char* const* argv);

// The help text itself, under the name given.
std::string HelpText(const ProgramHelp& help, std::string_view name);

}  // namespace pc

// The two options every program answers before it does anything else:
// --help and --version. They are looked for before the console or the DOS
// layer is built, so answering them shows no prompt, reads no key and
// touches no file, whatever the folder or ZORVANE_DRIVES hold.
//
//   int main(int argc, char** argv) {
//     if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
//     ...
//   }
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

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
};

// The kit's version, from the build.
std::string_view KitVersion();

// When the arguments (argv[1] on, up to a "--") hold --help or --version,
// writes the answer to the first of them on out and gives the exit status:
// 0, or 1 when out cannot take it. nullopt otherwise: the program runs with
// its arguments as they stand.
std::optional<int> AnswerStandardOptions(const ProgramHelp& help, std::span<const char* const> argv,
                                         std::ostream& out);
// The same on standard output.
std::optional<int> AnswerStandardOptions(const ProgramHelp& help, int argc, const char* const* argv);

// The help text itself, under the name given.
std::string HelpText(const ProgramHelp& help, std::string_view name);

}  // namespace pc

#include "pc/host/standard_options.h"

#include <iostream>
#include <string>

namespace pc {

namespace {

constexpr std::string_view kDrivesText =
    "  ZORVANE_DRIVES  the DOS drives, as DRIVE=FOLDER pairs joined by \";\" (for\n"
    "                  example C=/srv/dos/c;D=/mnt/d). Unset (cron), the map in\n"
    "                  .zorvane-drives in the working directory, which setup writes\n"
    "                  when the setting is set; with neither, the only drive is C:,\n"
    "                  rooted at the host's \"/\". The current drive is the one whose\n"
    "                  folder holds the working directory; the program refuses to\n"
    "                  start (status 255) when the setting or the file is malformed\n"
    "                  or no drive holds the working directory.\n";

constexpr std::string_view kNoDrivesText =
    "  ZORVANE_DRIVES  not read: file names are host paths.\n";

constexpr std::string_view kOptionsText =
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// The last component of the name the program was called by.
std::string_view CalledName(const ProgramHelp& help, std::span<const char* const> argv) {
  if (argv.empty() || argv[0] == nullptr || *argv[0] == '\0') return help.name;
  std::string_view called = argv[0];
  const auto slash = called.rfind('/');
  if (slash != std::string_view::npos) called.remove_prefix(slash + 1);
  return called.empty() ? help.name : called;
}

// The text with every "{name}" replaced by the program's name, so that an
// example shows the command the user typed.
std::string ProgramNamed(std::string_view text, std::string_view name) {
  constexpr std::string_view kPlaceholder = "{name}";
  std::string named;
  for (std::size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder)) {
    named += text.substr(0, at);
    named += name;
    text.remove_prefix(at + kPlaceholder.size());
  }
  named += text;
  return named;
}

}  // namespace

std::string_view KitVersion() { return ZORVANE_VERSION; }

std::string HelpText(const ProgramHelp& help, std::string_view name) {
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap for a
  // literal put in front of a temporary ("Usage: " + std::string(name)).
  std::string text = "Usage: ";
  text += name;
  if (!help.synopsis.empty()) {
    text += ' ';
    text += help.synopsis;
  }
  text += '\n';
  text += ProgramNamed(help.description, name);
  text += "\nFiles:\n";
  text += help.files;
  text += "\nExit status:\n";
  text += help.statuses;
  text += "\nEnvironment:\n";
  text += help.uses_drives ? kDrivesText : kNoDrivesText;
  text += "\nOptions:\n";
  text += kOptionsText;
  return text;
}

std::optional<int> AnswerStandardOptions(const ProgramHelp& help, std::span<const char* const> argv,
                                         std::ostream& out) {
  for (std::size_t i = 1; i < argv.size() && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help") {
      out << HelpText(help, CalledName(help, argv));
    } else if (argument == "--version") {
      out << CalledName(help, argv) << " (Zorvane maintenance kit) " << KitVersion() << "\n";
    } else {
      continue;
    }
    out.flush();
    return out ? 0 : 1;
  }
  return std::nullopt;
}

std::optional<int> AnswerStandardOptions(const ProgramHelp& help, int argc, const char* const* argv) {
  const std::span<const char* const> arguments(argv, argc < 0 ? 0 : static_cast<std::size_t>(argc));
  const auto status = AnswerStandardOptions(help, arguments, std::cout);
  if (status == 1) std::cerr << CalledName(help, arguments) << ": cannot write to standard output\n";
  return status;
}

}  // namespace pc

/*
 * Builds a program's help text and answers the options that end a run before it starts. The argc
 * overload of AnswerStandardOptions wraps the arguments in a span, asks the span overload for an
 * answer, and writes that answer's two texts to the descriptors. The span overload writes nothing
 * itself: it returns texts and a status, or nullopt when the program should go on. Operands can
 * then list the arguments without the end-of-options mark. CalledName gives the name that the
 * help, version and error texts share.
 */
#include "pc/host/standard_options.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pc/dos/host_write.h"
#include "pc/host/program.h"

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
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

constexpr std::string_view kOtherOptionsText =
    "Any other option (an argument that begins with \"--\", or with \"-\" and a\n"
    "letter) is a usage error, status 2, with nothing read or written; \"--\" ends\n"
    "the options.\n";

// An argument a user meant as an option: "--" and more, or "-" and a letter.
// "-3" is a number and "-" alone a name.
bool LooksLikeOption(std::string_view argument) {
  // The length test comes first because argument[1] is read below; it also makes "-" alone a name.
  if (argument.size() < 2 || argument[0] != '-') return false;
  const char second = argument[1];
  return second == '-' || (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z');
}

// The text with every "{name}" replaced by the program's name, so that an
// example shows the command the user typed.
std::string ProgramNamed(std::string_view text, std::string_view name) {
  // The text is consumed from the front, so the name put in is never searched again, even if it
  // held "{name}" itself. For "Run {name} C:" and "setup", the loop appends "Run " and "setup",
  // leaves " C:" in text, and the line after the loop adds that.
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
  // Left out for a program with options of its own, since the usage-error rule it states is not
  // applied to that program.
  if (!help.own_options) text += kOtherOptionsText;
  return text;
}

// The view returned points into argv[0] or help.name, so those must outlive it. "/usr/bin/setup"
// gives "setup"; a path that ends in "/" leaves nothing after the slash and falls back to
// help.name.
std::string_view CalledName(const ProgramHelp& help, std::span<const char* const> argv) {
  if (argv.empty() || argv[0] == nullptr || *argv[0] == '\0') return help.name;
  std::string_view called = argv[0];
  const auto slash = called.rfind('/');
  if (slash != std::string_view::npos) called.remove_prefix(slash + 1);
  return called.empty() ? help.name : called;
}

std::string_view CalledName(const ProgramHelp& help, int argc, const char* const* argv) {
  // A negative argc becomes 0 before the cast, which would otherwise make it a huge span length.
  return CalledName(help, std::span<const char* const>(argv, argc < 0 ? 0 : static_cast<std::size_t>(argc)));
}

// The first argument that matches decides: "-x --help" is a usage error for a program without own
// options, while "--help -x" shows the help.
std::optional<StandardAnswer> AnswerStandardOptions(const ProgramHelp& help, std::span<const char* const> argv) {
  const std::string_view name = CalledName(help, argv);
  for (std::size_t i = 1; i < argv.size() && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return StandardAnswer{0, HelpText(help, name), {}};
    if (argument == "--version") {
      std::string version(name);
      version += " (Zorvane maintenance kit) ";
      version += KitVersion();
      version += '\n';
      return StandardAnswer{0, version, {}};
    }
    // Tested after --help and --version, so a program with own options still answers those two and
    // leaves the rest to its own parsing.
    if (help.own_options || !LooksLikeOption(argument)) continue;
    std::string err(name);
    err += ": unknown option ";
    err += argument;
    err += "\nUsage: ";
    err += name;
    if (!help.synopsis.empty()) {
      err += ' ';
      err += help.synopsis;
    }
    err += "\nTry '";
    err += name;
    err += " --help' for more information.\n";
    return StandardAnswer{kUsageErrorStatus, {}, err};
  }
  return std::nullopt;
}

std::optional<int> AnswerStandardOptions(const ProgramHelp& help, int argc, const char* const* argv) {
  const std::span<const char* const> arguments(argv, argc < 0 ? 0 : static_cast<std::size_t>(argc));
  const auto answer = AnswerStandardOptions(help, arguments);
  if (!answer) return std::nullopt;
  // Gives 0 on success or an error number, which strerror turns into text below.
  const auto write = [](int fd, std::string_view text) {
    return WriteAllToHost(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  int status = answer->status;
  if (const int error = write(STDOUT_FILENO, answer->out); error != 0) {
    std::string report(CalledName(help, arguments));
    report += ": cannot write to standard output: ";
    report += std::strerror(error);
    report += '\n';
    static_cast<void>(write(STDERR_FILENO, report));
    status = kOutputFailedStatus;
  }
  // Only a status of 0 is replaced: a usage error whose message cannot be written still ends with
  // 2.
  if (write(STDERR_FILENO, answer->err) != 0 && status == 0) status = kOutputFailedStatus;
  return status;
}

// Only the first "--" is dropped, and nothing else is filtered: "a -- -- -b" gives "a", "--" and
// "-b". Options of the program's own that come before the mark therefore stay in the list.
std::vector<std::string> Operands(int argc, const char* const* argv) {
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (!options_ended && std::string_view(argv[i]) == "--") {
      options_ended = true;
      continue;
    }
    operands.emplace_back(argv[i]);
  }
  return operands;
}

}  // namespace pc

// ansiview [--dump | --html] [--all] [FILE...]: shows ANSI/AVATAR art through the
// local interpreter on the local console (standard input when no file is
// named); the picture stays on the terminal when the program ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "ansiview/ansiview.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/host/program.h"
#include "pc/host/standard_options.h"
#include "pc/host/standard_descriptors.h"

namespace {

constexpr pc::ProgramHelp kHelp{
    .name = "ansiview",
    .synopsis = "[--dump | --html] [--all] [FILE...]",
    .description =
        "Shows ANSI/AVATAR screens (the game's text and menu screens, or any BBS art)\n"
        "through the door's own interpreter, as a caller's screen is mirrored on the\n"
        "SysOp's console. With no FILE, or FILE -, it reads standard input; several\n"
        "FILEs are drawn one after the other. Options end at \"--\".\n"
        "\n"
        "  --dump  print the final 80x25 screen for scripts: 25 rows of glyphs (UTF-8),\n"
        "          25 rows of attributes in hex, then \"cursor C R attr HH\"\n"
        "  --html  print the final 80x25 screen as one self-contained web page (UTF-8):\n"
        "          the dump's glyph rows in a <pre>, coloured as its attributes say\n"
        "  --all   draw the whole file (default: stop at the 1Ah before a SAUCE record)\n"
        "\n"
        "All input together may hold at most 64 MiB.\n",
    .files = "  reads the FILEs (host paths) or standard input; writes no file\n",
    .statuses =
        "  0    shown\n"
        "  1    a FILE could not be read (a folder, a device, too large)\n"
        "  2    an unknown option, or --dump with --html\n"
        "  101  standard output or error could not be written (a full disk, a closed\n"
        "       pipe); the reason is on standard error\n",
    .uses_drives = false,
    .own_options = true,
};

// All input together; art is a few kilobytes, so more is a mistake (a device,
// a wrong file) and is refused before it is read whole.
constexpr std::size_t kInputLimit = std::size_t{64} << 20;
constexpr const char* kTooLarge = "more than 64 MiB of input";

// Closes the descriptor it owns.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

 private:
  int fd_;
};

// Appends the bytes of fd to bytes (empty at the start) while they stay
// within limit; the reason of a failure, or an empty text.
std::string ReadAll(int fd, std::size_t limit, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (static_cast<std::size_t>(got) > limit - bytes.size()) return kTooLarge;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads one input ("-" is standard input) into bytes (empty at the start),
// at most limit bytes; the reason it cannot be read, or an empty text. A named
// input must be a file or a pipe: a directory or a device is refused before
// a byte is read.
std::string ReadInput(const std::string& name, std::size_t limit, std::string& bytes) {
  if (name == "-") return ReadAll(STDIN_FILENO, limit, bytes);
  // Not blocking on the open of a pipe with no writer yet.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const OwnedFd owned(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) return "not a regular file";
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > limit) {
    return kTooLarge;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::strerror(errno);
  return ReadAll(fd, limit, bytes);
}

// Writes text to standard output; the reason of a failure, or an empty text.
std::string WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardDescriptors();
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  std::string error;
  const std::string name(pc::CalledName(kHelp, argc, argv));
  const auto options = ansiview::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << name << ": " << error << "\nusage: " << name << " " << kHelp.synopsis << "\nTry '" << name
              << " --help' for more information.\n";
    return pc::kUsageErrorStatus;
  }
  std::vector<std::string> files = options->files;
  if (files.empty()) files.push_back("-");

  // Every input is read before any is drawn, so a refusal costs no drawing.
  std::vector<std::string> inputs(files.size());
  std::size_t read_so_far = 0;  // for the limit on all input together
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string reason = ReadInput(files[i], kInputLimit - read_so_far, inputs[i]);
    if (!reason.empty()) {
      std::cerr << name << ": cannot read " << files[i] << ": " << reason << "\n";
      return 1;
    }
    read_so_far += inputs[i].size();
  }
  std::string stream;
  for (const std::string& bytes : inputs) stream += ansiview::ArtBody(bytes, options->stop_at_sub);
  if (options->dump || options->html) {
    std::string title;
    for (const std::string& file : files) title += (title.empty() ? "" : " ") + (file == "-" ? "standard input" : file);
    const std::string reason =
        WriteOut(options->dump ? ansiview::RenderDump(stream) : ansiview::RenderHtml(stream, title));
    if (!reason.empty()) {
      std::cerr << name << ": cannot write the screen dump: " << reason << "\n";
      return pc::kOutputFailedStatus;
    }
    return 0;
  }
  pc::SystemClock clock;
  const auto console = pc::Console::ForHost(clock);
  return pc::RunProgram(
      *console,
      [&] {
        ansiview::ShowOn(*console, stream);
        return 0;
      },
      name);
}

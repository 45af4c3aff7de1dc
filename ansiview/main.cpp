// ansiview [--dump] [--all] [FILE...]: shows ANSI/AVATAR art through the
// local interpreter on the local console (standard input when no file is
// named); the picture stays on the terminal when the program ends.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ansiview/ansiview.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/host/program.h"
#include "pc/host/standard_options.h"

namespace {

constexpr pc::ProgramHelp kHelp{
    .name = "ansiview",
    .synopsis = "[--dump] [--all] [FILE...]",
    .description =
        "Shows ANSI/AVATAR screens (the game's text and menu screens, or any BBS art)\n"
        "through the door's own interpreter, as a caller's screen is mirrored on the\n"
        "SysOp's console. With no FILE, or FILE -, it reads standard input; several\n"
        "FILEs are drawn one after the other. Options end at \"--\".\n"
        "\n"
        "  --dump  print the final 80x25 screen for scripts: 25 rows of glyphs (UTF-8),\n"
        "          25 rows of attributes in hex, then \"cursor C R attr HH\"\n"
        "  --all   draw the whole file (default: stop at the 1Ah before a SAUCE record)\n",
    .files = "  reads the FILEs (host paths) or standard input; writes no file\n",
    .statuses =
        "  0    shown\n"
        "  1    a FILE could not be read\n"
        "  2    an unknown option\n",
    .uses_drives = false,
};

constexpr const char* kUsage =
    "usage: ansiview [--dump] [--all] [FILE...]\n"
    "Try 'ansiview --help' for more information.\n";

bool ReadInput(const std::string& name, std::string& bytes) {
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  std::string error;
  const auto options = ansiview::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "ansiview: " << error << "\n" << kUsage;
    return 2;
  }
  std::vector<std::string> files = options->files;
  if (files.empty()) files.push_back("-");

  std::string stream;
  for (const std::string& name : files) {
    std::string bytes;
    if (!ReadInput(name, bytes)) {
      std::cerr << "ansiview: cannot read " << name << "\n";
      return 1;
    }
    stream += ansiview::ArtBody(bytes, options->stop_at_sub);
  }
  if (options->dump) {
    std::cout << ansiview::RenderDump(stream);
    return 0;
  }
  pc::SystemClock clock;
  const auto console = pc::Console::ForHost(clock);
  return pc::RunProgram(*console, [&] {
    ansiview::ShowOn(*console, stream);
    return 0;
  });
}

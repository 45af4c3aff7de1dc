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

namespace {

constexpr const char* kUsage =
    "usage: ansiview [--dump] [--all] [FILE...]\n"
    "  --dump  print the final 80x25 screen: 25 rows of glyphs, 25 rows of hex attributes,\n"
    "          then \"cursor C R attr HH\"\n"
    "  --all   draw the whole file (default: stop at the 1Ah before a SAUCE record)\n";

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

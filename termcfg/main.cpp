// termcfg: edits ZRVTERM.CFG, the settings of the game's ANSI/AVATAR terminal.
#include <exception>
#include <iostream>

#include "pc/host.h"
#include "pc/program.h"
#include "termcfg/termcfg_program.h"

int main() {
  try {
    pc::HostPlatform host;
    return pc::RunProgram(*host.console, [&] { return termcfg::RunTermcfg(host.dos, *host.console); });
  } catch (const std::exception& error) {
    // The platform itself could not be built (a malformed ZORVANE_DRIVES, a
    // working directory on no mapped drive): nothing has been touched.
    std::cerr << "termcfg: " << error.what() << "\n";
    return pc::kUnexpectedEndStatus;
  }
}

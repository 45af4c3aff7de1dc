// reroll: starts the game in the current directory over, keeping ZORVANE.CFG.
#include <exception>
#include <iostream>

#include "pc/host.h"
#include "pc/program.h"
#include "reroll/reroll_program.h"

int main() {
  try {
    pc::HostPlatform host;
    return pc::RunProgram(*host.console,
                          [&] { return reroll::RunReroll(host.dos, *host.console, host.clock); });
  } catch (const std::exception& error) {
    // The platform itself could not be built (a malformed ZORVANE_DRIVES, a
    // working directory on no mapped drive): nothing has been touched.
    std::cerr << "reroll: " << error.what() << "\n";
    return pc::kUnexpectedEndStatus;
  }
}

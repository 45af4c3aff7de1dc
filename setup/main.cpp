// setup [drive]: makes the current directory a brand-new, unconfigured game.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/program.h"
#include "setup/setup_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    pc::HostPlatform host;
    return pc::RunProgram(*host.console,
                          [&] { return setup::RunSetup(host.dos, *host.console, arguments); });
  } catch (const std::exception& error) {
    // The platform itself could not be built (a malformed ZORVANE_DRIVES, a
    // working directory on no mapped drive): nothing has been touched.
    std::cerr << "setup: " << error.what() << "\n";
    return pc::kUnexpectedEndStatus;
  }
}

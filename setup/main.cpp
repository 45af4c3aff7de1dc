// setup [drive]: makes the current directory a brand-new, unconfigured game.
#include <string>
#include <vector>

#include "pc/host/host.h"
#include "setup/setup_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return pc::RunOnHost("setup", [&](pc::HostPlatform& host) {
    return setup::RunSetup(host.dos, *host.console, arguments);
  });
}

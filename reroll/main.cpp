// reroll: starts the game in the current directory over, keeping ZORVANE.CFG.
#include "pc/host/host.h"
#include "reroll/reroll_program.h"

int main() {
  return pc::RunOnHost("reroll", [](pc::HostPlatform& host) {
    return reroll::RunReroll(host.dos, *host.console, host.clock);
  });
}

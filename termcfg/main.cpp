// termcfg: edits ZRVTERM.CFG, the settings of the game's ANSI/AVATAR terminal.
#include "pc/host/host.h"
#include "termcfg/termcfg_program.h"

int main() {
  return pc::RunOnHost("termcfg", [](pc::HostPlatform& host) {
    return termcfg::RunTermcfg(host.dos, *host.console);
  });
}

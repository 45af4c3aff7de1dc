// What a program's main builds on a Linux host: the clock, the local console
// on stdin/stdout, and DOS's file services over the host's drive table.
//
//   int main() {
//     pc::HostPlatform host;
//     return pc::RunProgram(*host.console, [&] { return Run(host); });
//   }
#pragma once

#include <memory>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"

namespace pc {

struct HostPlatform {
  SystemClock clock;
  std::unique_ptr<Console> console = Console::ForHost(clock);
  Dos dos = Dos::FromHost();
};

}  // namespace pc

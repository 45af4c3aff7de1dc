// What a program's main builds on a Linux host: the clock, the local console
// on stdin/stdout, and DOS's file services over the host's drive table.
//
//   int main() {
//     return pc::RunOnHost("setup", [](pc::HostPlatform& host) { return Run(host); });
//   }
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace pc {

struct HostPlatform {
  SystemClock clock;
  std::unique_ptr<Console> console = Console::ForHost(clock);
  Dos dos = Dos::FromHost();
};

// Builds the host platform and runs body on it through RunProgram, under
// program_name (the name it was called by: its messages begin with it). A
// platform that cannot be built (a malformed ZORVANE_DRIVES, a working
// directory on no mapped drive) is reported on standard error under the
// program's name, with kUnexpectedEndStatus: nothing has been touched.
int RunOnHost(std::string_view program_name, const std::function<int(HostPlatform&)>& body);

}  // namespace pc

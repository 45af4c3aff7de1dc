// ZrvScan: finds the game's missing data and message files and creates them.
#include <exception>
#include <iostream>

#include "door/door.h"
#include "pc/host.h"
#include "pc/program.h"
#include "pc/serial_machine.h"
#include "scan/scan_program.h"

int main() {
  try {
    pc::HostPlatform host;
    // The PC's serial side: no wire is attached, the COM port is taken over
    // and given back as on a PC whose BBS has no caller.
    pc::SerialMachine serial;
    const door::DoorPlatform platform{*host.console, host.clock, host.dos, serial};
    return pc::RunProgram(*host.console, [&] { return scan::RunZrvScan(platform); });
  } catch (const std::exception& error) {
    // The platform itself could not be built (a malformed ZORVANE_DRIVES, a
    // working directory on no mapped drive): nothing has been touched.
    std::cerr << "ZrvScan: " << error.what() << "\n";
    return pc::kUnexpectedEndStatus;
  }
}

// ZrvScan: finds the game's missing data and message files and creates them.
#include "door/door.h"
#include "pc/host/host.h"
#include "pc/host/standard_descriptors.h"
#include "pc/machine/serial_machine.h"
#include "scan/scan_program.h"

int main() {
  pc::OpenClosedStandardDescriptors();  // before the serial machine's events
  // The PC's serial side: no wire is attached, the COM port is taken over
  // and given back as on a PC whose BBS has no caller.
  pc::SerialMachine serial;
  return pc::RunOnHost("ZrvScan", [&](pc::HostPlatform& host) {
    const door::DoorPlatform platform{*host.console, host.clock, host.dos, serial};
    return scan::RunZrvScan(platform);
  });
}

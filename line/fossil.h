// The FOSSIL serial driver calls (INT 14h, revision 5 of the FOSSIL
// standard): one operation per driver function, each loading the function's
// registers, raising INT 14h and turning the answer into a byte, a flag or
// nothing.
//
// Port numbers handed to the operations are 1-based (1 = COM1); the driver
// gets them 0-based in DX. The operations on "the current port" use the port
// the last FossilInit activated.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "pc/base/clock.h"
#include "pc/machine/interrupts.h"

namespace pc {
class SerialMachine;
}

namespace line {

// How INT 14h is raised: the machine's vector in a program, a recorder in a
// test.
using Int14Entry = std::function<void(pc::Registers&)>;

// INT 14h of a machine (whatever its vector 14h leads to).
Int14Entry MachineInt14(pc::SerialMachine& machine);

struct CursorPosition {
  int column = 1;  // 1-based
  int row = 1;
};

class Fossil {
 public:
  static constexpr std::uint8_t kNoPort = 255;
  static constexpr int kHangupDtrLowMs = 700;

  // memory: where block buffers are mapped for ES:DI; without it the block
  // operations transfer nothing and raise no interrupt.
  Fossil(Int14Entry int14, pc::Clock& clock, pc::FarMemory* memory = nullptr);
  // Raises the machine's INT 14h and maps block buffers in its memory.
  Fossil(pc::SerialMachine& machine, pc::Clock& clock);

  // 0-based number of the activated port; 0 at start, 255 after a failed
  // FossilInit and after FossilDeinit.
  std::uint8_t FossilPort() const { return fossil_port_; }

  // Used by the door's serial line.
  bool FossilInit(int port);
  void FossilDeinit(int port);
  void FossilSend(std::uint8_t ch);
  void FossilSendString(std::string_view text);
  std::uint8_t FossilReceive();
  bool FossilDataReady();
  bool FossilCarrier();
  void FossilSetDtr(int port, std::uint8_t raise);
  // Lowers DTR for 700 ms when a carrier is present; if the carrier survives,
  // sends the modem escape "+++" (nothing after it).
  void FossilHangup();

  // The rest of the driver's functions.
  void FossilResetDtrOnTimeout();                    // 03h, then 06h twice
  void FossilFlushOutput(int port);                  // 08h
  void FossilPurgeOutput(int port);                  // 09h
  void FossilPurgeInput(int port);                   // 0Ah
  bool FossilSendNoWait(std::uint8_t ch);            // 0Bh
  std::uint16_t FossilPeek();                        // 0Ch, FFFFh when none
  std::uint16_t FossilKeyNoWait();                   // 0Dh, FFFFh when none
  std::uint16_t FossilKeyWait();                     // 0Eh
  void FossilFlowControl(std::uint8_t mask);         // 0Fh
  std::uint16_t FossilBreakCheck(int port, std::uint8_t flags);  // 10h
  void FossilTransmitterOff(int port);               // 10h, AL = 2
  void FossilSetCursor(int column, int row);         // 11h
  CursorPosition FossilGetCursor();                  // 12h
  int FossilCursorColumn();                          // 12h
  int FossilCursorRow();                             // 12h
  void FossilWriteAnsi(std::uint8_t ch);             // 13h
  void FossilWatchdog(bool on);                      // 14h
  void FossilWriteBios(std::uint8_t ch);             // 15h
  bool FossilTimerChain(bool add, pc::FarAddress routine);  // 16h, true when done
  void FossilReboot(bool warm);                      // 17h
  std::uint16_t FossilReadBlock(std::span<std::uint8_t> buffer);         // 18h
  std::uint16_t FossilWriteBlock(std::span<const std::uint8_t> buffer);  // 19h

 private:
  pc::Registers Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t dx = 0);
  std::uint16_t CurrentPort() const { return fossil_port_; }
  static std::uint16_t DriverPort(int port) { return static_cast<std::uint16_t>(port - 1); }
  std::uint16_t Block(std::uint8_t function, std::span<std::uint8_t> buffer);

  Int14Entry int14_;
  pc::Clock& clock_;
  pc::FarMemory* memory_ = nullptr;
  std::uint8_t fossil_port_ = 0;
};

}  // namespace line

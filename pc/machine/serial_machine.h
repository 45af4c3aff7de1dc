// The serial side of the PC, wired together: the I/O bus, the 8259, the four
// COM port UARTs with the port that connects each to a host wire, the vector
// table with interrupt delivery, and optionally a FOSSIL driver on INT 14h.
// Where each sits is the PC port map (port_map.h).
//
// The chips are plain state under the machine's one lock, which the bus
// holds (IoBus::Lock): a program's IN and OUT, the ports' host threads and
// the interrupt delivery all take it, and a chip's outputs to the next chip
// or to the host run after it is released (machine_lock.h). A test that
// calls a chip or the controller directly holds it too.
//
// The vectors of IRQ 0-7 (08h-0Fh) start at the BIOS's dummy routine, which
// only ends the interrupt; INT 14h starts with no routine (no FOSSIL driver).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "pc/base/event_fd.h"
#include "pc/machine/fossil_driver.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/port_map.h"
#include "pc/machine/serial_port.h"
#include "pc/machine/serial_wire.h"
#include "pc/machine/uart8250.h"

namespace pc {

class SerialMachine {
 public:
  SerialMachine();
  ~SerialMachine();
  SerialMachine(const SerialMachine&) = delete;
  SerialMachine& operator=(const SerialMachine&) = delete;

  IoBus& Bus() { return bus_; }
  MachineLock& Lock() { return bus_.Lock(); }
  Pic8259& Pic() { return pic_; }
  VectorTable& Vectors() { return vectors_; }
  FarMemory& Memory() { return memory_; }
  InterruptDispatcher& Interrupts() { return dispatcher_; }
  // com_port 1-4: the chip, and its connection to a host wire.
  Uart8250& Uart(int com_port);
  SerialPort& Port(int com_port);

  // IN, OUT, CLI and STI of the program.
  std::uint8_t In(std::uint16_t port) { return bus_.In(port); }
  void Out(std::uint16_t port, std::uint8_t value) { bus_.Out(port, value); }
  void DisableInterrupts() { dispatcher_.DisableInterrupts(); }
  void EnableInterrupts() { dispatcher_.EnableInterrupts(); }

  // INT n: runs the routine the vector leads to; registers stay as they were
  // when it leads nowhere.
  void Interrupt(std::uint8_t vector, Registers& regs) { vectors_.Call(vector, regs); }

  // Readable when a byte may have come in on any COM port: a byte reached a
  // receive register, or a hardware interrupt routine has run. A program
  // waiting for keys and line bytes adds it to its poll set and calls
  // DrainLineActivity before looking at the line again.
  int LineActivityFd() const { return activity_.Fd(); }
  void DrainLineActivity();

  void AttachWire(int com_port, std::unique_ptr<SerialWire> wire);
  std::unique_ptr<SerialWire> DetachWire(int com_port);

  // Puts a FOSSIL driver on INT 14h (the vector found there is kept and put
  // back by RemoveFossilDriver).
  FossilDriver& InstallFossilDriver(
      std::chrono::milliseconds send_bound = FossilDriver::kDefaultSendBound);
  void RemoveFossilDriver();
  FossilDriver* Fossil() { return fossil_.get(); }

 private:
  // First, so it closes last: the threads of the members below signal it.
  EventFd activity_;
  VectorTable vectors_;
  FarMemory memory_;
  IoBus bus_;
  Pic8259 pic_;
  std::array<Uart8250, kComPorts.size()> uarts_;
  // After the UARTs, so they go first: each holds its UART's outputs.
  std::array<std::unique_ptr<SerialPort>, kComPorts.size()> ports_;
  InterruptDispatcher dispatcher_;
  std::unique_ptr<FossilDriver> fossil_;
  FarAddress fossil_address_{};
  FarAddress vector_before_fossil_{};
};

}  // namespace pc

// A FOSSIL (revision 5) serial driver answering INT 14h over the COM ports
// of the machine.
//
// The driver programs the UARTs through the I/O bus, as a resident driver
// would, polling them rather than taking their interrupts; the host's buffer
// behind each wire stands in for the driver's receive buffer, which it
// reaches only to purge it. Each function is one handler in a table indexed
// by AH. Port numbers
// in DX are 0-based (0 = COM1); a call for a port outside 0-3 is not answered
// (registers left as they were), except activation, which then fails.
//
// Where the model departs from a resident driver:
//   - "with wait" calls are bounded: a send gives up after send_bound (the
//     byte is dropped and AH bit 7 of the next status shows the time-out); a
//     receive stops waiting when the carrier is gone and returns 0;
//   - XON/XOFF flow control (function 0Fh bits 0 and 3) is recorded but not
//     applied; CTS/RTS flow control (bit 1) makes sends wait for CTS;
//   - timer-tick routines (16h) are kept in a list but never called: the
//     model has no timer tick; reboot (17h) is refused;
//   - keyboard and screen functions go to a FossilConsole when one is given;
//     without one no key is ever waiting (0Dh and 0Eh return FFFFh) and
//     screen output is dropped.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "pc/machine/interrupts.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/receive_buffer.h"

namespace pc {

// The local keyboard and screen, for the driver's console functions.
class FossilConsole {
 public:
  virtual ~FossilConsole() = default;
  // A key as scan code (high byte) and character (low byte).
  virtual std::optional<std::uint16_t> PollKey() = 0;
  virtual std::uint16_t WaitKey() = 0;
  virtual void SetCursor(std::uint8_t column, std::uint8_t row) = 0;  // 0-based
  virtual std::pair<std::uint8_t, std::uint8_t> Cursor() = 0;        // column, row
  virtual void WriteAnsi(std::uint8_t ch) = 0;
  virtual void WriteBios(std::uint8_t ch) = 0;
};

// Function numbers (AH) and answers of the driver.
struct FossilFunction {
  static constexpr std::uint8_t kSendWait = 0x01;
  static constexpr std::uint8_t kReceiveWait = 0x02;
  static constexpr std::uint8_t kStatus = 0x03;
  static constexpr std::uint8_t kActivate = 0x04;
  static constexpr std::uint8_t kDeactivate = 0x05;
  static constexpr std::uint8_t kSetDtr = 0x06;
  static constexpr std::uint8_t kFlushOutput = 0x08;
  static constexpr std::uint8_t kPurgeOutput = 0x09;
  static constexpr std::uint8_t kPurgeInput = 0x0A;
  static constexpr std::uint8_t kSendNoWait = 0x0B;
  static constexpr std::uint8_t kPeek = 0x0C;
  static constexpr std::uint8_t kKeyNoWait = 0x0D;
  static constexpr std::uint8_t kKeyWait = 0x0E;
  static constexpr std::uint8_t kFlowControl = 0x0F;
  static constexpr std::uint8_t kBreakCheck = 0x10;
  static constexpr std::uint8_t kSetCursor = 0x11;
  static constexpr std::uint8_t kReadCursor = 0x12;
  static constexpr std::uint8_t kWriteAnsi = 0x13;
  static constexpr std::uint8_t kWatchdog = 0x14;
  static constexpr std::uint8_t kWriteBios = 0x15;
  static constexpr std::uint8_t kTimerChain = 0x16;
  static constexpr std::uint8_t kReboot = 0x17;
  static constexpr std::uint8_t kReadBlock = 0x18;
  static constexpr std::uint8_t kWriteBlock = 0x19;
};

struct FossilAnswer {
  static constexpr std::uint16_t kSignature = 0x1954;
  static constexpr std::uint8_t kRevision = 5;
  static constexpr std::uint8_t kHighestFunction = 0x19;
  static constexpr std::uint16_t kNone = 0xFFFF;
  static constexpr std::uint16_t kBreakFlagRequest = 0x4F50;  // BX on activate
};

// Status bits of function 03h.
struct FossilStatus {
  // AH
  static constexpr std::uint8_t kInputReady = 0x01;
  static constexpr std::uint8_t kInputOverrun = 0x02;
  static constexpr std::uint8_t kOutputRoom = 0x20;
  static constexpr std::uint8_t kOutputEmpty = 0x40;
  static constexpr std::uint8_t kTimeout = 0x80;
  // AL
  static constexpr std::uint8_t kAlwaysSet = 0x08;
  static constexpr std::uint8_t kCarrier = 0x80;
};

// Flow-control mask of function 0Fh and flags of 10h.
struct FossilFlow {
  static constexpr std::uint8_t kXonXoffTransmit = 0x01;
  static constexpr std::uint8_t kCtsRts = 0x02;
  static constexpr std::uint8_t kXonXoffReceive = 0x08;
  static constexpr std::uint8_t kBreakCheck = 0x01;  // 10h: ^C / ^K checking
  static constexpr std::uint8_t kStopTransmitter = 0x02;
};

// A COM port as the driver reaches it: its UART's registers at base on the
// bus, and the host's buffer behind its wire.
struct FossilPortWiring {
  std::uint16_t base = 0;
  ReceiveBuffer* receive_buffer = nullptr;
};

class FossilDriver {
 public:
  static constexpr int kPortCount = 4;
  static constexpr std::chrono::milliseconds kDefaultSendBound{3000};

  FossilDriver(IoBus& bus, std::array<FossilPortWiring, kPortCount> ports, FarMemory& memory,
               std::chrono::milliseconds send_bound = kDefaultSendBound);

  // The INT 14h entry.
  void Int14(Registers& regs);

  void SetConsole(FossilConsole* console) { console_ = console; }
  bool Active(int port) const;
  std::vector<FarAddress> TimerChain() const;

 private:
  struct PortState {
    bool active = false;
    std::optional<std::uint8_t> peeked;
    std::uint8_t flow_mask = 0;
    std::uint8_t break_flags = 0;
    bool break_seen = false;
    bool watchdog = false;
    bool timed_out = false;
    std::uint16_t break_flag_segment = 0;  // ES:CX given on activation
    std::uint16_t break_flag_offset = 0;
    bool has_break_flag = false;
  };

  // One function: the registers of the call, and the port DX names (0-3
  // when the function works on a port, unchecked otherwise).
  using Handler = void (FossilDriver::*)(Registers& regs, int port);
  struct Function {
    Handler handler = nullptr;
    bool on_port = false;  // not answered for a port outside 0-3
  };
  static const std::array<Function, FossilAnswer::kHighestFunction + 1> kFunctions;

  // Port functions.
  void SendWait(Registers& regs, int port);
  void ReceiveWait(Registers& regs, int port);
  void ReportStatus(Registers& regs, int port);
  void Activate(Registers& regs, int port);
  void Deactivate(Registers& regs, int port);
  void SetDtr(Registers& regs, int port);
  void FlushOutput(Registers& regs, int port);
  void PurgeOutput(Registers& regs, int port);
  void PurgeInput(Registers& regs, int port);
  void SendNoWait(Registers& regs, int port);
  void Peek(Registers& regs, int port);
  void SetFlowControl(Registers& regs, int port);
  void BreakCheck(Registers& regs, int port);
  void Watchdog(Registers& regs, int port);
  void ReadBlock(Registers& regs, int port);
  void WriteBlock(Registers& regs, int port);
  // Console and driver functions.
  void KeyNoWait(Registers& regs, int port);
  void KeyWait(Registers& regs, int port);
  void SetCursor(Registers& regs, int port);
  void ReadCursor(Registers& regs, int port);
  void WriteAnsi(Registers& regs, int port);
  void WriteBios(Registers& regs, int port);
  void TimerChainEntry(Registers& regs, int port);
  void Reboot(Registers& regs, int port);

  PortState& State(int port) { return state_[static_cast<std::size_t>(port)]; }
  std::uint16_t Port(int port, std::uint16_t offset) const;
  std::uint16_t Status(int port, PortState& state);
  bool Send(int port, PortState& state, std::uint8_t ch);
  std::optional<std::uint8_t> TakeByte(int port, PortState& state);
  void NoteReceived(PortState& state, std::uint8_t ch);
  bool Carrier(int port);

  IoBus& bus_;
  std::array<FossilPortWiring, kPortCount> ports_;
  FarMemory& memory_;
  std::chrono::milliseconds send_bound_;
  FossilConsole* console_ = nullptr;
  mutable std::mutex mutex_;  // one call at a time, as in the real driver
  std::array<PortState, kPortCount> state_{};
  std::vector<FarAddress> timer_chain_;
};

}  // namespace pc

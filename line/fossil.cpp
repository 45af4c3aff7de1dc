/*
 * Drives a serial port through INT 14h. Operations that need just AX and DX go through Call, which
 * raises the interrupt and hands back the registers for the answer to be picked from; activation,
 * the timer chain and block transfers load further registers themselves. FossilInit stores the
 * port number that the current-port operations send. FossilDeinit forgets it, so a hangup has to
 * come first.
 */
#include "line/fossil.h"

#include <algorithm>
#include <vector>

#include "pc/machine/fossil_driver.h"
#include "pc/machine/serial_machine.h"

namespace line {
namespace {

using pc::FossilAnswer;
using pc::FossilFunction;
using pc::FossilStatus;
using pc::MakeWord;

// The same pair serves as off and on for the watchdog, remove and add for the timer chain, and
// cold and warm for the reboot.
constexpr std::uint8_t kLower = 0;
constexpr std::uint8_t kRaise = 1;
constexpr std::uint8_t kTransmitterOffForm = 2;

}  // namespace

// The callable holds a reference, so the machine must outlive the Fossil that stores it.
Int14Entry MachineInt14(pc::SerialMachine& machine) {
  return [&machine](pc::Registers& regs) { machine.Interrupt(pc::kFossilVector, regs); };
}

Fossil::Fossil(Int14Entry int14, pc::Clock& clock, pc::FarMemory* memory)
    : int14_(std::move(int14)), clock_(clock), memory_(memory) {}

Fossil::Fossil(pc::SerialMachine& machine, pc::Clock& clock)
    : Fossil(MachineInt14(machine), clock, &machine.Memory()) {}

pc::Registers Fossil::Call(std::uint8_t function, std::uint8_t al, std::uint16_t dx) {
  pc::Registers regs;
  regs.ax = MakeWord(function, al);
  regs.dx = dx;
  int14_(regs);
  return regs;
}

bool Fossil::FossilInit(int port) {
  pc::Registers regs;
  regs.ax = MakeWord(FossilFunction::kActivate, 0);
  regs.bx = FossilAnswer::kBreakFlagRequest;
  regs.dx = DriverPort(port);
  int14_(regs);
  // An unanswered call leaves AX holding the request, which is not the signature, so a missing
  // driver takes this branch too.
  if (regs.ax != FossilAnswer::kSignature) {
    fossil_port_ = kNoPort;
    return false;
  }
  fossil_port_ = static_cast<std::uint8_t>(port - 1);
  return true;
}

void Fossil::FossilDeinit(int port) {
  Call(FossilFunction::kDeactivate, 0, DriverPort(port));
  fossil_port_ = kNoPort;
}

void Fossil::FossilSend(std::uint8_t ch) { Call(FossilFunction::kSendWait, ch, CurrentPort()); }

void Fossil::FossilSendString(std::string_view text) {
  for (const char ch : text) FossilSend(static_cast<std::uint8_t>(ch));
}

std::uint8_t Fossil::FossilReceive() {
  return Call(FossilFunction::kReceiveWait, 0, CurrentPort()).al();
}

bool Fossil::FossilDataReady() {
  // The status answer comes in two halves: AH holds the buffer bit tested here, AL the carrier bit
  // FossilCarrier tests.
  return (Call(FossilFunction::kStatus, 0, CurrentPort()).ah() & FossilStatus::kInputReady) != 0;
}

bool Fossil::FossilCarrier() {
  return (Call(FossilFunction::kStatus, 0, CurrentPort()).al() & FossilStatus::kCarrier) != 0;
}

void Fossil::FossilSetDtr(int port, std::uint8_t raise) {
  Call(FossilFunction::kSetDtr, raise, DriverPort(port));
}

void Fossil::FossilHangup() {
  if (!FossilCarrier()) return;
  // FossilSetDtr takes a 1-based port and subtracts 1 again, so a stored 0 goes in as 1 and
  // reaches the driver as 0.
  FossilSetDtr(fossil_port_ + 1, kLower);
  clock_.SleepMs(kHangupDtrLowMs);
  FossilSetDtr(fossil_port_ + 1, kRaise);
  if (FossilCarrier()) FossilSendString("+++");
}

void Fossil::FossilResetDtrOnTimeout() {
  // Without the timeout bit the line is left alone; with it DTR drops and rises with no pause,
  // unlike the 700 ms of FossilHangup.
  if ((Call(FossilFunction::kStatus, 0, CurrentPort()).ah() & FossilStatus::kTimeout) == 0) return;
  Call(FossilFunction::kSetDtr, kLower, CurrentPort());
  Call(FossilFunction::kSetDtr, kRaise, CurrentPort());
}

void Fossil::FossilFlushOutput(int port) { Call(FossilFunction::kFlushOutput, 0, DriverPort(port)); }

void Fossil::FossilPurgeOutput(int port) { Call(FossilFunction::kPurgeOutput, 0, DriverPort(port)); }

void Fossil::FossilPurgeInput(int port) { Call(FossilFunction::kPurgeInput, 0, DriverPort(port)); }

bool Fossil::FossilSendNoWait(std::uint8_t ch) {
  return Call(FossilFunction::kSendNoWait, ch, CurrentPort()).al() == 1;
}

std::uint16_t Fossil::FossilPeek() { return Call(FossilFunction::kPeek, 0, CurrentPort()).ax; }

std::uint16_t Fossil::FossilKeyNoWait() { return Call(FossilFunction::kKeyNoWait).ax; }

std::uint16_t Fossil::FossilKeyWait() { return Call(FossilFunction::kKeyWait).ax; }

void Fossil::FossilFlowControl(std::uint8_t mask) {
  Call(FossilFunction::kFlowControl, mask, CurrentPort());
}

std::uint16_t Fossil::FossilBreakCheck(int port, std::uint8_t flags) {
  return Call(FossilFunction::kBreakCheck, flags, DriverPort(port)).ax;
}

void Fossil::FossilTransmitterOff(int port) {
  Call(FossilFunction::kBreakCheck, kTransmitterOffForm, DriverPort(port));
}

void Fossil::FossilSetCursor(int column, int row) {
  // The driver counts from 0 with the row in DH and the column in DL: column 80, row 25 becomes 79
  // and 24, or 184Fh.
  Call(FossilFunction::kSetCursor, 0, MakeWord(static_cast<std::uint8_t>(row - 1),
                                                static_cast<std::uint8_t>(column - 1)));
}

CursorPosition Fossil::FossilGetCursor() {
  const auto regs = Call(FossilFunction::kReadCursor);
  return {regs.dl() + 1, regs.dh() + 1};
}

int Fossil::FossilCursorColumn() { return Call(FossilFunction::kReadCursor).dl() + 1; }

int Fossil::FossilCursorRow() { return Call(FossilFunction::kReadCursor).dh() + 1; }

void Fossil::FossilWriteAnsi(std::uint8_t ch) { Call(FossilFunction::kWriteAnsi, ch); }

void Fossil::FossilWatchdog(bool on) {
  Call(FossilFunction::kWatchdog, on ? kRaise : kLower, CurrentPort());
}

void Fossil::FossilWriteBios(std::uint8_t ch) { Call(FossilFunction::kWriteBios, ch); }

bool Fossil::FossilTimerChain(bool add, pc::FarAddress routine) {
  pc::Registers regs;
  regs.ax = MakeWord(FossilFunction::kTimerChain, add ? kRaise : kLower);
  regs.es = routine.segment;
  regs.dx = routine.offset;
  int14_(regs);
  // The request put a nonzero function number in AH, so an unanswered call is not mistaken for
  // success.
  return regs.ax == 0;
}

void Fossil::FossilReboot(bool warm) { Call(FossilFunction::kReboot, warm ? kRaise : kLower); }

std::uint16_t Fossil::Block(std::uint8_t function, std::span<std::uint8_t> buffer) {
  if (memory_ == nullptr || buffer.empty()) return 0;
  constexpr std::size_t kMaxBlock = 0xFFFF;
  // CX is 16 bits wide, so a 70,000-byte buffer is cut to 65,535 and the caller must go on with
  // the rest itself.
  buffer = buffer.first(std::min(buffer.size(), kMaxBlock));
  const std::uint16_t segment = memory_->Map(buffer);
  pc::Registers regs;
  regs.ax = MakeWord(function, 0);
  regs.cx = static_cast<std::uint16_t>(buffer.size());
  regs.dx = CurrentPort();
  regs.es = segment;
  // The buffer is addressed from the start of its mapped segment, hence offset 0; it has to stay
  // mapped until the interrupt returns.
  regs.di = 0;
  int14_(regs);
  memory_->Unmap(segment);
  // A count beyond the buffer (no driver leaves AX as it was) means nothing.
  return static_cast<std::uint16_t>(std::min<std::size_t>(regs.ax, buffer.size()));
}

std::uint16_t Fossil::FossilReadBlock(std::span<std::uint8_t> buffer) {
  return Block(FossilFunction::kReadBlock, buffer);
}

std::uint16_t Fossil::FossilWriteBlock(std::span<const std::uint8_t> buffer) {
  // Block wants a mutable span, so the bytes are copied; the vector lives until the driver call
  // has returned.
  std::vector<std::uint8_t> copy(buffer.begin(), buffer.end());
  return Block(FossilFunction::kWriteBlock, copy);
}

}  // namespace line

/*
 * Answers INT 14h calls by polling and writing UART registers on the I/O bus. Int14 takes the
 * lock, finds the handler for AH in kFunctions, checks the port in DX where the handler needs one,
 * and runs it; the handler leaves its answer in the registers. Sends that may wait go through
 * Send, and received bytes through TakeByte, which share each port's PortState: a byte held back
 * by Peek, the flow and break settings, and the time-out flag. Activate resets that state. Console
 * handlers pass the call on to the FossilConsole, if there is one.
 */
#include "pc/machine/fossil_driver.h"

#include <algorithm>

#include "pc/machine/uart8250.h"

namespace pc {
namespace {

constexpr std::uint8_t kControlC = 0x03;
constexpr std::uint8_t kControlK = 0x0B;
// How long a receive with wait sleeps between looks at the carrier.
constexpr std::chrono::milliseconds kReceiveSlice{100};
// A block read takes what arrives within this time of the previous byte.
constexpr std::chrono::milliseconds kBlockGrace{2};

}  // namespace

FossilDriver::FossilDriver(IoBus& bus, std::array<FossilPortWiring, kPortCount> ports,
                           FarMemory& memory, std::chrono::milliseconds send_bound)
    : bus_(bus), ports_(ports), memory_(memory), send_bound_(send_bound) {}

// Takes the same non-recursive lock that Int14 holds while a handler runs, so no handler may call
// this or TimerChain: it would deadlock.
bool FossilDriver::Active(int port) const {
  std::lock_guard lock(mutex_);
  return port >= 0 && port < kPortCount && state_[static_cast<std::size_t>(port)].active;
}

std::vector<FarAddress> FossilDriver::TimerChain() const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can walk it after the lock is released.
  return timer_chain_;
}

// Does not check port: handlers that use it run only after Int14 has found DX to be 0-3.
std::uint16_t FossilDriver::Port(int port, std::uint16_t offset) const {
  return static_cast<std::uint16_t>(ports_[static_cast<std::size_t>(port)].base + offset);
}

bool FossilDriver::Carrier(int port) {
  return (bus_.In(Port(port, UartRegister::kModemStatus)) & Msr::kCarrier) != 0;
}

// The line status is read once, so the bits taken from it describe one moment. Input ready and
// both output bits give AH = 01h + 20h + 40h = 61h; with carrier AL is 88h, so AX is 6188h.
std::uint16_t FossilDriver::Status(int port, PortState& state) {
  const std::uint8_t lsr = bus_.In(Port(port, UartRegister::kLineStatus));
  std::uint8_t ah = 0;
  // A peeked byte has already left the UART, so the line status alone would no longer show it.
  if ((lsr & Lsr::kDataReady) != 0 || state.peeked) ah |= FossilStatus::kInputReady;
  if ((lsr & Lsr::kOverrun) != 0) ah |= FossilStatus::kInputOverrun;
  if ((lsr & Lsr::kTransmitterHoldingEmpty) != 0) ah |= FossilStatus::kOutputRoom;
  if ((lsr & Lsr::kTransmitterEmpty) != 0) ah |= FossilStatus::kOutputEmpty;
  if (state.timed_out) ah |= FossilStatus::kTimeout;
  std::uint8_t al = FossilStatus::kAlwaysSet;
  if (Carrier(port)) al |= FossilStatus::kCarrier;
  return MakeWord(ah, al);
}

bool FossilDriver::Send(int port, PortState& state, std::uint8_t ch) {
  // One deadline covers both waits below: with a bound of 3000 ms, 1000 ms spent waiting for CTS
  // leaves 2000 ms for the transmitter.
  const auto deadline = std::chrono::steady_clock::now() + send_bound_;
  // Never negative, and rounded up, so that a remaining 0.4 ms is a wait of 1 ms and not of zero.
  const auto left = [&] {
    return std::chrono::ceil<std::chrono::milliseconds>(
        std::max(deadline - std::chrono::steady_clock::now(),
                 std::chrono::steady_clock::duration::zero()));
  };
  // The order matters: a transmitter stopped by function 10h fails at once without any wait, and
  // CTS is looked at only when the flow mask asks for it. Either failure counts as a time-out.
  const bool ready =
      (state.break_flags & FossilFlow::kStopTransmitter) == 0 &&
      ((state.flow_mask & FossilFlow::kCtsRts) == 0 ||
       bus_.WaitForBits(Port(port, UartRegister::kModemStatus), Msr::kCts, left())) &&
      bus_.WaitForBits(Port(port, UartRegister::kLineStatus), Lsr::kTransmitterHoldingEmpty,
                       left());
  if (!ready) {
    state.timed_out = true;  // the byte is dropped
    return false;
  }
  bus_.Out(Port(port, UartRegister::kData), ch);
  return true;
}

// Called only as a byte leaves the UART, so a break character that is peeked and later taken
// counts once.
void FossilDriver::NoteReceived(PortState& state, std::uint8_t ch) {
  if ((state.break_flags & FossilFlow::kBreakCheck) == 0) return;
  if (ch != kControlC && ch != kControlK) return;
  state.break_seen = true;
  if (state.has_break_flag) {
    // The address is resolved at each hit from the ES:CX kept on activation; one that resolves to
    // nothing is skipped.
    const auto flag = memory_.Resolve(state.break_flag_segment, state.break_flag_offset, 1);
    if (!flag.empty()) ++flag[0];
  }
}

std::optional<std::uint8_t> FossilDriver::TakeByte(int port, PortState& state) {
  // The held byte arrived before anything still in the UART, so it must go first to keep the order
  // of arrival.
  if (state.peeked) {
    const auto ch = *state.peeked;
    state.peeked.reset();
    return ch;
  }
  if ((bus_.In(Port(port, UartRegister::kLineStatus)) & Lsr::kDataReady) == 0) {
    return std::nullopt;
  }
  const auto ch = bus_.In(Port(port, UartRegister::kData));
  NoteReceived(state, ch);
  return ch;
}

// Functions 00h (baud rate) and 07h (timer tick data) are not answered.
const std::array<FossilDriver::Function, FossilAnswer::kHighestFunction + 1>
    FossilDriver::kFunctions = [] {
      // Value-initialised, so a function not entered below keeps a null handler, which Int14 does
      // not answer.
      std::array<Function, FossilAnswer::kHighestFunction + 1> table{};
      // Handlers entered with on_port may index the port arrays freely; those entered with any
      // must not use port, which is then unchecked.
      const auto on_port = [&](std::uint8_t function, Handler handler) {
        table[function] = {handler, true};
      };
      const auto any = [&](std::uint8_t function, Handler handler) {
        table[function] = {handler, false};
      };
      on_port(FossilFunction::kSendWait, &FossilDriver::SendWait);
      on_port(FossilFunction::kReceiveWait, &FossilDriver::ReceiveWait);
      on_port(FossilFunction::kStatus, &FossilDriver::ReportStatus);
      on_port(FossilFunction::kActivate, &FossilDriver::Activate);
      on_port(FossilFunction::kDeactivate, &FossilDriver::Deactivate);
      on_port(FossilFunction::kSetDtr, &FossilDriver::SetDtr);
      on_port(FossilFunction::kFlushOutput, &FossilDriver::FlushOutput);
      on_port(FossilFunction::kPurgeOutput, &FossilDriver::PurgeOutput);
      on_port(FossilFunction::kPurgeInput, &FossilDriver::PurgeInput);
      on_port(FossilFunction::kSendNoWait, &FossilDriver::SendNoWait);
      on_port(FossilFunction::kPeek, &FossilDriver::Peek);
      any(FossilFunction::kKeyNoWait, &FossilDriver::KeyNoWait);
      any(FossilFunction::kKeyWait, &FossilDriver::KeyWait);
      on_port(FossilFunction::kFlowControl, &FossilDriver::SetFlowControl);
      on_port(FossilFunction::kBreakCheck, &FossilDriver::BreakCheck);
      any(FossilFunction::kSetCursor, &FossilDriver::SetCursor);
      any(FossilFunction::kReadCursor, &FossilDriver::ReadCursor);
      any(FossilFunction::kWriteAnsi, &FossilDriver::WriteAnsi);
      on_port(FossilFunction::kWatchdog, &FossilDriver::Watchdog);
      any(FossilFunction::kWriteBios, &FossilDriver::WriteBios);
      any(FossilFunction::kTimerChain, &FossilDriver::TimerChainEntry);
      any(FossilFunction::kReboot, &FossilDriver::Reboot);
      on_port(FossilFunction::kReadBlock, &FossilDriver::ReadBlock);
      on_port(FossilFunction::kWriteBlock, &FossilDriver::WriteBlock);
      return table;
    }();

void FossilDriver::Int14(Registers& regs) {
  std::lock_guard lock(mutex_);
  const std::uint8_t function = regs.ah();
  if (function >= kFunctions.size()) return;  // unknown functions are not answered
  const auto& entry = kFunctions[function];
  if (entry.handler == nullptr) return;
  // For a function without a port DX can carry other data: a cursor set to row 24, column 79 has
  // DX = 184Fh, hence the check only for on_port entries.
  const int port = regs.dx;
  if (entry.on_port && (port < 0 || port >= kPortCount)) return;
  (this->*entry.handler)(regs, port);
}

void FossilDriver::SendWait(Registers& regs, int port) {
  auto& state = State(port);
  Send(port, state, regs.al());
  // A failed send shows here as AH bit 7. The flag is not cleared, so the next function 03h
  // reports it too.
  regs.ax = Status(port, state);
}

void FossilDriver::ReceiveWait(Registers& regs, int port) {
  auto& state = State(port);
  for (;;) {
    // Input is tried before the carrier, so bytes that came in before a hang-up are still
    // delivered.
    if (const auto ch = TakeByte(port, state)) {
      regs.ax = *ch;
      return;
    }
    if (!Carrier(port)) {
      regs.ax = 0;
      return;
    }
    // The result is not needed, as the loop looks again either way. The short slice limits how
    // long a lost carrier goes unnoticed; while the carrier holds, the wait has no overall limit.
    bus_.WaitForBits(Port(port, UartRegister::kLineStatus), Lsr::kDataReady, kReceiveSlice);
  }
}

void FossilDriver::ReportStatus(Registers& regs, int port) {
  auto& state = State(port);
  regs.ax = Status(port, state);
  state.timed_out = false;  // a time-out is reported once
}

void FossilDriver::Activate(Registers& regs, int port) {
  auto& state = State(port);
  // Drops a peeked byte, flow and break settings and a pending time-out, so a second activation
  // also starts afresh.
  state = PortState{};
  state.active = true;
  // Must be read before BX is overwritten with the answer below.
  if (regs.bx == FossilAnswer::kBreakFlagRequest) {
    state.has_break_flag = true;
    state.break_flag_segment = regs.es;
    state.break_flag_offset = regs.cx;
  }
  // Read first and written back with two bits added, so the other modem control bits keep their
  // values.
  const auto mcr = bus_.In(Port(port, UartRegister::kModemControl));
  bus_.Out(Port(port, UartRegister::kModemControl),
           static_cast<std::uint8_t>(mcr | Mcr::kDtr | Mcr::kRts));
  regs.ax = FossilAnswer::kSignature;
  // Revision in BH and highest function in BL: 0519h.
  regs.bx = MakeWord(FossilAnswer::kRevision, FossilAnswer::kHighestFunction);
}

void FossilDriver::Deactivate(Registers&, int port) {
  State(port).active = false;  // DTR is left as it is (revision 5)
}

void FossilDriver::SetDtr(Registers& regs, int port) {
  const auto mcr = bus_.In(Port(port, UartRegister::kModemControl));
  const auto value = regs.al() != 0 ? static_cast<std::uint8_t>(mcr | Mcr::kDtr)
                                    : static_cast<std::uint8_t>(mcr & ~Mcr::kDtr);
  bus_.Out(Port(port, UartRegister::kModemControl), value);
}

void FossilDriver::FlushOutput(Registers&, int port) {
  // Gives up after send_bound without setting the time-out flag.
  bus_.WaitForBits(Port(port, UartRegister::kLineStatus), Lsr::kTransmitterEmpty, send_bound_);
}

void FossilDriver::PurgeOutput(Registers&, int) {
  // Nothing waits behind THR.
}

void FossilDriver::PurgeInput(Registers&, int port) {
  // Input can wait in two places, the peeked byte and the host's buffer; clearing only one would
  // let an old byte through. The port's wiring must have a receive_buffer.
  State(port).peeked.reset();
  ports_[static_cast<std::size_t>(port)].receive_buffer->DiscardReceived();
}

void FossilDriver::SendNoWait(Registers& regs, int port) {
  const bool room = (State(port).break_flags & FossilFlow::kStopTransmitter) == 0 &&
                    (bus_.In(Port(port, UartRegister::kLineStatus)) &
                     Lsr::kTransmitterHoldingEmpty) != 0;
  if (room) bus_.Out(Port(port, UartRegister::kData), regs.al());
  regs.ax = room ? 1 : 0;
}

void FossilDriver::Peek(Registers& regs, int port) {
  auto& state = State(port);
  // Taking the byte removes it from the UART, so it is kept here and repeated calls give the same
  // one. A byte gives at most 00FFh, so FFFFh can only mean none.
  if (!state.peeked) state.peeked = TakeByte(port, state);
  regs.ax = state.peeked ? *state.peeked : FossilAnswer::kNone;
}

void FossilDriver::SetFlowControl(Registers& regs, int port) { State(port).flow_mask = regs.al(); }

void FossilDriver::BreakCheck(Registers& regs, int port) {
  auto& state = State(port);
  // Replaces both flags at once: AL = 02h stops the transmitter and turns break checking off, and
  // AL = 0 releases it. AX then tells whether a break character was seen since the last such call.
  state.break_flags = regs.al();
  regs.ax = state.break_seen ? 1 : 0;
  state.break_seen = false;
}

void FossilDriver::Watchdog(Registers& regs, int port) { State(port).watchdog = regs.al() != 0; }

void FossilDriver::ReadBlock(Registers& regs, int port) {
  auto& state = State(port);
  const auto buffer = memory_.Resolve(regs.es, regs.di, regs.cx);
  std::uint16_t count = 0;
  while (count < buffer.size()) {
    auto ch = TakeByte(port, state);
    // Waits only when nothing is ready, and the grace starts anew for each byte. If 40 bytes of a
    // requested 100 arrive and the line then falls quiet, AX is 40.
    if (!ch &&
        bus_.WaitForBits(Port(port, UartRegister::kLineStatus), Lsr::kDataReady, kBlockGrace)) {
      ch = TakeByte(port, state);
    }
    if (!ch) break;
    buffer[count++] = *ch;
  }
  regs.ax = count;
}

void FossilDriver::WriteBlock(Registers& regs, int port) {
  auto& state = State(port);
  // Stops at the first byte that cannot be sent, so AX counts the bytes handed to the UART and the
  // caller can resume from there. Each byte has its own full send_bound.
  const auto buffer = memory_.Resolve(regs.es, regs.di, regs.cx);
  std::uint16_t count = 0;
  while (count < buffer.size() && Send(port, state, buffer[count])) ++count;
  regs.ax = count;
}

void FossilDriver::KeyNoWait(Registers& regs, int) {
  regs.ax = console_ ? console_->PollKey().value_or(FossilAnswer::kNone) : FossilAnswer::kNone;
}

void FossilDriver::KeyWait(Registers& regs, int) {
  // The lock stays held until a key comes, so INT 14h calls from other threads wait as well.
  regs.ax = console_ ? console_->WaitKey() : FossilAnswer::kNone;
}

void FossilDriver::SetCursor(Registers& regs, int) {
  if (console_) console_->SetCursor(regs.dl(), regs.dh());
}

void FossilDriver::ReadCursor(Registers& regs, int) {
  const auto [column, row] =
      console_ ? console_->Cursor() : std::pair<std::uint8_t, std::uint8_t>{0, 0};
  regs.set_dl(column);
  regs.set_dh(row);
}

void FossilDriver::WriteAnsi(Registers& regs, int) {
  if (console_) console_->WriteAnsi(regs.al());
}

void FossilDriver::WriteBios(Registers& regs, int) {
  if (console_) console_->WriteBios(regs.al());
}

void FossilDriver::TimerChainEntry(Registers& regs, int) {
  constexpr std::size_t kTimerChainSlots = 8;
  const FarAddress routine{regs.es, regs.dx};
  const auto found = std::find(timer_chain_.begin(), timer_chain_.end(), routine);
  // Adding a routine already in the list, adding a ninth, removing an absent one, or any AL other
  // than 0 and 1 gives FFFFh and leaves the list unchanged.
  if (regs.al() == 1 && found == timer_chain_.end() && timer_chain_.size() < kTimerChainSlots) {
    timer_chain_.push_back(routine);
    regs.ax = 0;
  } else if (regs.al() == 0 && found != timer_chain_.end()) {
    timer_chain_.erase(found);
    regs.ax = 0;
  } else {
    regs.ax = FossilAnswer::kNone;
  }
}

void FossilDriver::Reboot(Registers&, int) {
  // Refused: the host is not ours to restart.
}

}  // namespace pc

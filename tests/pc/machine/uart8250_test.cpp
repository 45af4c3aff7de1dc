// The 8250 on its own: registers on one side, its serial-side inputs and
// outputs on the other, with no wire, thread or bus behind it; and the chip
// under the machine's lock, with two threads at it.
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine/machine_lock.h"
#include "pc/machine/uart8250.h"

namespace {

using pc::Ier;
using pc::Iir;
using pc::Lsr;
using pc::Mcr;
using pc::Msr;
using Reg = pc::UartRegister;

constexpr std::uint8_t kThrEmpty = Lsr::kTransmitterHoldingEmpty | Lsr::kTransmitterEmpty;

// Records every output; the far side's modem lines are whatever far_lines_
// says when the chip asks for them.
class Uart : public ::testing::Test {
 protected:
  Uart() {
    uart_.SetOutputs(Recorders());
  }

  pc::UartOutputs Recorders() {
    return {
        .interrupt = [this](bool high) { levels_.push_back(high); },
        .received = [this] { ++received_; },
        .transmit = [this] { ++loads_; },
        .receiver_free = [this] { ++freed_; },
        .modem_control = [this](bool dtr, bool rts) { modem_control_.emplace_back(dtr, rts); },
        .sample_modem_inputs = [this] { uart_.SetModemInputs(far_lines_); },
    };
  }

  std::uint8_t In(std::uint16_t reg) { return uart_.Read(reg); }
  void Out(std::uint16_t reg, std::uint8_t value) { uart_.Write(reg, value); }

  pc::Uart8250 uart_;
  pc::ModemInputs far_lines_{};
  std::vector<bool> levels_;
  std::vector<std::pair<bool, bool>> modem_control_;
  int received_ = 0;
  int loads_ = 0;
  int freed_ = 0;
};

struct GateCase {
  std::uint8_t ier;
  std::uint8_t mcr;
  bool interrupt;
};

class UartGate : public Uart, public ::testing::WithParamInterface<GateCase> {};

TEST_P(UartGate, ReceivedByteDrivesTheInterruptLineOnlyWhenEnabledAndOut2High) {
  const auto gate = GetParam();
  Out(Reg::kInterruptEnable, gate.ier);
  Out(Reg::kModemControl, gate.mcr);
  uart_.ReceiveByte('Q');
  EXPECT_EQ(received_, 1);
  EXPECT_EQ(uart_.InterruptOutput(), gate.interrupt);
  EXPECT_EQ(In(Reg::kLineStatus) & Lsr::kDataReady, Lsr::kDataReady);
  EXPECT_EQ(In(Reg::kData), 'Q');
  EXPECT_EQ(freed_, 1) << "reading RBR frees it for the next byte";
  EXPECT_TRUE(uart_.CanReceive());
  EXPECT_FALSE(uart_.InterruptOutput());
  const std::vector<bool> expected =
      gate.interrupt ? std::vector<bool>{true, false} : std::vector<bool>{};
  EXPECT_EQ(levels_, expected);
}

INSTANTIATE_TEST_SUITE_P(Gates, UartGate,
                         ::testing::Values(GateCase{0x01, 0x08, true},    // IER + OUT2
                                           GateCase{0x00, 0x08, false},   // IER off
                                           GateCase{0x08, 0x08, false},   // modem status only
                                           GateCase{0x01, 0x03, false}));  // OUT2 low

TEST_F(Uart, InterruptIdentificationFollowsPriorityAndAcknowledgement) {
  Out(Reg::kInterruptEnable, Ier::kAll);
  Out(Reg::kModemControl, Mcr::kOut2);
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kTransmitterEmpty) << "enabled while THR is empty";
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kNonePending) << "reading IIR acknowledged it";

  far_lines_.carrier = true;
  uart_.SetModemInputs(far_lines_);
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kModemStatus);
  uart_.ReceiveByte('a');
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kReceivedData);
  uart_.ReceiveByte('b');  // RBR still full: overrun
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kLineStatus);
  EXPECT_EQ(In(Reg::kLineStatus), Lsr::kDataReady | Lsr::kOverrun | kThrEmpty);
  EXPECT_EQ(In(Reg::kLineStatus), Lsr::kDataReady | kThrEmpty) << "reading LSR clears overrun";
  EXPECT_EQ(In(Reg::kData), 'b');
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kModemStatus);
  EXPECT_EQ(In(Reg::kModemStatus), Msr::kCarrier | Msr::kDeltaCarrier);
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kNonePending);
  EXPECT_FALSE(uart_.InterruptOutput());
}

TEST_F(Uart, ThrHoldsItsByteUntilTheFarSideTakesThatLoad) {
  Out(Reg::kInterruptEnable, Ier::kTransmitterEmpty);
  Out(Reg::kModemControl, Mcr::kOut2);
  ASSERT_EQ(In(Reg::kInterruptId), Iir::kTransmitterEmpty);

  Out(Reg::kData, 'x');
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(In(Reg::kLineStatus) & kThrEmpty, 0);
  const auto first = uart_.TransmitHolding();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, 'x');

  Out(Reg::kData, 'y');  // written over a full THR: a new load
  uart_.TransmitTaken(first->load);
  EXPECT_EQ(In(Reg::kLineStatus) & kThrEmpty, 0) << "the far side took a load since replaced";
  const auto second = uart_.TransmitHolding();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->value, 'y');

  uart_.TransmitTaken(second->load);
  EXPECT_EQ(In(Reg::kLineStatus) & kThrEmpty, kThrEmpty);
  EXPECT_FALSE(uart_.TransmitHolding());
  EXPECT_TRUE(uart_.InterruptOutput());
  EXPECT_EQ(In(Reg::kInterruptId), Iir::kTransmitterEmpty);
}

TEST_F(Uart, ModemStatusShowsTheLinesOfTheMomentWithDeltasReportedOnce) {
  far_lines_ = {.cts = true, .dsr = true, .ring = true, .carrier = true};
  uart_.Connect(true, false, far_lines_);
  EXPECT_EQ(In(Reg::kModemStatus), Msr::kCts | Msr::kDsr | Msr::kRing | Msr::kCarrier)
      << "a connected line's levels are the starting point";
  EXPECT_EQ(In(Reg::kModemControl), Mcr::kDtr);
  EXPECT_TRUE(modem_control_.empty()) << "taking the host's levels is no DTR change";

  far_lines_.ring = false;
  far_lines_.carrier = false;  // sampled by the read itself
  EXPECT_EQ(In(Reg::kModemStatus),
            Msr::kCts | Msr::kDsr | Msr::kTrailingEdgeRing | Msr::kDeltaCarrier);
  EXPECT_EQ(In(Reg::kModemStatus), Msr::kCts | Msr::kDsr);
  far_lines_.ring = true;
  EXPECT_EQ(In(Reg::kModemStatus), Msr::kCts | Msr::kDsr | Msr::kRing) << "ring rising: no delta";

  uart_.Disconnect();
  far_lines_ = {};
  EXPECT_EQ(In(Reg::kModemStatus), Msr::kDeltaCts | Msr::kDeltaDsr | Msr::kTrailingEdgeRing);
}

TEST_F(Uart, ModemControlOutputFollowsDtrAndRtsChangesOnly) {
  Out(Reg::kModemControl, Mcr::kDtr | Mcr::kRts);
  Out(Reg::kModemControl, Mcr::kDtr | Mcr::kRts | Mcr::kOut2);  // OUT2 alone: no call
  Out(Reg::kModemControl, Mcr::kRts);
  const std::vector<std::pair<bool, bool>> expected = {{true, true}, {false, true}};
  EXPECT_EQ(modem_control_, expected);
  EXPECT_EQ(uart_.ModemControl(), std::pair(false, true));
}

TEST_F(Uart, DivisorLatchSitsBehindDataAndInterruptEnable) {
  Out(Reg::kInterruptEnable, Ier::kReceivedData);
  Out(Reg::kLineControl, pc::Lcr::kDivisorLatchAccess | 0x03);
  Out(Reg::kData, 0x80);
  Out(Reg::kInterruptEnable, 0x01);  // 0180h: 75 bit/s
  EXPECT_EQ(In(Reg::kData), 0x80);
  EXPECT_EQ(In(Reg::kInterruptEnable), 0x01);
  EXPECT_EQ(loads_, 0) << "a divisor write is no THR load";
  Out(Reg::kLineControl, 0x03);
  EXPECT_EQ(In(Reg::kInterruptEnable), Ier::kReceivedData);
  EXPECT_EQ(In(Reg::kLineStatus) & kThrEmpty, kThrEmpty);
}

TEST_F(Uart, OutputsComeAfterTheChangeSoTheFarSideAndTheRoutineMayCallBackIn) {
  // A far side with nobody on the line takes each byte as it is loaded, as
  // the port does; the interrupt's receiver reads IIR, as a routine does.
  pc::UartOutputs outputs = Recorders();
  outputs.transmit = [this] {
    if (const auto held = uart_.TransmitHolding()) uart_.TransmitTaken(held->load);
  };
  std::vector<std::uint8_t> ids;
  outputs.interrupt = [&](bool high) {
    levels_.push_back(high);
    ids.push_back(uart_.Read(Reg::kInterruptId));
  };
  uart_.SetOutputs(outputs);
  Out(Reg::kModemControl, Mcr::kOut2);
  Out(Reg::kInterruptEnable, Ier::kTransmitterEmpty);
  levels_.clear();
  ids.clear();

  Out(Reg::kData, 'z');
  EXPECT_EQ(In(Reg::kLineStatus) & kThrEmpty, kThrEmpty);
  EXPECT_EQ(levels_, (std::vector<bool>{true, false}));
  EXPECT_EQ(ids, (std::vector<std::uint8_t>{Iir::kTransmitterEmpty, Iir::kNonePending}))
      << "the routine's IIR read acknowledged the interrupt and lowered the line";
}

TEST_F(Uart, AFallAndARiseInQuickSuccessionReachTheReceiverAsTwoEdges) {
  // While the rise of the first byte is being delivered, the routine takes
  // the byte and the next one lands: an edge-triggered controller must see
  // the fall and the new rise, or it never requests the second byte.
  Out(Reg::kInterruptEnable, Ier::kReceivedData);
  Out(Reg::kModemControl, Mcr::kOut2);
  int rises = 0;
  pc::UartOutputs outputs = Recorders();
  outputs.interrupt = [&](bool high) {
    levels_.push_back(high);
    if (high && ++rises == 1) {
      EXPECT_EQ(uart_.Read(Reg::kData), '1');
      uart_.ReceiveByte('2');
    }
  };
  uart_.SetOutputs(outputs);
  uart_.ReceiveByte('1');
  EXPECT_EQ(levels_, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(uart_.InterruptOutput());
}

// Runs under ThreadSanitizer too: bytes arrive on one thread while another
// reads them, each under the machine's lock, the interrupt output posted to
// run after the lock is released as a machine wires it. Whatever the
// interleaving, the receiver sees every edge in turn (a rise, a fall, a
// rise...), none merged away, and ends on the chip's level.
TEST(UartUnderTheMachineLock, InterruptEdgesArriveInTurnWhenTwoThreadsRaceTheLine) {
  pc::MachineLock lock;
  pc::Uart8250 uart;
  std::vector<bool> calls;  // the receiver is called by one thread at a time
  pc::UartOutputs outputs;
  outputs.interrupt = [&](bool high) { lock.Post([&calls, high] { calls.push_back(high); }); };
  uart.SetOutputs(outputs);
  const auto locked = [&](auto call) {
    auto held = lock.Hold();
    call();
  };
  locked([&] {
    uart.Write(Reg::kInterruptEnable, Ier::kReceivedData);
    uart.Write(Reg::kModemControl, Mcr::kOut2);
  });
  constexpr int kBytes = 20000;
  std::thread far_side([&] {
    for (int i = 0; i < kBytes; ++i) locked([&] { uart.ReceiveByte(static_cast<std::uint8_t>(i)); });
  });
  for (int i = 0; i < kBytes; ++i) locked([&] { uart.Read(Reg::kData); });
  far_side.join();
  locked([&] { uart.Read(Reg::kData); });
  auto held = lock.Hold();
  ASSERT_FALSE(calls.empty());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(calls[i], i % 2 == 0) << "call " << i << " of " << calls.size();
  }
  EXPECT_FALSE(calls.back());
  EXPECT_FALSE(uart.InterruptOutput());
}

}  // namespace

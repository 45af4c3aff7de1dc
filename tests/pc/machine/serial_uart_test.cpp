// The UART, the interrupt controller and interrupt delivery, driven through
// their registers as the line code drives them.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine/serial_machine.h"
#include "pc/machine/uart8250.h"
#include "pc/machine/serial_test_pty.h"
#include "support/recording_wire.h"

namespace {

using pc::IoAccess;
using pc::IoDirection;
using serial_test::UnderLock;
using serial_test::WaitUntil;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kRbr = kCom1 + pc::UartRegister::kData;
constexpr std::uint16_t kIer = kCom1 + pc::UartRegister::kInterruptEnable;
constexpr std::uint16_t kIir = kCom1 + pc::UartRegister::kInterruptId;
constexpr std::uint16_t kMcr = kCom1 + pc::UartRegister::kModemControl;
constexpr std::uint16_t kLsr = kCom1 + pc::UartRegister::kLineStatus;
constexpr std::uint16_t kMsr = kCom1 + pc::UartRegister::kModemStatus;
constexpr std::uint8_t kIrq4Vector = 0x0C;
constexpr std::uint8_t kIrq4Bit = 0x10;
constexpr std::uint8_t kEoi = pc::Pic8259::kNonSpecificEoi;

// COM1 with a socket as its wire; the test holds the other end.
class UartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer_ = fds[1];
    machine_.AttachWire(1, serial_test::Recorded(pc::SerialWire::ForSocket(fds[0]), modem_control_));
    log_.Attach(machine_.Bus());
  }
  void TearDown() override {
    machine_.DetachWire(1);
    if (peer_ >= 0) close(peer_);
  }

  void SendFromPeer(std::uint8_t byte) { ASSERT_EQ(write(peer_, &byte, 1), 1); }
  bool DataReady() { return (machine_.In(kLsr) & pc::Lsr::kDataReady) != 0; }

  // A receive routine as the line code writes it: take the byte, end the
  // interrupt (unless told not to).
  void InstallReceiver(bool send_eoi = true) {
    const auto routine = machine_.Vectors().AddRoutine([this, send_eoi](pc::Registers&) {
      received_.push_back(machine_.In(kRbr));
      handler_thread_ = std::this_thread::get_id();
      if (send_eoi) machine_.Out(pc::Pic8259::kCommandPort, kEoi);
      calls_.fetch_add(1);
    });
    machine_.Vectors().Set(kIrq4Vector, routine);
  }

  pc::IoAccessLog log_;
  int peer_ = -1;
  std::shared_ptr<serial_test::ModemControlRecord> modem_control_ =
      std::make_shared<serial_test::ModemControlRecord>();
  std::atomic<int> calls_{0};
  std::vector<std::uint8_t> received_;  // written by the routine only
  std::thread::id handler_thread_{};
  // Last, so it goes first: its threads use everything above.
  pc::SerialMachine machine_;
};

struct GateCase {
  std::uint8_t ier;
  std::uint8_t mcr;
  bool unmask;
  bool interrupt;
};

class InterruptGate : public UartFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(InterruptGate, ReceivedByteInterruptsOnlyWhenUartOut2AndPicAllowIt) {
  const auto gate = GetParam();
  InstallReceiver();
  machine_.Out(kIer, gate.ier);
  machine_.Out(kMcr, gate.mcr);
  const std::uint8_t mask = machine_.In(pc::Pic8259::kMaskPort);
  if (gate.unmask) machine_.Out(pc::Pic8259::kMaskPort, static_cast<std::uint8_t>(mask & ~kIrq4Bit));

  SendFromPeer('Q');
  if (gate.interrupt) {
    ASSERT_TRUE(WaitUntil([&] { return calls_.load() == 1; }));
    EXPECT_EQ(received_, std::vector<std::uint8_t>{'Q'});
    EXPECT_NE(handler_thread_, std::this_thread::get_id());
    EXPECT_EQ(UnderLock(machine_.Lock(), [&] { return machine_.Pic().InService(); }), 0);  // the routine's EOI ended it
  } else {
    ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls_.load(), 0);
    EXPECT_EQ(machine_.In(kRbr), 'Q');  // still there for a polling reader
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gates, InterruptGate,
    ::testing::Values(GateCase{0x09, 0x0B, true, true},    // IER + OUT2 + unmasked
                      GateCase{0x01, 0x08, true, true},    // received data alone is enough
                      GateCase{0x00, 0x0B, true, false},   // IER off
                      GateCase{0x08, 0x0B, true, false},   // only modem status enabled
                      GateCase{0x09, 0x03, true, false},   // OUT2 low
                      GateCase{0x09, 0x0B, false, false}));  // IRQ 4 masked

TEST_F(UartFixture, NextInterruptWaitsForEndOfInterrupt) {
  InstallReceiver(/*send_eoi=*/false);
  machine_.Out(kIer, pc::Ier::kReceivedData);
  machine_.Out(kMcr, pc::Mcr::kDtr | pc::Mcr::kRts | pc::Mcr::kOut2);
  machine_.Out(pc::Pic8259::kMaskPort, 0x00);

  SendFromPeer('1');
  SendFromPeer('2');
  ASSERT_TRUE(WaitUntil([&] { return calls_.load() == 1; }));
  // The second byte is in RBR and requested, but IRQ 4 is still in service.
  ASSERT_TRUE(WaitUntil([&] { return UnderLock(machine_.Lock(), [&] { return machine_.Pic().Requests(); }) == kIrq4Bit; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls_.load(), 1);
  EXPECT_EQ(UnderLock(machine_.Lock(), [&] { return machine_.Pic().InService(); }), kIrq4Bit);

  machine_.Out(pc::Pic8259::kCommandPort, kEoi);
  ASSERT_TRUE(WaitUntil([&] { return calls_.load() == 2; }));
  EXPECT_EQ(received_, (std::vector<std::uint8_t>{'1', '2'}));
}

TEST_F(UartFixture, DisabledInterruptsHoldDeliveryUntilEnabled) {
  InstallReceiver();
  machine_.Out(kIer, pc::Ier::kReceivedData);
  machine_.Out(kMcr, pc::Mcr::kOut2);
  machine_.Out(pc::Pic8259::kMaskPort, 0x00);

  machine_.DisableInterrupts();
  SendFromPeer('x');
  ASSERT_TRUE(WaitUntil([&] { return UnderLock(machine_.Lock(), [&] { return machine_.Uart(1).InterruptOutput(); }); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls_.load(), 0);
  machine_.EnableInterrupts();
  EXPECT_TRUE(WaitUntil([&] { return calls_.load() == 1; }));
}

TEST_F(UartFixture, RegistersShowLinesAndInterruptIdentification) {
  // A connected socket: CTS, DSR and carrier up; THR empty; nothing pending.
  EXPECT_EQ(machine_.In(kMsr), pc::Msr::kCts | pc::Msr::kDsr | pc::Msr::kCarrier);
  EXPECT_EQ(machine_.In(kLsr), pc::Lsr::kTransmitterHoldingEmpty | pc::Lsr::kTransmitterEmpty);
  EXPECT_EQ(machine_.In(kIir), pc::Iir::kNonePending);

  machine_.Out(kIer, pc::Ier::kReceivedData | pc::Ier::kModemStatus);
  SendFromPeer('a');
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  EXPECT_EQ(machine_.In(kIir), pc::Iir::kReceivedData);
  EXPECT_FALSE(UnderLock(machine_.Lock(), [&] { return machine_.Uart(1).InterruptOutput(); })) << "OUT2 is low";
  machine_.Out(kMcr, pc::Mcr::kOut2);
  EXPECT_TRUE(UnderLock(machine_.Lock(), [&] { return machine_.Uart(1).InterruptOutput(); }));
  EXPECT_EQ(machine_.In(kRbr), 'a');
  EXPECT_FALSE(UnderLock(machine_.Lock(), [&] { return machine_.Uart(1).InterruptOutput(); }));

  // The caller goes: carrier, DSR fall with their delta bits, reported once.
  close(peer_);
  peer_ = -1;
  ASSERT_TRUE(WaitUntil([&] { return machine_.In(kIir) == pc::Iir::kModemStatus; }));
  EXPECT_EQ(machine_.In(kMsr), pc::Msr::kCts | pc::Msr::kDeltaDsr | pc::Msr::kDeltaCarrier);
  EXPECT_EQ(machine_.In(kMsr), pc::Msr::kCts);
  EXPECT_EQ(machine_.In(kIir), pc::Iir::kNonePending);
}

TEST_F(UartFixture, AccessLogRecordsEveryRegisterAccessInOrder) {
  log_.Clear();
  machine_.Out(kIer, 0x09);
  machine_.In(kLsr);
  machine_.In(0x1234);  // nobody answers: floating bus
  machine_.Out(pc::Pic8259::kCommandPort, kEoi);
  const std::vector<IoAccess> expected = {
      {IoDirection::kOut, kIer, 0x09},
      {IoDirection::kIn, kLsr, 0x60},
      {IoDirection::kIn, 0x1234, 0xFF},
      {IoDirection::kOut, 0x20, 0x20},
  };
  EXPECT_EQ(log_.Entries(), expected);
}

TEST_F(UartFixture, TransmittedBytesReachTheWireAndDtrChangesAreRecorded) {
  for (const char ch : std::string_view("AT\r")) {
    ASSERT_TRUE(machine_.Bus().WaitForBits(kLsr, pc::Lsr::kTransmitterHoldingEmpty,
                                           std::chrono::seconds(2)));
    machine_.Out(kRbr, static_cast<std::uint8_t>(ch));
  }
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    char ch = 0;
    if (recv(peer_, &ch, 1, MSG_DONTWAIT) == 1) got.push_back(ch);
    return got.size() == 3;
  }));
  EXPECT_EQ(got, "AT\r");

  machine_.Out(kMcr, 0x00);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  machine_.Out(kMcr, pc::Mcr::kDtr | pc::Mcr::kRts);
  const auto history = modem_control_->Events();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[0].dtr);
  EXPECT_TRUE(history[1].dtr);
  EXPECT_GE(history[1].at - history[0].at, std::chrono::milliseconds(20));
}

TEST_F(UartFixture, FossilInputPurgeDropsTheReceivedByteAndTheHostsUnreadBytes) {
  machine_.InstallFossilDriver();
  for (const char ch : std::string_view("abc")) SendFromPeer(static_cast<std::uint8_t>(ch));
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  pc::Registers purge;
  purge.ax = pc::MakeWord(pc::FossilFunction::kPurgeInput, 0);
  purge.dx = 0;  // COM1
  machine_.Interrupt(pc::kFossilVector, purge);
  EXPECT_FALSE(DataReady());
  SendFromPeer('z');
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  EXPECT_EQ(machine_.In(kRbr), 'z') << "nothing from before the purge came after it";
}

TEST(SerialMachine, ComPortWithoutWireHasNoCarrierNoDataAndCtsLow) {
  pc::SerialMachine machine;
  for (const auto& port : pc::kComPorts) {
    EXPECT_EQ(machine.In(port.base + pc::UartRegister::kModemStatus), 0) << std::hex << port.base;
    EXPECT_EQ(machine.In(port.base + pc::UartRegister::kLineStatus) & pc::Lsr::kDataReady, 0);
    // A byte sent into no wire leaves THR empty: the line code never stalls.
    machine.Out(port.base, 'x');
    EXPECT_TRUE(machine.In(port.base + pc::UartRegister::kLineStatus) &
                pc::Lsr::kTransmitterHoldingEmpty);
  }
  EXPECT_FALSE(machine.Bus().WaitForBits(0x3F8 + pc::UartRegister::kModemStatus, pc::Msr::kCts,
                                         std::chrono::milliseconds(20)));
}

TEST(SerialMachine, SavedVectorIsRestoredExactly) {
  pc::SerialMachine machine;
  const pc::FarAddress bios = machine.Vectors().Get(kIrq4Vector);
  ASSERT_FALSE(bios.IsNull());
  int ours = 0;
  const auto routine = machine.Vectors().AddRoutine([&](pc::Registers&) { ++ours; });
  machine.Vectors().Set(kIrq4Vector, routine);
  pc::Registers regs;
  EXPECT_TRUE(machine.Vectors().Call(kIrq4Vector, regs));
  EXPECT_EQ(ours, 1);
  machine.Vectors().Set(kIrq4Vector, bios);
  EXPECT_EQ(machine.Vectors().Get(kIrq4Vector), bios);
  machine.Vectors().Call(kIrq4Vector, regs);
  EXPECT_EQ(ours, 1);
}

TEST(Pic8259, SharedLineAndPriorityAndSpecificEoi) {
  pc::Pic8259 pic(0x00);
  pic.SetIrqLevel(4, 0x01, true);   // COM1
  pic.SetIrqLevel(4, 0x04, true);   // COM3 on the same line: no new edge
  pic.SetIrqLevel(3, 0x02, true);
  EXPECT_EQ(pic.Requests(), 0x18);
  EXPECT_EQ(pic.Acknowledge(), 0x0B);  // IRQ 3 first
  EXPECT_EQ(pic.Acknowledge(), std::nullopt) << "IRQ 4 waits behind IRQ 3";
  pic.Write(pc::PicRegister::kCommand, 0x63);  // specific EOI for IRQ 3
  EXPECT_EQ(pic.Acknowledge(), 0x0C);
  pic.SetIrqLevel(4, 0x01, false);
  pic.SetIrqLevel(4, 0x04, false);
  pic.Write(pc::PicRegister::kCommand, pc::Pic8259::kNonSpecificEoi);
  EXPECT_EQ(pic.InService(), 0);
  pic.Write(pc::PicRegister::kMask, 0x10);
  pic.SetIrqLevel(4, 0x01, true);
  EXPECT_EQ(pic.Acknowledge(), std::nullopt) << "masked";
  pic.Write(pc::PicRegister::kCommand, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.Read(pc::PicRegister::kCommand), 0);
  pic.Write(pc::PicRegister::kCommand, 0x0A);  // OCW3: read IRR
  EXPECT_EQ(pic.Read(pc::PicRegister::kCommand), 0x10);
  EXPECT_EQ(pic.Read(pc::PicRegister::kMask), 0x10);
}

// A status port whose bit comes up just after the waiter has read it, as
// when the port's thread hands THR on between the program's IN and its wait.
class LateStatus final : public pc::IoDevice {
 public:
  std::uint8_t Read(std::uint16_t) override {
    const std::uint8_t value = ready_ ? 0x01 : 0x00;
    ready_ = true;
    ++changes_;
    return value;
  }
  void Write(std::uint16_t, std::uint8_t) override {}
  std::uint64_t ChangeCount() const override { return changes_; }

 private:
  bool ready_ = false;
  std::uint64_t changes_ = 0;
};

TEST(IoBusWait, AChangeBetweenTheReadAndTheWaitIsNotSleptThrough) {
  // Nothing else will ever change the device: a waiter that missed the
  // change sleeps to its bound, far longer than the test allows it.
  pc::IoBus bus;
  LateStatus status;
  bus.Map(0x100, 1, status);
  auto waited = std::async(std::launch::async, [&] {
    return bus.WaitForBits(0x100, 0x01, std::chrono::seconds(20));
  });
  ASSERT_TRUE(waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
      << "the waiter slept through the change";
  EXPECT_TRUE(waited.get());
}

// A device that answers each read with its offset and keeps the offsets
// written to it.
class OffsetDevice final : public pc::IoDevice {
 public:
  std::uint8_t Read(std::uint16_t offset) override { return static_cast<std::uint8_t>(0x40 | offset); }
  void Write(std::uint16_t offset, std::uint8_t) override { written.push_back(offset); }
  std::vector<std::uint16_t> written;
};

TEST(IoBus, ADeviceAnswersItsOwnPortsOnlyAtOffsetsFromItsFirst) {
  pc::IoBus bus;
  OffsetDevice device;
  bus.Map(0x100, 8, device);
  EXPECT_EQ(bus.In(0x0FF), 0xFF);  // the floating bus on either side
  EXPECT_EQ(bus.In(0x100), 0x40);
  EXPECT_EQ(bus.In(0x107), 0x47);
  EXPECT_EQ(bus.In(0x108), 0xFF);
  for (const std::uint16_t port : std::initializer_list<std::uint16_t>{0x0FF, 0x100, 0x107, 0x108}) {
    bus.Out(port, 0x5A);
  }
  EXPECT_EQ(device.written, (std::vector<std::uint16_t>{0, 7}));
}

// A waiter blocked on the 8250's status is woken the moment a byte lands.
// The wait's bound is far longer than the test allows it, so a missing
// wake-up shows as a waiter still blocked, not as a slow one.
TEST(IoBusWait, AByteLandingWakesAWaiterBlockedOnTheStatus) {
  pc::IoBus bus;
  pc::Uart8250 uart;
  bus.Map(kCom1, 8, uart);
  pc::IoAccessLog log;
  log.Attach(bus);
  auto waited = std::async(std::launch::async, [&] {
    return bus.WaitForBits(kLsr, pc::Lsr::kDataReady, std::chrono::seconds(20));
  });
  ASSERT_TRUE(WaitUntil([&] { return !log.ForPort(kLsr).empty(); }));
  // Time to get from its reading into its wait: a byte that came sooner
  // would be caught by the change count rather than the wake-up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    auto held = bus.Lock().Hold();
    uart.ReceiveByte('k');
  }
  ASSERT_TRUE(waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready) << "the waiter was not woken";
  EXPECT_TRUE(waited.get());
  // One reading before the wait and one after the wake-up: it slept between.
  EXPECT_EQ(log.ForPort(kLsr).size(), 2u);
}

}  // namespace

namespace {

// A wire whose far side never takes a byte: its descriptor (a pipe's read
// end) never polls writable, and a write would block.
class StuckWire final : public pc::SerialWire {
 public:
  StuckWire() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    write_end_ = fds[1];
  }
  ~StuckWire() override {
    close(read_end_);
    close(write_end_);
  }
  int Fd() const override { return read_end_; }
  pc::ModemInputs ReadModemInputs() override { return {true, true, false, true}; }
  bool PeerGone() override { return false; }
  pc::WireTransfer Read(std::span<std::uint8_t>) override { return {}; }
  pc::WireTransfer Write(std::span<const std::uint8_t>) override { return {}; }
  void DiscardInput() override {}
  void SetModemOutputs(bool, bool) override {}

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

// THR empties as soon as its byte has gone to the host's buffer, which holds
// more than a 16550's FIFO; only a full buffer keeps THR full, and the
// transmitter never shows empty while the buffer waits for the wire.
TEST(SerialMachine, ThrEmptiesIntoTheHostBufferUntilItIsFull) {
  pc::SerialMachine machine;
  machine.AttachWire(1, std::make_unique<StuckWire>());
  constexpr std::uint8_t kThre = pc::Lsr::kTransmitterHoldingEmpty;
  constexpr std::uint8_t kTemt = pc::Lsr::kTransmitterEmpty;
  ASSERT_EQ(machine.In(kLsr) & (kThre | kTemt), kThre | kTemt);
  std::size_t taken = 0;
  while (taken < 4096 && (machine.In(kLsr) & kThre) != 0) {
    machine.Out(kRbr, static_cast<std::uint8_t>(taken));
    ++taken;
    // The byte left THR before the OUT returned (THRE), for a buffer that
    // has not reached the wire (no TEMT).
    if ((machine.In(kLsr) & kThre) != 0) {
      ASSERT_EQ(machine.In(kLsr) & kTemt, 0) << taken;
    }
  }
  EXPECT_GE(taken, 17u) << "a 16-byte FIFO and THR at least";
  EXPECT_LT(taken, 4096u) << "a far side that takes nothing must stop the program";
  EXPECT_FALSE(machine.Bus().WaitForBits(kLsr, kThre, std::chrono::milliseconds(100)));
}

}  // namespace

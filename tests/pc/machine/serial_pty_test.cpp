// COM1 wired to a pty: bytes from the far end reach an installed receive
// routine on the interrupt thread, bytes written to THR reach the far end.
#include <poll.h>

#include <array>
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_test_pty.h"

namespace {

using serial_test::Pty;
using serial_test::WaitUntil;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint8_t kIrq4Vector = 0x0C;

// A receive ring shaped like the line code's: the routine alone writes the
// head and the slots, the reader alone the tail; the count is shared through
// indivisible increments and decrements only. It holds a whole test stream:
// the port feeds RBR as fast as the routine reads it, not at a baud rate, so
// on a busy machine the routine can fill the line code's 2048 bytes before
// the reader's thread runs again, and the test is of order, not of room.
class Ring {
 public:
  static constexpr std::size_t kSlots = 4097;
  static constexpr std::uint16_t kCapacity = 4096;

  bool Put(std::uint8_t ch) {
    if (count_.load() >= kCapacity) return false;
    slots_[head_] = ch;
    head_ = head_ == kSlots - 1 ? 0 : head_ + 1;
    count_.fetch_add(1);
    return true;
  }
  bool Waiting() const { return count_.load() != 0; }
  std::uint8_t Take() {
    const auto ch = slots_[tail_];
    tail_ = tail_ == kSlots - 1 ? 0 : tail_ + 1;
    count_.fetch_sub(1);
    return ch;
  }

 private:
  std::array<std::uint8_t, kSlots> slots_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::atomic<std::uint16_t> count_{0};
};

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override { machine_.AttachWire(1, pty_.SlaveWire()); }

  // Takes COM1 over as the line code does and returns what it saved.
  void OpenPort() {
    saved_vector_ = machine_.Vectors().Get(kIrq4Vector);
    const auto routine = machine_.Vectors().AddRoutine([this](pc::Registers&) {
      machine_.EnableInterrupts();
      const auto ch = machine_.In(kCom1);
      if (!ring_.Put(ch)) overflow_.store(true);
      machine_.DisableInterrupts();
      machine_.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
    });
    machine_.Out(kCom1 + pc::UartRegister::kInterruptEnable,
                 pc::Ier::kReceivedData | pc::Ier::kModemStatus);
    machine_.Out(kCom1 + pc::UartRegister::kModemControl,
                 pc::Mcr::kDtr | pc::Mcr::kRts | pc::Mcr::kOut2);
    machine_.Vectors().Set(kIrq4Vector, routine);
    const auto mask = machine_.In(pc::Pic8259::kMaskPort);
    machine_.Out(pc::Pic8259::kMaskPort, static_cast<std::uint8_t>(mask & ~0x10));
    for (std::uint16_t reg = 0; reg <= pc::UartRegister::kLineStatus; ++reg) machine_.In(kCom1 + reg);
    machine_.In(kCom1 + pc::UartRegister::kModemStatus);
    machine_.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
  }

  Pty pty_;
  Ring ring_;
  std::atomic<bool> overflow_{false};
  pc::FarAddress saved_vector_{};
  // Last, so it goes first: its interrupt thread fills the ring.
  pc::SerialMachine machine_;
};

// Runs under ThreadSanitizer too: the routine fills the ring on the
// interrupt thread while this thread empties it.
TEST_F(PtyLine, StreamedBytesReachTheRingInOrderWhileTheMainFlowReads) {
  OpenPort();
  std::string sent;
  constexpr int kStream = 3000;  // more than the line code's ring, less than this one's
  static_assert(kStream <= Ring::kCapacity);
  for (int i = 0; i < kStream; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  std::thread caller([&] { pty_.Write(sent); });

  std::string got;
  const bool all = WaitUntil(
      [&] {
        while (ring_.Waiting()) got.push_back(static_cast<char>(ring_.Take()));
        return got.size() >= sent.size();
      },
      std::chrono::seconds(20));
  caller.join();
  ASSERT_TRUE(all) << got.size() << " of " << sent.size();
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(overflow_.load());
}

TEST_F(PtyLine, LineActivityWakesAWaitingMainFlow) {
  OpenPort();
  machine_.DrainLineActivity();
  pollfd entry{machine_.LineActivityFd(), POLLIN, 0};
  EXPECT_EQ(poll(&entry, 1, 20), 0) << "quiet line, no wake-up";
  pty_.Write("k");
  EXPECT_EQ(poll(&entry, 1, 5000), 1);
  ASSERT_TRUE(WaitUntil([&] { return ring_.Waiting(); }));
  EXPECT_EQ(ring_.Take(), 'k');
}

TEST_F(PtyLine, TransmitHoldingRegisterBytesArriveAtTheFarEnd) {
  const std::string text = "Returning to BBS\r\n\x1b[0m\xf9";
  for (const char ch : text) {
    ASSERT_TRUE(machine_.Bus().WaitForBits(kCom1 + pc::UartRegister::kLineStatus,
                                           pc::Lsr::kTransmitterHoldingEmpty,
                                           std::chrono::seconds(3)));
    machine_.Out(kCom1, static_cast<std::uint8_t>(ch));
  }
  EXPECT_EQ(pty_.Read(text.size()), text);
}

TEST_F(PtyLine, CarrierIsTheFarEndBeingOpenAndCtsIsHigh) {
  constexpr auto kMsr = kCom1 + pc::UartRegister::kModemStatus;
  EXPECT_EQ(machine_.In(kMsr) & (pc::Msr::kCarrier | pc::Msr::kCts),
            pc::Msr::kCarrier | pc::Msr::kCts);
  pty_.CloseMaster();
  EXPECT_EQ(machine_.In(kMsr) & (pc::Msr::kCarrier | pc::Msr::kCts), pc::Msr::kCts);
  // Bytes for a caller who has gone do not block the transmitter.
  machine_.Out(kCom1, 'x');
  EXPECT_TRUE(machine_.Bus().WaitForBits(kCom1 + pc::UartRegister::kLineStatus,
                                         pc::Lsr::kTransmitterHoldingEmpty,
                                         std::chrono::seconds(1)));
}

TEST_F(PtyLine, TransmitterWaitIsBoundedWhenTheFarEndStopsReading) {
  // Nobody reads the master: the pty's buffer fills and THR stays full.
  bool stalled = false;
  for (int i = 0; i < 200000 && !stalled; ++i) {
    stalled = !machine_.Bus().WaitForBits(kCom1 + pc::UartRegister::kLineStatus,
                                          pc::Lsr::kTransmitterHoldingEmpty,
                                          std::chrono::milliseconds(200));
    if (!stalled) machine_.Out(kCom1, 'z');
  }
  EXPECT_TRUE(stalled);
}

}  // namespace

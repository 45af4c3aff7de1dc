// The FOSSIL driver model on INT 14h.
#include <gtest/gtest.h>

#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_test_pty.h"
#include "support/recording_wire.h"

namespace {

using pc::MakeWord;
using pc::Registers;
using serial_test::Pty;
using serial_test::WaitUntil;

// Makes one call as a DOS program would: function in AH, its argument in AL, port in DX. The
// registers come back as the handler left them.
Registers Int14(pc::SerialMachine& machine, std::uint8_t ah, std::uint8_t al, std::uint16_t dx) {
  Registers regs;
  regs.ax = MakeWord(ah, al);
  regs.dx = dx;
  machine.Interrupt(pc::kFossilVector, regs);
  return regs;
}

TEST(FossilDriver, WithoutDriverInt14LeavesRegistersAsTheyWere) {
  pc::SerialMachine machine;
  Registers regs;
  // A program detects the driver by function 04h answering 0x1954 in AX, so unchanged registers
  // tell it that there is none.
  regs.ax = 0x0400;
  regs.bx = 0x4F50;
  regs.dx = 1;
  const Registers before = regs;
  machine.Interrupt(pc::kFossilVector, regs);
  EXPECT_EQ(regs, before);
}

TEST(FossilDriver, RemovingTheDriverRestoresTheFormerVector) {
  pc::SerialMachine machine;
  const auto before = machine.Vectors().Get(pc::kFossilVector);
  machine.InstallFossilDriver();
  EXPECT_NE(machine.Vectors().Get(pc::kFossilVector), before);
  EXPECT_EQ(Int14(machine, 0x04, 0, 0).ax, 0x1954);
  machine.RemoveFossilDriver();
  EXPECT_EQ(machine.Vectors().Get(pc::kFossilVector), before);
  // This is just AH 04h and AL 0 coming back untouched.
  EXPECT_EQ(Int14(machine, 0x04, 0, 0).ax, 0x0400);
}

class FossilOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AttachWire(2, serial_test::Recorded(pty_.SlaveWire(), modem_control_));
    // The bound on a blocked send, kept short because the timeout test waits it out.
    machine_.InstallFossilDriver(std::chrono::milliseconds(300));
  }
  // DX and Active count ports from 0, AttachWire and DetachWire from 1, so 1 here and 2 there are
  // the same port.
  static constexpr std::uint16_t kCom2 = 1;  // DX for COM2
  Pty pty_;
  std::shared_ptr<serial_test::ModemControlRecord> modem_control_ =
      std::make_shared<serial_test::ModemControlRecord>();
  // Declared last, so it is destroyed while the pty and the record behind its wire still exist.
  pc::SerialMachine machine_;
};

TEST_F(FossilOnPty, ActivateAnswersSignatureAndRaisesDtr) {
  // DTR is lowered first, so the bit read back below can only come from the activation.
  machine_.Out(0x2F8 + pc::UartRegister::kModemControl, 0);
  const auto regs = Int14(machine_, 0x04, 0, kCom2);
  EXPECT_EQ(regs.ax, 0x1954);
  EXPECT_EQ(regs.bh(), 5) << "revision";
  EXPECT_TRUE(machine_.Fossil()->Active(1));
  EXPECT_EQ(machine_.In(0x2F8 + pc::UartRegister::kModemControl) & pc::Mcr::kDtr, pc::Mcr::kDtr);
  EXPECT_NE(Int14(machine_, 0x04, 0, 7).ax, 0x1954) << "no such port";
}

TEST_F(FossilOnPty, StatusShowsDataReadyCarrierAndTransmitterBits) {
  Int14(machine_, 0x04, 0, kCom2);
  auto status = Int14(machine_, 0x03, 0, kCom2);
  // 0x20 for the holding register and 0x40 for the shift register, both empty, with data ready
  // (0x01) clear.
  EXPECT_EQ(status.ah(), 0x60) << "nothing waiting, transmitter empty";
  EXPECT_EQ(status.al(), 0x88) << "carrier, bit 3 always set";

  pty_.Write("hi");
  // Bytes cross the pty in their own time. Only the first is sure to be there after this; the
  // receive call waits for the second.
  ASSERT_TRUE(WaitUntil([&] { return (Int14(machine_, 0x03, 0, kCom2).ah() & 0x01) != 0; }));
  EXPECT_EQ(Int14(machine_, 0x0C, 0, kCom2).ax, 'h') << "peek leaves it";
  EXPECT_EQ(Int14(machine_, 0x02, 0, kCom2).al(), 'h');
  EXPECT_EQ(Int14(machine_, 0x02, 0, kCom2).al(), 'i');

  pty_.CloseMaster();
  status = Int14(machine_, 0x03, 0, kCom2);
  EXPECT_EQ(status.al() & 0x80, 0) << "carrier gone with the far end";
  EXPECT_EQ(Int14(machine_, 0x02, 0, kCom2).ax, 0) << "receive gives up without carrier";
}

TEST_F(FossilOnPty, SendDtrAndBlocksReachTheWire) {
  Int14(machine_, 0x04, 0, kCom2);
  Int14(machine_, 0x01, 'O', kCom2);
  Int14(machine_, 0x01, 'K', kCom2);
  EXPECT_EQ(pty_.Read(2), "OK");

  Int14(machine_, 0x06, 0, kCom2);
  Int14(machine_, 0x06, 1, kCom2);
  const auto history = modem_control_->Events();
  // Just the two DTR calls: activation and the sends before them have recorded nothing.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[0].dtr);
  EXPECT_TRUE(history[1].dtr);

  std::array<std::uint8_t, 5> out = {'h', 'e', 'l', 'l', 'o'};
  Registers regs;
  regs.ax = 0x1900;
  regs.cx = out.size();
  regs.dx = kCom2;
  // Map makes the array reachable through a segment value, and the call returns in AX how many
  // bytes it took.
  regs.es = machine_.Memory().Map(out);
  machine_.Interrupt(pc::kFossilVector, regs);
  EXPECT_EQ(regs.ax, 5);
  EXPECT_EQ(pty_.Read(5), "hello");

  pty_.Write("abc");
  std::array<std::uint8_t, 8> in{};
  regs = {};
  regs.ax = 0x1800;
  regs.cx = in.size();
  regs.dx = kCom2;
  regs.es = machine_.Memory().Map(in);
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    // The call overwrites AX with its count, so each round starts from a fresh copy. A block read
    // may return only part, such as "a" and then "bc", so the pieces are added up.
    Registers call = regs;
    machine_.Interrupt(pc::kFossilVector, call);
    got.append(in.begin(), in.begin() + call.ax);
    return got.size() >= 3;
  }));
  EXPECT_EQ(got, "abc");
}

TEST_F(FossilOnPty, SendGivesUpAfterItsBoundAndStatusReportsTheTimeout) {
  Int14(machine_, 0x04, 0, kCom2);
  Int14(machine_, 0x0F, 0x02, kCom2);  // CTS/RTS flow control
  // Flow control is already on, so with CTS low the byte cannot leave and the send has to run into
  // its bound.
  machine_.DetachWire(2);               // no wire: CTS low
  const auto start = std::chrono::steady_clock::now();
  Int14(machine_, 0x01, 'x', kCom2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Reading the status clears the timeout bit, so the same call just below finds it gone.
  EXPECT_EQ(Int14(machine_, 0x03, 0, kCom2).ah() & 0x80, 0x80);
  EXPECT_EQ(Int14(machine_, 0x03, 0, kCom2).ah() & 0x80, 0) << "reported once";
}

}  // namespace

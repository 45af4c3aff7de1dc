// The FOSSIL calls: the registers each operation loads, what it makes of the
// answer, the hang-up sequence, and the calls end to end on a pty.
#include "line/fossil.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_test_pty.h"
#include "support/recording_wire.h"

namespace {

using pc::Registers;

// An INT 14h that records every register set and answers with a script.
struct RecordingDriver {
  // Each entry is copied before the answer is applied, so it shows the registers as the caller
  // loaded them.
  std::vector<Registers> calls;
  // The default answer changes nothing, so the caller gets its own AX back, as if no one had
  // served the call.
  std::function<void(Registers&)> answer = [](Registers&) {};
  // Carrier as status function 03h reports it, per call.
  std::vector<bool> carrier_answers;

  // The returned function holds a pointer to this object, so the driver must outlive it and stay
  // at the same address.
  line::Int14Entry Entry() {
    return [this](Registers& regs) {
      calls.push_back(regs);
      // Scripted carrier answers come before the general answer and are used up one per status
      // call; once the list is empty, status calls fall through to answer. The two values differ
      // only in bit 0x80, the carrier.
      if (regs.ah() == 0x03 && !carrier_answers.empty()) {
        regs.ax = carrier_answers.front() ? 0x6088 : 0x6008;
        carrier_answers.erase(carrier_answers.begin());
        return;
      }
      answer(regs);
    };
  }
};

// Registers not named here keep their defaults and still take part in the comparison, so a stray
// value in ES, for example, would fail a test.
Registers Regs(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  return regs;
}

class FossilCalls : public ::testing::Test {
 protected:
  RecordingDriver driver_;
  pc::ManualClock clock_;
  // Declared last because it is built from the driver and the clock above it.
  line::Fossil fossil_{driver_.Entry(), clock_};
};

TEST_F(FossilCalls, InitLoadsZeroBasedPortAndKeepsItOnSignature) {
  EXPECT_EQ(fossil_.FossilPort(), 0) << "at start";
  driver_.answer = [](Registers& regs) { regs.ax = 0x1954; };
  EXPECT_TRUE(fossil_.FossilInit(2));
  ASSERT_EQ(driver_.calls.size(), 1u);
  // Callers count ports from 1 and the driver from 0, so port 2 travels as DX = 1.
  EXPECT_EQ(driver_.calls[0], Regs(0x0400, 0x4F50, 0, 1));
  EXPECT_EQ(fossil_.FossilPort(), 1);

  fossil_.FossilSend('x');
  EXPECT_EQ(driver_.calls.back(), Regs(0x0178, 0, 0, 1)) << "sends go to the activated port";
  fossil_.FossilDeinit(2);
  EXPECT_EQ(driver_.calls.back(), Regs(0x0500, 0, 0, 1));
  // 255 stands for no active port, both after a release and after a failed activation.
  EXPECT_EQ(fossil_.FossilPort(), 255);
}

TEST_F(FossilCalls, InitFailsOnAnyOtherAnswer) {
  // 0x0400 is AX coming back untouched, and 0x1955 misses the signature by one.
  for (const int answer : {0x0400, 0x0000, 0x1955}) {
    driver_.answer = [answer](Registers& regs) { regs.ax = static_cast<std::uint16_t>(answer); };
    EXPECT_FALSE(fossil_.FossilInit(1)) << std::hex << answer;
    EXPECT_EQ(fossil_.FossilPort(), 255);
  }
}

TEST_F(FossilCalls, EachOperationLoadsItsRegisters) {
  struct Row {
    const char* name;
    std::function<void(line::Fossil&)> call;
    // Operations that take a port number send it less one in DX, so SetDtr(4, 1) expects 3.
    // SetCursor(80, 25) packs the zero-based row 24 and column 79 as 0x18 and 0x4F.
    Registers expected;
  };
  // FossilPort is 0 at start: the current port's calls carry DX = 0.
  const std::vector<Row> rows = {
      {"SendString", [](auto& f) { f.FossilSendString("A"); }, Regs(0x0141, 0, 0, 0)},
      {"Receive", [](auto& f) { f.FossilReceive(); }, Regs(0x0200, 0, 0, 0)},
      {"DataReady", [](auto& f) { f.FossilDataReady(); }, Regs(0x0300, 0, 0, 0)},
      {"Carrier", [](auto& f) { f.FossilCarrier(); }, Regs(0x0300, 0, 0, 0)},
      {"SetDtr", [](auto& f) { f.FossilSetDtr(4, 1); }, Regs(0x0601, 0, 0, 3)},
      {"FlushOutput", [](auto& f) { f.FossilFlushOutput(2); }, Regs(0x0800, 0, 0, 1)},
      {"PurgeOutput", [](auto& f) { f.FossilPurgeOutput(2); }, Regs(0x0900, 0, 0, 1)},
      {"PurgeInput", [](auto& f) { f.FossilPurgeInput(3); }, Regs(0x0A00, 0, 0, 2)},
      {"SendNoWait", [](auto& f) { f.FossilSendNoWait(0x2B); }, Regs(0x0B2B, 0, 0, 0)},
      {"Peek", [](auto& f) { f.FossilPeek(); }, Regs(0x0C00, 0, 0, 0)},
      {"KeyNoWait", [](auto& f) { f.FossilKeyNoWait(); }, Regs(0x0D00, 0, 0, 0)},
      {"KeyWait", [](auto& f) { f.FossilKeyWait(); }, Regs(0x0E00, 0, 0, 0)},
      {"FlowControl", [](auto& f) { f.FossilFlowControl(0x0B); }, Regs(0x0F0B, 0, 0, 0)},
      {"BreakCheck", [](auto& f) { f.FossilBreakCheck(1, 1); }, Regs(0x1001, 0, 0, 0)},
      {"TransmitterOff", [](auto& f) { f.FossilTransmitterOff(2); }, Regs(0x1002, 0, 0, 1)},
      {"SetCursor", [](auto& f) { f.FossilSetCursor(80, 25); }, Regs(0x1100, 0, 0, 0x184F)},
      {"GetCursor", [](auto& f) { f.FossilGetCursor(); }, Regs(0x1200, 0, 0, 0)},
      {"WriteAnsi", [](auto& f) { f.FossilWriteAnsi('Z'); }, Regs(0x135A, 0, 0, 0)},
      {"Watchdog", [](auto& f) { f.FossilWatchdog(true); }, Regs(0x1401, 0, 0, 0)},
      {"WriteBios", [](auto& f) { f.FossilWriteBios('Z'); }, Regs(0x155A, 0, 0, 0)},
      {"Reboot", [](auto& f) { f.FossilReboot(true); }, Regs(0x1701, 0, 0, 0)},
  };
  for (const auto& row : rows) {
    // Cleared for each row, so the size check proves that one operation makes exactly one driver
    // call.
    driver_.calls.clear();
    row.call(fossil_);
    ASSERT_EQ(driver_.calls.size(), 1u) << row.name;
    EXPECT_EQ(driver_.calls[0], row.expected) << row.name;
  }

  driver_.calls.clear();
  // The segment goes into ES and the offset into DX. The default answer leaves AX as loaded, which
  // must count as a refusal.
  EXPECT_FALSE(fossil_.FossilTimerChain(true, {0x1234, 0x5678})) << "AX left at 1601h";
  Registers timer = Regs(0x1601, 0, 0, 0x5678);
  timer.es = 0x1234;
  EXPECT_EQ(driver_.calls.at(0), timer);
}

TEST_F(FossilCalls, StatusAnswerIsReadForDataAndCarrierSeparately) {
  driver_.answer = [](Registers& regs) {
    if (regs.ah() == 0x03) regs.ax = 0x0100;  // data waiting, no carrier
  };
  // Both questions use function 03h but test different bits: 0x0100 for waiting data, 0x0080 for
  // the carrier. Each answer sets just one of them, so a mixed-up mask fails.
  EXPECT_TRUE(fossil_.FossilDataReady());
  EXPECT_FALSE(fossil_.FossilCarrier());
  driver_.answer = [](Registers& regs) {
    if (regs.ah() == 0x03) regs.ax = 0x0080;
  };
  EXPECT_FALSE(fossil_.FossilDataReady());
  EXPECT_TRUE(fossil_.FossilCarrier());
  driver_.answer = [](Registers& regs) { regs.ax = 0x0012; };
  driver_.calls.clear();
  EXPECT_EQ(fossil_.FossilReceive(), 0x12);
}

TEST_F(FossilCalls, GetCursorIsOneBased) {
  driver_.answer = [](Registers& regs) { regs.dx = 0x0409; };  // row 4, column 9, 0-based
  // DH holds the row and DL the column, so 0x0409 becomes row 5, column 10 once both are raised by
  // one.
  EXPECT_EQ(fossil_.FossilGetCursor().column, 10);
  EXPECT_EQ(fossil_.FossilGetCursor().row, 5);
  EXPECT_EQ(fossil_.FossilCursorColumn(), 10);
  EXPECT_EQ(fossil_.FossilCursorRow(), 5);
}

TEST_F(FossilCalls, HangupWithCarrierDropsDtrFor700MsThenSendsEscapeIfCarrierSurvives) {
  driver_.answer = [](Registers& regs) {
    if (regs.ah() == 0x04) regs.ax = 0x1954;
  };
  ASSERT_TRUE(fossil_.FossilInit(3));
  driver_.calls.clear();
  // The first answer is the carrier check before DTR drops, the second the check after it is
  // raised again. Both report a carrier, so the hang-up has to go on to the escape.
  driver_.carrier_answers = {true, true};
  fossil_.FossilHangup();
  const std::vector<Registers> expected = {
      Regs(0x0300, 0, 0, 2), Regs(0x0600, 0, 0, 2), Regs(0x0601, 0, 0, 2), Regs(0x0300, 0, 0, 2),
      Regs(0x012B, 0, 0, 2), Regs(0x012B, 0, 0, 2), Regs(0x012B, 0, 0, 2),
  };
  EXPECT_EQ(driver_.calls, expected) << "exactly three '+', no CR";
  EXPECT_EQ(clock_.SleptMs(), 700);
}

TEST_F(FossilCalls, HangupWhenCarrierDropsWithDtrSendsNoEscape) {
  // With the carrier gone at the second check the sequence ends after four calls: status, DTR
  // down, DTR up, status.
  driver_.carrier_answers = {true, false};
  fossil_.FossilHangup();
  ASSERT_EQ(driver_.calls.size(), 4u);
  EXPECT_EQ(driver_.calls[3].ah(), 0x03);
}

TEST_F(FossilCalls, HangupWithoutCarrierDoesNothing) {
  driver_.carrier_answers = {false};
  fossil_.FossilHangup();
  // A single status call means that DTR was never touched, and no time was slept either.
  ASSERT_EQ(driver_.calls.size(), 1u);
  EXPECT_EQ(driver_.calls[0].ah(), 0x03);
  EXPECT_EQ(clock_.SleptMs(), 0);
}

TEST_F(FossilCalls, StatusTimeoutTogglesDtr) {
  driver_.answer = [](Registers& regs) {
    // 0x8008 has the top bit of AX set, the timeout flag; without it DTR would have no reason to
    // move.
    if (regs.ah() == 0x03) regs.ax = 0x8008;
  };
  fossil_.FossilResetDtrOnTimeout();
  ASSERT_EQ(driver_.calls.size(), 3u);
  EXPECT_EQ(driver_.calls[1], Regs(0x0600, 0, 0, 0));
  EXPECT_EQ(driver_.calls[2], Regs(0x0601, 0, 0, 0));
}

TEST(FossilOnMachine, NoDriverMeansActivationFails) {
  // No FOSSIL driver is installed on this machine, so nothing can answer with the signature.
  pc::SerialMachine machine;
  pc::ManualClock clock;
  line::Fossil fossil(machine, clock);
  EXPECT_FALSE(fossil.FossilInit(1));
  EXPECT_EQ(fossil.FossilPort(), 255);
}

TEST(FossilOnMachine, HangupOnAPtyDropsDtrAndSendsOnlyTheEscape) {
  serial_test::Pty pty;
  pc::SerialMachine machine;
  auto modem_control = std::make_shared<serial_test::ModemControlRecord>();
  machine.AttachWire(1, serial_test::Recorded(pty.SlaveWire(), modem_control));
  machine.InstallFossilDriver();
  // The real clock is needed because the gap between the two DTR events is measured below.
  pc::SystemClock clock;
  line::Fossil fossil(machine, clock);
  ASSERT_TRUE(fossil.FossilInit(1));
  ASSERT_TRUE(fossil.FossilCarrier());

  fossil.FossilHangup();
  // Four characters are asked for although three are expected, so a trailing CR or a further '+'
  // would show up within the 300 ms.
  EXPECT_EQ(pty.Read(4, std::chrono::milliseconds(300)), "+++");
  const auto history = modem_control->Events();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[0].dtr);
  EXPECT_TRUE(history[1].dtr);
  EXPECT_GE(history[1].at - history[0].at, std::chrono::milliseconds(700));

  // The pty's carrier survives the DTR drop, so the port must still receive and send after the
  // hang-up.
  pty.Write("k");
  ASSERT_TRUE(serial_test::WaitUntil([&] { return fossil.FossilDataReady(); }));
  EXPECT_EQ(fossil.FossilReceive(), 'k');
  std::array<std::uint8_t, 3> block = {'a', 'b', 'c'};
  EXPECT_EQ(fossil.FossilWriteBlock(block), 3);
  EXPECT_EQ(pty.Read(3), "abc");
}

TEST(FossilOnMachine, HangupWithoutCarrierLeavesDtrAlone) {
  serial_test::Pty pty;
  pc::SerialMachine machine;
  auto modem_control = std::make_shared<serial_test::ModemControlRecord>();
  machine.AttachWire(1, serial_test::Recorded(pty.SlaveWire(), modem_control));
  machine.InstallFossilDriver();
  pc::ManualClock clock;
  line::Fossil fossil(machine, clock);
  ASSERT_TRUE(fossil.FossilInit(1));
  // Closing the master end after activation takes the carrier away, so the hang-up must stop at
  // its first check and record no DTR change.
  pty.CloseMaster();
  fossil.FossilHangup();
  EXPECT_TRUE(modem_control->Events().empty());
}

}  // namespace

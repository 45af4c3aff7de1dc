// The serial line: taking COM1 over and giving it back exactly, the receive
// ring filled by the interrupt handler, XON/XOFF, the bounded waits, the
// Hayes hang-up, and the FOSSIL path. COM1's wire is a pty whose master end
// plays the caller.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "door/door_rig_fixture.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/port_map.h"
#include "pc/machine/io_bus.h"
#include "pc/base/io_error.h"
#include "pc/machine/serial_test_pty.h"
#include "support/recording_wire.h"

namespace {

using door_test::DoorRig;
using serial_test::Pty;
using serial_test::UnderLock;
using serial_test::WaitUntil;
using namespace std::chrono_literals;

constexpr std::uint16_t kCom1 = pc::kComPorts[0].base;
constexpr std::uint16_t kCom2 = pc::kComPorts[1].base;
constexpr std::uint8_t kIrq4Vector = 0x0C;
constexpr std::uint8_t kIrq3Vector = 0x0B;

pc::IoAccess In(std::uint16_t port, std::uint8_t value) { return {pc::IoDirection::kIn, port, value}; }
pc::IoAccess Out(std::uint16_t port, std::uint8_t value) { return {pc::IoDirection::kOut, port, value}; }

// Records the bus's accesses while it lives; the hook goes with it.
class BusLog : public pc::IoAccessLog {
 public:
  explicit BusLog(pc::IoBus& bus) : bus_(bus) { Attach(bus); }
  ~BusLog() { bus_.SetAccessHook(nullptr); }
  BusLog(const BusLog&) = delete;
  BusLog& operator=(const BusLog&) = delete;

 private:
  pc::IoBus& bus_;
};

bool Readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) == 1;
}

class SerialLineTest : public ::testing::Test {
 protected:
  SerialLineTest() { rig_.serial.AttachWire(1, serial_test::Recorded(pty_.SlaveWire(), modem_control_)); }

  // The state the BBS left: some IER and LCR bits of its own.
  void BbsLeavesPort(std::uint16_t base) {
    rig_.serial.Out(base + pc::UartRegister::kInterruptEnable, 0x05);
    rig_.serial.Out(base + pc::UartRegister::kLineControl, 0x1B);
  }

  // A caller on line through the internal routines.
  void OpenWithCaller() {
    rig_.door.State().SetCallerOnLine(true);
    rig_.Line().LineStartup();
    ASSERT_TRUE(rig_.door.OpenComPort(1));
  }

  std::string ReadAll() {
    std::string got;
    while (rig_.Line().ByteWaiting()) got += static_cast<char>(rig_.Line().ReadByte());
    return got;
  }

  Pty pty_;
  std::shared_ptr<serial_test::ModemControlRecord> modem_control_ =
      std::make_shared<serial_test::ModemControlRecord>();
  DoorRig rig_;
};

TEST_F(SerialLineTest, OpenComPortTakesThePortOverInOrder) {
  BbsLeavesPort(kCom1);
  const std::uint8_t mask = UnderLock(rig_.serial.Lock(), [&] { return rig_.serial.Pic().Mask(); });
  const pc::FarAddress bios_vector = rig_.serial.Vectors().Get(kIrq4Vector);
  rig_.Line().LineStartup();
  BusLog log(rig_.serial.Bus());
  ASSERT_TRUE(rig_.door.OpenComPort(1));

  const std::vector<pc::IoAccess> expected = {
      In(kCom1 + 1, 0x05), In(kCom1 + 3, 0x1B), Out(kCom1 + 1, 0x09), Out(kCom1 + 4, 0x0B),
      In(pc::Pic8259::kMaskPort, mask), Out(pc::Pic8259::kMaskPort, static_cast<std::uint8_t>(mask & ~0x10)),
  };
  const std::vector<pc::IoAccess> entries = log.Entries();
  ASSERT_GE(entries.size(), expected.size() + 7);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries[i], expected[i]) << i;
  for (std::uint16_t offset = 0; offset <= 5; ++offset) {
    EXPECT_EQ(entries[expected.size() + offset].direction, pc::IoDirection::kIn);
    EXPECT_EQ(entries[expected.size() + offset].port, kCom1 + offset);
  }
  EXPECT_EQ(entries[expected.size() + 6], Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi));

  EXPECT_TRUE(rig_.Line().Uart().PortOpen());
  EXPECT_EQ(rig_.Line().Uart().PortBase(), kCom1);
  EXPECT_EQ(rig_.Line().Uart().PortIrq(), 4);
  EXPECT_EQ(rig_.Line().Uart().SavedVector(), bios_vector);
  EXPECT_NE(rig_.serial.Vectors().Get(kIrq4Vector), bios_vector);
}

TEST_F(SerialLineTest, ReturnToBbsRestoresRegistersMaskAndVectorExactly) {
  BbsLeavesPort(kCom1);
  BbsLeavesPort(kCom2);
  const std::uint8_t mask = UnderLock(rig_.serial.Lock(), [&] { return rig_.serial.Pic().Mask(); });
  const pc::FarAddress irq4 = rig_.serial.Vectors().Get(kIrq4Vector);
  const pc::FarAddress irq3 = rig_.serial.Vectors().Get(kIrq3Vector);
  rig_.door.State().SetCallerOnLine(false);
  rig_.door.State().SetColour(true, false);
  rig_.Line().LineStartup();
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  ASSERT_TRUE(rig_.door.OpenComPort(2));  // gives COM1 back first
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), irq4);
  rig_.door.Visit().ReturnToBbs();

  EXPECT_FALSE(rig_.Line().Uart().PortOpen());
  for (const std::uint16_t base : {kCom1, kCom2}) {
    EXPECT_EQ(rig_.serial.In(base + pc::UartRegister::kInterruptEnable), 0x05);
    EXPECT_EQ(rig_.serial.In(base + pc::UartRegister::kLineControl), 0x1B);
  }
  EXPECT_EQ(UnderLock(rig_.serial.Lock(), [&] { return rig_.serial.Pic().Mask(); }), mask);
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), irq4);
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq3Vector), irq3);
  // Local only: nothing on the line or the screen, the colour goes white.
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  EXPECT_EQ(rig_.Row(0), std::string(80, ' '));
  EXPECT_EQ(rig_.Screen().TextAttr() & 0x0F, 15);
}

// The door may change the line control register while it runs (a new line
// setting); the BBS gets its own back.
TEST_F(SerialLineTest, ReturnToBbsPutsBackALineControlChangedOnTheWay) {
  BbsLeavesPort(kCom1);
  rig_.door.State().SetCallerOnLine(false);
  rig_.Line().LineStartup();
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  rig_.serial.Out(kCom1 + pc::UartRegister::kLineControl, 0x03);
  rig_.door.Visit().ReturnToBbs();
  EXPECT_EQ(rig_.serial.In(kCom1 + pc::UartRegister::kLineControl), 0x1B);
}

// Each COM port's UART and interrupt line, as on the PC.
TEST_F(SerialLineTest, EachComPortHasItsBaseAndIrq) {
  const struct {
    int port;
    std::uint16_t base;
    std::uint16_t irq;
    std::uint8_t vector;
  } kPorts[] = {{1, 0x3F8, 4, kIrq4Vector}, {2, 0x2F8, 3, kIrq3Vector}, {3, 0x3E8, 4, kIrq4Vector},
                {4, 0x2E8, 3, kIrq3Vector}};
  rig_.door.State().SetCallerOnLine(false);
  rig_.Line().LineStartup();
  for (const auto& p : kPorts) {
    SCOPED_TRACE(p.port);
    const pc::FarAddress bios_vector = rig_.serial.Vectors().Get(p.vector);
    BusLog log(rig_.serial.Bus());
    ASSERT_TRUE(rig_.door.OpenComPort(p.port));
    EXPECT_EQ(rig_.Line().Uart().PortBase(), p.base);
    EXPECT_EQ(rig_.Line().Uart().PortIrq(), p.irq);
    const std::vector<pc::IoAccess> entries = log.Entries();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[2], Out(p.base + 1, 0x09));
    EXPECT_EQ(entries[3], Out(p.base + 4, 0x0B));
    EXPECT_NE(rig_.serial.Vectors().Get(p.vector), bios_vector);
    rig_.door.Visit().ReturnToBbs();
    EXPECT_EQ(rig_.serial.Vectors().Get(p.vector), bios_vector);
  }
}

TEST_F(SerialLineTest, ReturnToBbsWithThePortNeverOpenedTouchesNoRegister) {
  rig_.Line().LineStartup();
  BusLog log(rig_.serial.Bus());
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.door.State().SetCallerOnLine(false);
  rig_.door.Visit().ReturnToBbs();
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SerialLineTest, OpenComPortOutsideOneToFourTakesNothingOver) {
  rig_.Line().LineStartup();
  BusLog log(rig_.serial.Bus());
  for (const int port : {0, 5, -1, 256}) EXPECT_FALSE(rig_.door.OpenComPort(port)) << port;
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_FALSE(rig_.Line().Uart().PortOpen());
}

TEST_F(SerialLineTest, BytesBothWays) {
  OpenWithCaller();
  EXPECT_TRUE(rig_.door.State().Flags().CtsHandshake);
  pty_.Write("hello");
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().RxCount() == 5; }));
  EXPECT_EQ(ReadAll(), "hello");
  for (const char ch : std::string("world")) rig_.Line().SendByte(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(pty_.Read(5), "world");
  EXPECT_TRUE(rig_.Line().CarrierPresent());
  rig_.door.Visit().ReturnToBbs();
}

// Every byte sent raises DTR, RTS and OUT2 again first, whatever cleared
// them since.
TEST_F(SerialLineTest, EveryByteSentSetsTheModemControlFirst) {
  OpenWithCaller();
  for (const char ch : std::string("ab")) {
    rig_.serial.Out(kCom1 + pc::UartRegister::kModemControl, 0x00);
    BusLog log(rig_.serial.Bus());
    rig_.Line().SendByte(static_cast<std::uint8_t>(ch));
    const std::vector<pc::IoAccess> entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), Out(kCom1 + pc::UartRegister::kModemControl, 0x0B));
    EXPECT_NE(std::find(entries.begin(), entries.end(), Out(kCom1, static_cast<std::uint8_t>(ch))), entries.end());
  }
  EXPECT_EQ(pty_.Read(2), "ab");
  rig_.door.Visit().ReturnToBbs();
}

TEST_F(SerialLineTest, ReceiveEventFdWakesAWaitForTheNextByte) {
  OpenWithCaller();
  const int fd = rig_.Line().ReceiveEventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(rig_.Line().ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0));
  pty_.Write("k");
  EXPECT_TRUE(Readable(fd, 5000));
  EXPECT_TRUE(rig_.Line().ByteWaiting());
  EXPECT_EQ(rig_.Line().ReadByte(), 'k');
  EXPECT_FALSE(rig_.Line().ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0));
}

TEST_F(SerialLineTest, XonAndXoffNeverReachTheRing) {
  OpenWithCaller();
  pty_.Write("a\x13" "b\x11\x11" "c\x13");
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().XoffHeld(); }));
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().RxCount() == 3; }));
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(SerialLineTest, XoffHoldsOutputUntilAnyByteArrives) {
  OpenWithCaller();
  pty_.Write("\x13");
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().XoffHeld(); }));
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    rig_.Line().SendByte('Z');
    sent = true;
  });
  EXPECT_EQ(pty_.Read(1, 200ms), "");
  EXPECT_FALSE(sent);
  pty_.Write("q");  // not XON: any byte releases
  EXPECT_EQ(pty_.Read(1), "Z");
  sender.join();
  EXPECT_FALSE(rig_.Line().Uart().XoffHeld());
  EXPECT_EQ(ReadAll(), "q");
}

TEST_F(SerialLineTest, XoffHeldOutputGoesWhenTheCarrierIsLost) {
  OpenWithCaller();
  pty_.Write("\x13");
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().XoffHeld(); }));
  std::thread sender([&] { rig_.Line().SendByte('Z'); });
  std::this_thread::sleep_for(50ms);
  pty_.CloseMaster();
  sender.join();  // would hang if the wait ignored the carrier
  EXPECT_FALSE(rig_.Line().CarrierPresent());
}

TEST_F(SerialLineTest, Ring2048WaitThe2049thIsLostAndTheSlotsWrap) {
  OpenWithCaller();
  std::string burst;
  for (int i = 0; i < 2049; ++i) burst += static_cast<char>('A' + i % 26);
  pty_.Write(burst);
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().RxOverflow(); }));
  EXPECT_EQ(rig_.Line().Uart().RxCount(), 2048);
  EXPECT_EQ(rig_.Line().Uart().RxHead(), 2048);
  EXPECT_EQ(ReadAll(), burst.substr(0, 2048));
  EXPECT_EQ(rig_.Line().Uart().RxTail(), 2048);

  // The receive line is still alive after the overflow; slot 2048, then 0.
  pty_.Write("xyz");
  ASSERT_TRUE(WaitUntil([&] { return rig_.Line().Uart().RxCount() == 3; }));
  EXPECT_EQ(rig_.Line().Uart().RxHead(), 2);
  EXPECT_EQ(ReadAll(), "xyz");
  EXPECT_EQ(rig_.Line().Uart().RxTail(), 2);
  EXPECT_EQ(rig_.Line().ReadByte(), 0);  // nothing waiting: the ring stays as it is
  EXPECT_EQ(rig_.Line().Uart().RxTail(), 2);
  EXPECT_EQ(rig_.Line().Uart().RxCount(), 0);
}

TEST_F(SerialLineTest, GoodbyeLineWhenTheModemIsNotHungUp) {
  OpenWithCaller();
  rig_.door.State().SetColour(true, false);
  rig_.door.Visit().ReturnToBbs();
  const std::string goodbye = std::string("\x1b[2J") + "\x1b[1;32;40mReturning to BBS Program " +
                              "\x1b[1;37;40m\xF9 \x1b[1;31;40mPlease Wait...\r\n";
  EXPECT_EQ(pty_.Read(goodbye.size()), goodbye);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  EXPECT_FALSE(rig_.Line().Uart().PortOpen());
  EXPECT_EQ(rig_.clock.SleptMs(), 0);  // no DTR drop
}

// A local visit has no call to hang up: with HangUpOnExit the port is
// given back all the same, but no escape goes out, nobody waits for the
// modem and DTR stays as it is.
TEST_F(SerialLineTest, ALocalVisitIsNeverHungUp) {
  rig_.door.State().SetCallerOnLine(false);
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.Line().LineStartup();
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  const std::size_t modem_control_changes = modem_control_->Events().size();
  rig_.door.Visit().ReturnToBbs();
  EXPECT_FALSE(rig_.Line().Uart().PortOpen());
  EXPECT_EQ(modem_control_->Events().size(), modem_control_changes);  // no DTR drop
  EXPECT_EQ(rig_.clock.SleptMs(), 0);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(rig_.Row(row).find("+++"), std::string::npos) << rig_.Row(row);
}

// The hang-up after the port is given back: every byte with the time
// (on the manual clock) at which it went to the transmit register, and the
// modem control writes of the DTR drop.
TEST_F(SerialLineTest, HayesHangUpBytesAndWaits) {
  BbsLeavesPort(kCom1);
  OpenWithCaller();
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  struct Event {
    std::uint16_t port;
    std::uint8_t value;
    std::int64_t at_ms;
  };
  std::vector<Event> events;
  bool restored_before_first_byte = false;
  rig_.serial.Bus().SetAccessHook([&](const pc::IoAccess& access) {
    if (access.direction != pc::IoDirection::kOut) return;
    const bool data = access.port == kCom1;
    const bool dtr = access.port == kCom1 + 4 && access.value != 0x0B;
    if (data && events.empty()) {
      restored_before_first_byte = rig_.serial.Vectors().Get(kIrq4Vector) == rig_.Line().Uart().SavedVector();
    }
    if (data || dtr) events.push_back({access.port, access.value, rig_.clock.SleptMs()});
  });
  rig_.door.Visit().ReturnToBbs();
  rig_.serial.Bus().SetAccessHook(nullptr);

  const std::vector<std::tuple<std::uint16_t, std::uint8_t, std::int64_t>> expected = {
      {kCom1, '\n', 0},       {kCom1, '\r', 0},       {kCom1, '+', 0},         {kCom1, '+', 58},
      {kCom1, '+', 116},      {kCom1, '\r', 174},     {kCom1, '\n', 619},      {kCom1, '\r', 619},
      {kCom1, 'A', 619},      {kCom1, 'T', 677},      {kCom1, 'H', 735},       {kCom1, '\r', 793},
      {kCom1 + 4, 0x00, 1238}, {kCom1 + 4, 0x03, 2238},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].port, std::get<0>(expected[i])) << i;
    EXPECT_EQ(events[i].value, std::get<1>(expected[i])) << i;
    EXPECT_EQ(events[i].at_ms, std::get<2>(expected[i])) << i;
  }
  EXPECT_TRUE(restored_before_first_byte);
  EXPECT_EQ(pty_.Read(12), "\n\r+++\r\n\rATH\r");
  EXPECT_EQ(rig_.serial.In(kCom1 + pc::UartRegister::kInterruptEnable), 0x05);
  EXPECT_EQ(rig_.serial.In(kCom1 + pc::UartRegister::kLineControl), 0x1B);
  const auto history = modem_control_->Events();
  ASSERT_GE(history.size(), 2u);
  EXPECT_FALSE(history[history.size() - 2].dtr);
  EXPECT_TRUE(history.back().dtr);
  // The SysOp sees the escape too.
  EXPECT_EQ(rig_.Row(1).substr(0, 4), "+++ ");
  EXPECT_EQ(rig_.Row(2).substr(0, 4), "ATH ");
}

TEST(SerialLineNoModem, CarrierIsFiveHundredReadingsOfTheModemStatus) {
  DoorRig rig;
  rig.door.State().SetCallerOnLine(false);
  rig.Line().LineStartup();
  ASSERT_TRUE(rig.door.OpenComPort(2));
  BusLog log(rig.serial.Bus());
  EXPECT_FALSE(rig.Line().CarrierPresent());
  EXPECT_EQ(log.ForPort(kCom2 + pc::UartRegister::kModemStatus).size(), 500u);
  EXPECT_EQ(log.Entries().size(), 500u);
  rig.door.Visit().ReturnToBbs();
}

TEST(SerialLineNoModem, ABoundedWaitThatRunsOutDropsTheByteAndTheLine) {
  DoorRig rig;
  rig.door.State().SetCallerOnLine(true);
  rig.Line().LineStartup();
  ASSERT_TRUE(rig.door.OpenComPort(2));
  rig.Line().Uart().SetWaitBound(30ms);
  BusLog log(rig.serial.Bus());
  rig.Line().SendByte('x');  // no modem: CTS never rises
  EXPECT_TRUE(rig.Line().Uart().LineGone());
  EXPECT_TRUE(log.ForPort(kCom2).empty());
  EXPECT_FALSE(rig.Line().CarrierPresent());
  log.Clear();
  rig.Line().SendByte('y');
  EXPECT_TRUE(log.Entries().empty());
  log.Clear();
  rig.door.Visit().ReturnToBbs();  // the goodbye line goes nowhere; the port is given back
  EXPECT_TRUE(log.ForPort(kCom2).empty());
  EXPECT_FALSE(rig.Line().Uart().PortOpen());
}

class FossilLineTest : public SerialLineTest {
 protected:
  void UseFossil() {
    rig_.config.Set(gamedata::GameConfig::kCommType, std::int16_t{2});
    rig_.config.Set(gamedata::GameConfig::kComPort, std::int16_t{1});
    rig_.door.State().SetCallerOnLine(true);
  }
};

TEST_F(FossilLineTest, EverythingGoesThroughTheDriver) {
  rig_.serial.InstallFossilDriver();
  UseFossil();
  rig_.Line().LineStartup();
  ASSERT_TRUE(rig_.door.State().Flags().UseFossil);
  EXPECT_EQ(rig_.Line().Fossil().FossilPort(), 0);
  EXPECT_TRUE(rig_.door.OpenComPort(1));
  EXPECT_FALSE(rig_.Line().Uart().PortOpen());  // the driver owns the port
  // The driver's line has a receive event like the UART's: a key wait
  // sleeps on it instead of looking at the driver on a short timer.
  const int fd = rig_.Line().ReceiveEventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(rig_.Line().ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0)) << "the event was cleared when nothing waited";
  EXPECT_EQ(rig_.Line().ReadByte(), 0);
  pty_.Write("k");
  EXPECT_TRUE(Readable(fd, 5000)) << "a byte reaching the driver wakes the wait";
  ASSERT_TRUE(rig_.Line().ByteWaiting());
  EXPECT_EQ(rig_.Line().ReadByte(), 'k');
  rig_.Line().SendByte('x');
  EXPECT_EQ(pty_.Read(1), "x");
  EXPECT_TRUE(rig_.Line().CarrierPresent());
}

TEST_F(FossilLineTest, HangUpSendsExactlyTheEscapeAndGivesThePortBack) {
  rig_.serial.InstallFossilDriver();
  UseFossil();
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.Line().LineStartup();
  ASSERT_TRUE(rig_.door.State().Flags().UseFossil);
  rig_.door.Visit().ReturnToBbs();
  // A pty's carrier survives the DTR drop: the escape follows, and no CR.
  EXPECT_EQ(pty_.Read(3), "+++");
  EXPECT_EQ(pty_.Read(1, 200ms), "");
  EXPECT_EQ(rig_.clock.SleptMs(), 700);
  EXPECT_EQ(rig_.Line().Fossil().FossilPort(), 255);
}

TEST_F(FossilLineTest, NoDriverEndsTheProgramWithAMessageOnTheConsoleOnly) {
  UseFossil();
  try {
    rig_.Line().LineStartup();
    FAIL() << "the program went on without a driver";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.Status(), 0);
  }
  EXPECT_EQ(rig_.Row(1).substr(0, 36), "Fossil Driver not installed in DOS. ");
  EXPECT_EQ(rig_.Screen().AttrAt(0, 1) & 0x0F, 12);
  EXPECT_EQ(rig_.Screen().TextAttr() & 0x0F, 15);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
}

TEST_F(FossilLineTest, LocalOnlyNeverAsksForTheDriver) {
  UseFossil();
  rig_.door.State().SetCallerOnLine(false);
  rig_.Line().LineStartup();  // no driver installed, and no end
  EXPECT_FALSE(rig_.door.State().Flags().UseFossil);
  EXPECT_TRUE(rig_.door.State().Flags().CtsHandshake);
  EXPECT_EQ(rig_.Line().Fossil().FossilPort(), 0);
}

// The interrupt handler fills the ring on its own thread while the main flow
// reads, echoes every byte back and sleeps on the receive event in between;
// run under ThreadSanitizer by scripts/run-extra-checks.
TEST_F(SerialLineTest, StreamingBothWaysBesideTheInterruptHandler) {
  OpenWithCaller();
  constexpr int kChunks = 16;
  constexpr std::size_t kChunkSize = 1024;
  std::string stream;
  for (std::size_t i = 0; i < kChunks * kChunkSize; ++i) {
    const auto ch = static_cast<char>(' ' + i % 90);  // never XON or XOFF
    stream += ch;
  }
  std::string echoed;
  std::thread caller([&] {
    for (int chunk = 0; chunk < kChunks; ++chunk) {
      pty_.Write(std::string_view(stream).substr(chunk * kChunkSize, kChunkSize));
      echoed += pty_.Read(kChunkSize);  // the next chunk only once this came back
    }
  });
  std::string received;
  while (received.size() < stream.size()) {
    if (!rig_.Line().ByteWaiting()) {
      if (!Readable(rig_.Line().ReceiveEventFd(), 5000)) break;
      continue;
    }
    const std::uint8_t ch = rig_.Line().ReadByte();
    received += static_cast<char>(ch);
    rig_.Line().SendByte(ch);
  }
  caller.join();
  EXPECT_FALSE(rig_.Line().Uart().RxOverflow());
  EXPECT_EQ(received, stream);
  EXPECT_EQ(echoed, stream);
  rig_.door.Visit().ReturnToBbs();
}

}  // namespace

// The caller's line: the internal routines taking COM1 over and giving it
// back exactly, the receive ring filled by the interrupt handler, XON/XOFF,
// the bounded waits; the FOSSIL line; and the one choice between them. COM1's
// wire is a pty whose master end plays the caller.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "line/fossil_line.h"
#include "line/serial_line.h"
#include "line/uart_line.h"
#include "pc/base/clock.h"
#include "pc/machine/fossil_driver.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/port_map.h"
#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_test_pty.h"
#include "support/bus_log.h"
#include "support/recording_wire.h"

namespace {

using serial_test::BusLog;
using serial_test::In;
using serial_test::Out;
using serial_test::Pty;
using serial_test::UnderLock;
using serial_test::WaitUntil;
using namespace std::chrono_literals;

constexpr std::uint16_t kCom1 = pc::kComPorts[0].base;
constexpr std::uint16_t kCom2 = pc::kComPorts[1].base;
constexpr std::uint8_t kIrq4Vector = 0x0C;
constexpr std::uint8_t kIrq3Vector = 0x0B;

bool Readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) == 1;
}

// The internal routines on a machine whose COM1 has a pty for the caller.
// The machine is declared before the line so that it outlives it.
class UartLineTest : public ::testing::Test {
 protected:
  UartLineTest() { serial_.AttachWire(1, serial_test::Recorded(pty_.SlaveWire(), modem_control_)); }

  // The state the BBS left: some IER and LCR bits of its own.
  void BbsLeavesPort(std::uint16_t base) {
    serial_.Out(base + pc::UartRegister::kInterruptEnable, 0x05);
    serial_.Out(base + pc::UartRegister::kLineControl, 0x1B);
  }

  void Open() {
    uart_.Reset();
    ASSERT_TRUE(uart_.Open(1));
  }

  std::string ReadAll() {
    std::string got;
    while (uart_.ByteWaiting()) got += static_cast<char>(uart_.ReadByte());
    return got;
  }

  std::uint8_t PicMask() { return UnderLock(serial_.Lock(), [&] { return serial_.Pic().Mask(); }); }

  Pty pty_;
  std::shared_ptr<serial_test::ModemControlRecord> modem_control_ =
      std::make_shared<serial_test::ModemControlRecord>();
  pc::ManualClock clock_;
  pc::SerialMachine serial_;
  line::UartLine uart_{serial_, clock_};
};

TEST_F(UartLineTest, OpenTakesThePortOverInOrder) {
  BbsLeavesPort(kCom1);
  const std::uint8_t mask = PicMask();
  const pc::FarAddress bios_vector = serial_.Vectors().Get(kIrq4Vector);
  uart_.Reset();
  BusLog log(serial_.Bus());
  ASSERT_TRUE(uart_.Open(1));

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

  EXPECT_TRUE(uart_.PortOpen());
  EXPECT_EQ(uart_.PortBase(), kCom1);
  EXPECT_EQ(uart_.PortIrq(), 4);
  EXPECT_EQ(uart_.SavedVector(), bios_vector);
  EXPECT_NE(serial_.Vectors().Get(kIrq4Vector), bios_vector);
}

TEST_F(UartLineTest, GiveBackRestoresRegistersMaskAndVectorExactly) {
  BbsLeavesPort(kCom1);
  BbsLeavesPort(kCom2);
  const std::uint8_t mask = PicMask();
  const pc::FarAddress irq4 = serial_.Vectors().Get(kIrq4Vector);
  const pc::FarAddress irq3 = serial_.Vectors().Get(kIrq3Vector);
  Open();
  ASSERT_TRUE(uart_.Open(2));  // gives COM1 back first
  EXPECT_EQ(serial_.Vectors().Get(kIrq4Vector), irq4);
  EXPECT_FALSE(uart_.GiveBack(false));  // nothing for the modem to be told

  EXPECT_FALSE(uart_.PortOpen());
  for (const std::uint16_t base : {kCom1, kCom2}) {
    EXPECT_EQ(serial_.In(base + pc::UartRegister::kInterruptEnable), 0x05);
    EXPECT_EQ(serial_.In(base + pc::UartRegister::kLineControl), 0x1B);
  }
  EXPECT_EQ(PicMask(), mask);
  EXPECT_EQ(serial_.Vectors().Get(kIrq4Vector), irq4);
  EXPECT_EQ(serial_.Vectors().Get(kIrq3Vector), irq3);
}

// The door may change the line control register while it runs (a new line
// setting); the BBS gets its own back.
TEST_F(UartLineTest, GiveBackPutsBackALineControlChangedOnTheWay) {
  BbsLeavesPort(kCom1);
  Open();
  serial_.Out(kCom1 + pc::UartRegister::kLineControl, 0x03);
  uart_.GiveBack(false);
  EXPECT_EQ(serial_.In(kCom1 + pc::UartRegister::kLineControl), 0x1B);
}

// Each COM port's UART and interrupt line, as on the PC.
TEST_F(UartLineTest, EachComPortHasItsBaseAndIrq) {
  const struct {
    int port;
    std::uint16_t base;
    std::uint16_t irq;
    std::uint8_t vector;
  } kPorts[] = {{1, 0x3F8, 4, kIrq4Vector}, {2, 0x2F8, 3, kIrq3Vector}, {3, 0x3E8, 4, kIrq4Vector},
                {4, 0x2E8, 3, kIrq3Vector}};
  uart_.Reset();
  for (const auto& p : kPorts) {
    SCOPED_TRACE(p.port);
    const pc::FarAddress bios_vector = serial_.Vectors().Get(p.vector);
    BusLog log(serial_.Bus());
    ASSERT_TRUE(uart_.Open(p.port));
    EXPECT_EQ(uart_.PortBase(), p.base);
    EXPECT_EQ(uart_.PortIrq(), p.irq);
    const std::vector<pc::IoAccess> entries = log.Entries();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[2], Out(p.base + 1, 0x09));
    EXPECT_EQ(entries[3], Out(p.base + 4, 0x0B));
    EXPECT_NE(serial_.Vectors().Get(p.vector), bios_vector);
    uart_.GiveBack(false);
    EXPECT_EQ(serial_.Vectors().Get(p.vector), bios_vector);
  }
}

TEST_F(UartLineTest, OpenOutsideOneToFourTakesNothingOver) {
  uart_.Reset();
  BusLog log(serial_.Bus());
  for (const int port : {0, 5, -1, 256}) EXPECT_FALSE(uart_.Open(port)) << port;
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_FALSE(uart_.PortOpen());
}

TEST_F(UartLineTest, BytesBothWays) {
  Open();
  EXPECT_TRUE(uart_.CtsHandshake());
  pty_.Write("hello");
  ASSERT_TRUE(WaitUntil([&] { return uart_.RxCount() == 5; }));
  EXPECT_EQ(ReadAll(), "hello");
  for (const char ch : std::string("world")) uart_.SendByte(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(pty_.Read(5), "world");
  EXPECT_TRUE(uart_.CarrierPresent());
}

// Every byte sent raises DTR, RTS and OUT2 again first, whatever cleared
// them since.
TEST_F(UartLineTest, EveryByteSentSetsTheModemControlFirst) {
  Open();
  for (const char ch : std::string("ab")) {
    serial_.Out(kCom1 + pc::UartRegister::kModemControl, 0x00);
    BusLog log(serial_.Bus());
    uart_.SendByte(static_cast<std::uint8_t>(ch));
    const std::vector<pc::IoAccess> entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), Out(kCom1 + pc::UartRegister::kModemControl, 0x0B));
    EXPECT_NE(std::find(entries.begin(), entries.end(), Out(kCom1, static_cast<std::uint8_t>(ch))), entries.end());
  }
  EXPECT_EQ(pty_.Read(2), "ab");
}

// The DTR drop: all lines down for a second, then DTR and RTS up again.
TEST_F(UartLineTest, DropDtrHoldsTheLinesDownForASecond) {
  Open();
  BusLog log(serial_.Bus());
  uart_.DropDtr();
  EXPECT_EQ(log.Entries(), (std::vector<pc::IoAccess>{Out(kCom1 + 4, 0x00), Out(kCom1 + 4, 0x03)}));
  EXPECT_EQ(clock_.SleptMs(), line::UartLine::kDtrDropMs);
}

TEST_F(UartLineTest, ReceiveEventFdWakesAWaitForTheNextByte) {
  Open();
  const int fd = uart_.ReceiveEventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(uart_.ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0));
  pty_.Write("k");
  EXPECT_TRUE(Readable(fd, 5000));
  EXPECT_TRUE(uart_.ByteWaiting());
  EXPECT_EQ(uart_.ReadByte(), 'k');
  EXPECT_FALSE(uart_.ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0));
}

TEST_F(UartLineTest, XonAndXoffNeverReachTheRing) {
  Open();
  pty_.Write("a\x13" "b\x11\x11" "c\x13");
  ASSERT_TRUE(WaitUntil([&] { return uart_.XoffHeld(); }));
  ASSERT_TRUE(WaitUntil([&] { return uart_.RxCount() == 3; }));
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(UartLineTest, XoffHoldsOutputUntilAnyByteArrives) {
  Open();
  pty_.Write("\x13");
  ASSERT_TRUE(WaitUntil([&] { return uart_.XoffHeld(); }));
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    uart_.SendByte('Z');
    sent = true;
  });
  EXPECT_EQ(pty_.Read(1, 200ms), "");
  EXPECT_FALSE(sent);
  pty_.Write("q");  // not XON: any byte releases
  EXPECT_EQ(pty_.Read(1), "Z");
  sender.join();
  EXPECT_FALSE(uart_.XoffHeld());
  EXPECT_EQ(ReadAll(), "q");
}

TEST_F(UartLineTest, XoffHeldOutputGoesWhenTheCarrierIsLost) {
  Open();
  pty_.Write("\x13");
  ASSERT_TRUE(WaitUntil([&] { return uart_.XoffHeld(); }));
  std::thread sender([&] { uart_.SendByte('Z'); });
  std::this_thread::sleep_for(50ms);
  pty_.CloseMaster();
  sender.join();  // would hang if the wait ignored the carrier
  EXPECT_FALSE(uart_.CarrierPresent());
}

TEST_F(UartLineTest, Ring2048WaitThe2049thIsLostAndTheSlotsWrap) {
  Open();
  std::string burst;
  for (int i = 0; i < 2049; ++i) burst += static_cast<char>('A' + i % 26);
  pty_.Write(burst);
  ASSERT_TRUE(WaitUntil([&] { return uart_.RxOverflow(); }));
  EXPECT_EQ(uart_.RxCount(), 2048);
  EXPECT_EQ(uart_.RxHead(), 2048);
  EXPECT_EQ(ReadAll(), burst.substr(0, 2048));
  EXPECT_EQ(uart_.RxTail(), 2048);

  // The receive line is still alive after the overflow; slot 2048, then 0.
  pty_.Write("xyz");
  ASSERT_TRUE(WaitUntil([&] { return uart_.RxCount() == 3; }));
  EXPECT_EQ(uart_.RxHead(), 2);
  EXPECT_EQ(ReadAll(), "xyz");
  EXPECT_EQ(uart_.RxTail(), 2);
  EXPECT_EQ(uart_.ReadByte(), 0);  // nothing waiting: the ring stays as it is
  EXPECT_EQ(uart_.RxTail(), 2);
  EXPECT_EQ(uart_.RxCount(), 0);
}

// The interrupt handler fills the ring on its own thread while the main flow
// reads, echoes every byte back and sleeps on the receive event in between;
// run under ThreadSanitizer by scripts/run-extra-checks.
TEST_F(UartLineTest, StreamingBothWaysBesideTheInterruptHandler) {
  Open();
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
    if (!uart_.ByteWaiting()) {
      if (!Readable(uart_.ReceiveEventFd(), 5000)) break;
      continue;
    }
    const std::uint8_t ch = uart_.ReadByte();
    received += static_cast<char>(ch);
    uart_.SendByte(ch);
  }
  caller.join();
  EXPECT_FALSE(uart_.RxOverflow());
  EXPECT_EQ(received, stream);
  EXPECT_EQ(echoed, stream);
}

// COM2 with no wire: no modem behind the port.
class UartLineNoModem : public ::testing::Test {
 protected:
  pc::ManualClock clock_;
  pc::SerialMachine serial_;
  line::UartLine uart_{serial_, clock_};
};

TEST_F(UartLineNoModem, CarrierIsFiveHundredReadingsOfTheModemStatus) {
  uart_.Reset();
  ASSERT_TRUE(uart_.Open(2));
  BusLog log(serial_.Bus());
  EXPECT_FALSE(uart_.CarrierPresent());
  EXPECT_EQ(log.ForPort(kCom2 + pc::UartRegister::kModemStatus).size(), 500u);
  EXPECT_EQ(log.Entries().size(), 500u);
}

TEST_F(UartLineNoModem, ABoundedWaitThatRunsOutDropsTheByteAndTheLine) {
  uart_.Reset();
  ASSERT_TRUE(uart_.Open(2));
  uart_.SetWaitBound(30ms);
  BusLog log(serial_.Bus());
  uart_.SendByte('x');  // no modem: CTS never rises
  EXPECT_TRUE(uart_.LineGone());
  EXPECT_TRUE(log.ForPort(kCom2).empty());
  EXPECT_FALSE(uart_.CarrierPresent());
  log.Clear();
  uart_.SendByte('y');
  EXPECT_TRUE(log.Entries().empty());
  log.Clear();
  uart_.GiveBack(false);  // the port is given back all the same
  EXPECT_TRUE(log.ForPort(kCom2).empty());
  EXPECT_FALSE(uart_.PortOpen());
}

// The FOSSIL line and the choice, on the same pty-backed COM1.
class SerialLineTest : public ::testing::Test {
 protected:
  SerialLineTest() { serial_.AttachWire(1, pty_.SlaveWire()); }

  static constexpr std::int16_t kInternal = 0;
  static constexpr std::int16_t kFossil = line::SerialLine::kFossilCommType;

  Pty pty_;
  pc::ManualClock clock_;
  pc::SerialMachine serial_;
};

TEST_F(SerialLineTest, FossilLineGoesThroughTheDriver) {
  serial_.InstallFossilDriver();
  line::SerialLine serial_line(serial_, clock_);
  ASSERT_EQ(serial_line.Choose(kFossil, 1, true), line::LineChoice::kFossil);
  EXPECT_EQ(serial_line.Chosen(), line::LineKind::kFossil);
  EXPECT_TRUE(serial_.Fossil()->Active(0));
  EXPECT_TRUE(serial_line.OpenComPort(1));
  EXPECT_FALSE(serial_line.PortOpen());  // the driver owns the port
  // The driver's line has a receive event like the UART's: a key wait
  // sleeps on it instead of looking at the driver on a short timer.
  const int fd = serial_line.ReceiveEventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(serial_line.ByteWaiting());
  EXPECT_FALSE(Readable(fd, 0)) << "the event was cleared when nothing waited";
  EXPECT_EQ(serial_line.ReadByte(), 0);
  pty_.Write("k");
  EXPECT_TRUE(Readable(fd, 5000)) << "a byte reaching the driver wakes the wait";
  ASSERT_TRUE(serial_line.ByteWaiting());
  EXPECT_EQ(serial_line.ReadByte(), 'k');
  serial_line.SendByte('x');
  EXPECT_EQ(pty_.Read(1), "x");
  EXPECT_TRUE(serial_line.CarrierPresent());
}

// The driver hangs up itself: DTR down for 700 ms and, with the carrier
// still there (a pty's survives), the escape; then the port goes back.
TEST_F(SerialLineTest, FossilGiveBackWithHangUpSendsTheEscapeAndReleasesThePort) {
  serial_.InstallFossilDriver();
  line::FossilLine fossil(serial_, clock_);
  ASSERT_TRUE(fossil.Init(1));
  EXPECT_EQ(fossil.Client().FossilPort(), 0);
  EXPECT_FALSE(fossil.GiveBack(true));  // nothing left for the door to tell the modem
  EXPECT_EQ(pty_.Read(3), "+++");
  EXPECT_EQ(pty_.Read(1, 200ms), "");
  EXPECT_EQ(clock_.SleptMs(), 700);
  EXPECT_EQ(fossil.Client().FossilPort(), 255);
  EXPECT_FALSE(serial_.Fossil()->Active(0));
}

// Choose picks the routines once from the comm type and whether a caller is
// on line; the driver is asked only for a caller.
TEST_F(SerialLineTest, ChooseTakesTheDriverOnlyForACallerWhenAskedFor) {
  const struct {
    std::int16_t comm_type;
    bool caller_on_line;
    bool driver_installed;
    line::LineChoice choice;
    line::LineKind kind;
  } kCases[] = {
      {kInternal, true, true, line::LineChoice::kUart, line::LineKind::kUart},
      {kFossil, true, true, line::LineChoice::kFossil, line::LineKind::kFossil},
      {kFossil, false, true, line::LineChoice::kUart, line::LineKind::kUart},
      {kFossil, false, false, line::LineChoice::kUart, line::LineKind::kUart},
      {kFossil, true, false, line::LineChoice::kNoFossilDriver, line::LineKind::kFossil},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "comm type " << c.comm_type << ", caller " << c.caller_on_line
                                    << ", driver " << c.driver_installed);
    pc::SerialMachine machine;
    if (c.driver_installed) machine.InstallFossilDriver();
    line::SerialLine serial_line(machine, clock_);
    EXPECT_EQ(serial_line.Choose(c.comm_type, 1, c.caller_on_line), c.choice);
    EXPECT_EQ(serial_line.Chosen(), c.kind);
    if (c.driver_installed) {
      EXPECT_EQ(machine.Fossil()->Active(0), c.kind == line::LineKind::kFossil) << "asked the driver";
    }
    // The internal routines take the port over themselves; the driver
    // already owns it.
    EXPECT_TRUE(serial_line.OpenComPort(1));
    EXPECT_EQ(serial_line.PortOpen(), c.kind == line::LineKind::kUart);
  }
}

}  // namespace

// The door on its line: the line chosen at the start and recorded in the
// state, the end of a visit (the goodbye line, the port given back, the
// Hayes hang-up) and a missing FOSSIL driver. COM1's wire is a pty whose
// master end plays the caller; the door is seen through its line and the
// machine's ports, vectors and interrupt controller.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "door/door_rig_fixture.h"
#include "line/serial_line.h"
#include "pc/base/io_error.h"
#include "pc/machine/fossil_driver.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/port_map.h"
#include "pc/machine/serial_test_pty.h"
#include "support/bus_log.h"
#include "support/recording_wire.h"

namespace {

using door_test::DoorRig;
using serial_test::BusLog;
using serial_test::Pty;
using serial_test::UnderLock;
using namespace std::chrono_literals;

constexpr std::uint16_t kCom1 = pc::kComPorts[0].base;
constexpr std::uint16_t kCom2 = pc::kComPorts[1].base;
constexpr std::uint8_t kIrq4Vector = 0x0C;
constexpr std::uint8_t kIrq3Vector = 0x0B;

class DoorLineTest : public ::testing::Test {
 protected:
  DoorLineTest() { rig_.serial.AttachWire(1, serial_test::Recorded(pty_.SlaveWire(), modem_control_)); }

  // The state the BBS left: some IER and LCR bits of its own.
  void BbsLeavesPort(std::uint16_t base) {
    rig_.serial.Out(base + pc::UartRegister::kInterruptEnable, 0x05);
    rig_.serial.Out(base + pc::UartRegister::kLineControl, 0x1B);
  }

  // A caller on line through the internal routines.
  void OpenWithCaller() {
    rig_.door.State().SetCallerOnLine(true);
    rig_.door.StartLine();
    ASSERT_TRUE(rig_.door.OpenComPort(1));
  }

  Pty pty_;
  std::shared_ptr<serial_test::ModemControlRecord> modem_control_ =
      std::make_shared<serial_test::ModemControlRecord>();
  DoorRig rig_;
  // COM1's interrupt vector as the BBS left it: back there once the port is
  // given back.
  const pc::FarAddress bios_irq4_ = rig_.serial.Vectors().Get(kIrq4Vector);
};

TEST_F(DoorLineTest, ReturnToBbsOfALocalVisitGivesThePortsBackWithoutAWord) {
  BbsLeavesPort(kCom1);
  BbsLeavesPort(kCom2);
  const std::uint8_t mask = UnderLock(rig_.serial.Lock(), [&] { return rig_.serial.Pic().Mask(); });
  const pc::FarAddress irq3 = rig_.serial.Vectors().Get(kIrq3Vector);
  rig_.door.State().SetCallerOnLine(false);
  rig_.door.State().SetColour(true, false);
  rig_.door.StartLine();
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  ASSERT_TRUE(rig_.door.OpenComPort(2));  // gives COM1 back first
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);
  rig_.door.Visit().ReturnToBbs();

  for (const std::uint16_t base : {kCom1, kCom2}) {
    EXPECT_EQ(rig_.serial.In(base + pc::UartRegister::kInterruptEnable), 0x05);
    EXPECT_EQ(rig_.serial.In(base + pc::UartRegister::kLineControl), 0x1B);
  }
  EXPECT_EQ(UnderLock(rig_.serial.Lock(), [&] { return rig_.serial.Pic().Mask(); }), mask);
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq3Vector), irq3);
  // Local only: nothing on the line or the screen, the colour goes white.
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  EXPECT_EQ(rig_.Row(0), std::string(80, ' '));
  EXPECT_EQ(rig_.Screen().TextAttr() & 0x0F, 15);
}

TEST_F(DoorLineTest, ReturnToBbsWithThePortNeverOpenedTouchesNoRegister) {
  rig_.door.StartLine();
  BusLog log(rig_.serial.Bus());
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.door.State().SetCallerOnLine(false);
  rig_.door.Visit().ReturnToBbs();
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(DoorLineTest, GoodbyeLineWhenTheModemIsNotHungUp) {
  OpenWithCaller();
  EXPECT_FALSE(rig_.door.State().Flags().UseFossil);
  rig_.door.State().SetColour(true, false);
  rig_.door.Visit().ReturnToBbs();
  const std::string goodbye = std::string("\x1b[2J") + "\x1b[1;32;40mReturning to BBS Program " +
                              "\x1b[1;37;40m\xF9 \x1b[1;31;40mPlease Wait...\r\n";
  EXPECT_EQ(pty_.Read(goodbye.size()), goodbye);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);  // given back
  EXPECT_EQ(rig_.clock.SleptMs(), 0);  // no DTR drop
}

// A local visit has no call to hang up: with HangUpOnExit the port is
// given back all the same, but no escape goes out, nobody waits for the
// modem and DTR stays as it is.
TEST_F(DoorLineTest, ALocalVisitIsNeverHungUp) {
  rig_.door.State().SetCallerOnLine(false);
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.door.StartLine();
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  const std::size_t modem_control_changes = modem_control_->Events().size();
  rig_.door.Visit().ReturnToBbs();
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);  // given back
  EXPECT_EQ(modem_control_->Events().size(), modem_control_changes);  // no DTR drop
  EXPECT_EQ(rig_.clock.SleptMs(), 0);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(rig_.Row(row).find("+++"), std::string::npos) << rig_.Row(row);
}

// The hang-up after the port is given back: every byte with the time
// (on the manual clock) at which it went to the transmit register, and the
// modem control writes of the DTR drop.
TEST_F(DoorLineTest, HayesHangUpBytesAndWaits) {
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
      restored_before_first_byte = rig_.serial.Vectors().Get(kIrq4Vector) == bios_irq4_;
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

class DoorFossilTest : public DoorLineTest {
 protected:
  void UseFossil() {
    rig_.config.Set(gamedata::GameConfig::kCommType, std::int16_t{line::SerialLine::kFossilCommType});
    rig_.config.Set(gamedata::GameConfig::kComPort, std::int16_t{1});
    rig_.door.State().SetCallerOnLine(true);
  }
};

TEST_F(DoorFossilTest, HangUpSendsExactlyTheEscapeAndGivesThePortBack) {
  rig_.serial.InstallFossilDriver();
  UseFossil();
  rig_.config.Set(gamedata::GameConfig::kHangUpOnExit, true);
  rig_.door.StartLine();
  ASSERT_TRUE(rig_.door.State().Flags().UseFossil);
  EXPECT_TRUE(rig_.serial.Fossil()->Active(0));
  EXPECT_TRUE(rig_.door.OpenComPort(1));  // the driver owns the port
  EXPECT_EQ(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);
  rig_.door.Visit().ReturnToBbs();
  // A pty's carrier survives the DTR drop: the escape follows, and no CR.
  EXPECT_EQ(pty_.Read(3), "+++");
  EXPECT_EQ(pty_.Read(1, 200ms), "");
  EXPECT_EQ(rig_.clock.SleptMs(), 700);
  EXPECT_FALSE(rig_.serial.Fossil()->Active(0));
}

TEST_F(DoorFossilTest, NoDriverEndsTheProgramWithAMessageOnTheConsoleOnly) {
  UseFossil();
  try {
    rig_.door.StartLine();
    FAIL() << "the program went on without a driver";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.Status(), 0);
  }
  EXPECT_EQ(rig_.Row(1).substr(0, 36), "Fossil Driver not installed in DOS. ");
  EXPECT_EQ(rig_.Screen().AttrAt(0, 1) & 0x0F, 12);
  EXPECT_EQ(rig_.Screen().TextAttr() & 0x0F, 15);
  EXPECT_EQ(pty_.Read(1, 100ms), "");
}

TEST_F(DoorFossilTest, LocalOnlyNeverAsksForTheDriver) {
  UseFossil();
  rig_.door.State().SetCallerOnLine(false);
  rig_.door.StartLine();  // no driver installed, and no end
  EXPECT_FALSE(rig_.door.State().Flags().UseFossil);
  // The internal routines take the port over.
  ASSERT_TRUE(rig_.door.OpenComPort(1));
  EXPECT_NE(rig_.serial.Vectors().Get(kIrq4Vector), bios_irq4_);
}

}  // namespace

// Key input on a whole door: local keys from a scripted console, the
// caller's keys through a pty on COM1, a clock the tests set (or one that
// moves on with every reading, for the three-minute deadline), and Time.Log
// in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/eternal_limbo.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door_rig_fixture.h"
#include "gamedata/game_files.h"
#include "gamedata/records.h"
#include "pc/base/io_error.h"
#include "pc/console/keyboard.h"
#include "pc/machine/port_map.h"
#include "pc/machine/serial_test_pty.h"
#include "support/bus_log.h"

namespace {

using gamedata::GameConfig;
using gamedata::PlayerRecord;
using gamedata::TimeLogRecord;

// The pager's hot key, Alt-L, as the local keyboard delivers it.
const std::string kPagerKey = pc::KeyBytes(pc::Key::Extended(pc::ScanCode::kAltL));

// A clock that moves on by step_ms every time it is read, so a key wait that
// reads the clock in a loop sees the minutes pass.
class SteppingClock final : public pc::Clock {
 public:
  SteppingClock(pc::DateTime start, int step_ms) : clock_(start), step_ms_(step_ms) {}
  pc::DateTime Now() override {
    last_ = clock_.Now();
    clock_.AdvanceMs(step_ms_);
    return last_;
  }
  void SleepMs(int delay_ms) override { clock_.AdvanceMs(delay_ms); }
  int MsUntilNextSecond() override { return 0; }
  const pc::DateTime& LastReading() const { return last_; }

 private:
  pc::ManualClock clock_;
  int step_ms_;
  pc::DateTime last_;
};

pc::DateTime At(int hour, int minute, int second) {
  pc::DateTime t;
  t.year = 1995;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

constexpr std::uint16_t kCom1Data = pc::kComPorts[0].base;
constexpr std::uint8_t kIrq4Vector = 0x0C;  // COM1's IRQ 4

// A door with a caller on COM1 (a pty) and Time.Log open. The clock is
// either the rig's manual clock or a stepping one.
class KeyInputTest : public ::testing::Test {
 protected:
  struct Rig {
    Rig(std::string keys, pc::Clock& clock)
        : root(door_test::MakeTempFolder("keyinput")),
          console(pc::Console::ForTest(std::move(keys), clock)),
          dos(pc::DriveTable::Parse("C=" + root.string()), root),
          player(dos),
          door(door::DoorPlatform{*console, clock, dos, serial}, config, player) {}
    ~Rig() {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
    std::unique_ptr<pc::Console> console;
    pc::Dos dos;
    pc::SerialMachine serial;
    GameConfig config;
    gamedata::PlayerOnLine player;
    door::Door door;
    pc::FarAddress bbs_irq4_vector{};  // COM1's before the door took it over
  };

  std::unique_ptr<Rig> MakeRig(std::string keys, pc::Clock& clock, bool with_caller = true) {
    auto rig = std::make_unique<Rig>(std::move(keys), clock);
    rig->config.Set(GameConfig::kTimeLogOn, true);
    rig->config.Set(GameConfig::kTimeLogMax, std::int16_t{100});
    rig->config.Set(GameConfig::kPasswordEcho, '*');
    rig->config.Set(GameConfig::kPositionTable.At(1), std::int16_t{12});
    rig->config.Set(GameConfig::kPositionTable.At(2), std::int16_t{34});
    gamedata::CreateGameFile(rig->dos, gamedata::GameFileKind::TimeLog, "TIME.LOG",
                             gamedata::CreateProfile::Install);
    EXPECT_EQ(rig->door.TimeLogFile().OpenExisting("TIME.LOG"), pc::DosError::kNone);
    if (with_caller) {
      rig->bbs_irq4_vector = rig->serial.Vectors().Get(kIrq4Vector);
      rig->serial.AttachWire(1, pty_.SlaveWire());
      rig->door.State().SetCallerOnLine(true);
      EXPECT_TRUE(rig->door.OpenComPort(1));
    }
    return rig;
  }

  // Sends bytes from the caller and waits until the interrupt routine has
  // read them all from COM1 and the line has one waiting.
  void CallerTypes(Rig& rig, const std::string& bytes) {
    serial_test::BusLog log(rig.serial.Bus());
    pty_.Write(bytes);
    ASSERT_TRUE(serial_test::WaitUntil([&] {
      const auto reads = log.ForPort(kCom1Data);
      return std::count_if(reads.begin(), reads.end(), [](const pc::IoAccess& access) {
               return access.direction == pc::IoDirection::kIn;
             }) == static_cast<std::ptrdiff_t>(bytes.size());
    }));
    ASSERT_TRUE(serial_test::WaitUntil([&] { return rig.door.Line().ByteWaiting(); }));
  }

  // Runs f, which must end the program; its status.
  template <class F>
  static int EndStatus(F&& f) {
    try {
      f();
    } catch (const pc::ProgramEnd& end) {
      return end.Status();
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  static TimeLogRecord ReadLogSlot(Rig& rig, int slot) {
    TimeLogRecord record;
    rig.door.TimeLogFile().SeekSlot(static_cast<std::uint32_t>(slot));
    rig.door.TimeLogFile().Read(record);
    return record;
  }
  static void WriteLogSlot(Rig& rig, int slot, const std::string& text) {
    TimeLogRecord record;
    record.Set(TimeLogRecord::kInUse, gamedata::InUseMarker);
    record.Set(TimeLogRecord::kText, text);
    rig.door.TimeLogFile().SeekSlot(static_cast<std::uint32_t>(slot));
    rig.door.TimeLogFile().Write(record);
  }

  serial_test::Pty pty_;
};

// --- GetKey ---------------------------------------------------------------

TEST_F(KeyInputTest, AWaitFrom105830TimesOutAt110130WithMessageLogEntryAndStatus0) {
  SteppingClock clock(At(10, 58, 30), 250);
  // An Alt key (the pager) first: it is dispatched and the same wait goes on.
  auto rig = MakeRig(kPagerKey, clock);
  rig->door.State().SetColour(true, false);
  rig->player.Record().Set(PlayerRecord::kLocation, std::int16_t{200});
  rig->player.Record().Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{9});

  EXPECT_EQ(EndStatus([&] { rig->door.Input().GetKey(); }), 0);

  const pc::DateTime fired = clock.LastReading();
  EXPECT_EQ(fired.hour, 11);
  EXPECT_EQ(fired.minute, 1);
  EXPECT_EQ(fired.second, 30);
  EXPECT_EQ(rig->door.State().DeadlineMinute(), 1);
  EXPECT_EQ(rig->door.State().LastHotKey(), pc::ScanCode::kAltL);
  EXPECT_TRUE(rig->door.State().PagerOn());
  EXPECT_EQ(rig->console->Screen().TextAttr() & 0x0F, 15);

  const std::string line = pty_.Read(4096, std::chrono::milliseconds(500));
  const std::string expected = "\n\r\n\r" + rig->door.Output().ColorSeq(41) +
                               "Three Minute Keyboard Timeout - Logging Off.\r\n";
  EXPECT_NE(line.find(expected), std::string::npos) << line;

  const TimeLogRecord entry = ReadLogSlot(*rig, 1);
  EXPECT_EQ(entry.Get(TimeLogRecord::kInUse), gamedata::InUseMarker);
  EXPECT_EQ(entry.Get(TimeLogRecord::kText), "  - Keyboard TimeOut/Logoff");
  // Left Eternal Limbo on the way out.
  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kLocation), 1);
  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kPosX), 12);
  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kPosY), 34);
  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kEternalLimboFlag), 0);
}

// The clock jumps three minutes between the start of the wait and its first
// pass: the deadline is met before the waiting key is looked at, unless the
// door is local, which watches neither the deadline nor the carrier.
TEST_F(KeyInputTest, TheDeadlineAndCarrierAreWatchedOnlyWithACaller) {
  for (const bool local_only : {false, true}) {
    SCOPED_TRACE(local_only);
    SteppingClock clock(At(10, 58, 30), 3 * 60 * 1000);
    auto rig = MakeRig("k", clock);
    rig->door.State().SetCallerOnLine(!local_only);
    if (local_only) {
      pty_.CloseMaster();  // no carrier either
      EXPECT_EQ(rig->door.Input().GetKey(), 'k');
    } else {
      EXPECT_EQ(EndStatus([&] { rig->door.Input().GetKey(); }), 0);
      EXPECT_EQ(ReadLogSlot(*rig, 1).Get(TimeLogRecord::kText), "  - Keyboard TimeOut/Logoff");
    }
  }
}

// The deadline is one exact clock minute and second, the hour not compared:
// a reading that jumps past that second does not end the wait.
TEST_F(KeyInputTest, TheDeadlineIsMetOnlyAtItsExactMinuteAndSecond) {
  const struct {
    int step_s;  // from the start of the wait to its first pass
    bool times_out;
  } kCases[] = {
      {3 * 60 + 1, false}, {3 * 60 - 1, false}, {3 * 60 + 60, false}, {3 * 60, true}, {63 * 60, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step_s);
    SteppingClock clock(At(10, 58, 30), c.step_s * 1000);
    auto rig = MakeRig("k", clock);
    if (c.times_out) {
      EXPECT_EQ(EndStatus([&] { rig->door.Input().GetKey(); }), 0);
    } else {
      EXPECT_EQ(rig->door.Input().GetKey(), 'k');
    }
  }
}

TEST_F(KeyInputTest, CarrierLossEndsTheVisitWithoutAWord) {
  pc::ManualClock clock(At(12, 0, 0));
  auto rig = MakeRig("", clock);
  rig->player.Record().Set(PlayerRecord::kLocation, std::int16_t{7});
  rig->player.Record().Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{9});
  pty_.CloseMaster();

  EXPECT_EQ(EndStatus([&] { rig->door.Input().GetKey(); }), 0);

  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kEternalLimboFlag), 0);
  EXPECT_EQ(rig->player.Record().Get(PlayerRecord::kLocation), 7);  // not in Limbo: unchanged
  EXPECT_NE(ReadLogSlot(*rig, 1).Get(TimeLogRecord::kInUse), gamedata::InUseMarker);
  EXPECT_EQ(rig->serial.Vectors().Get(kIrq4Vector), rig->bbs_irq4_vector);  // given back to the BBS
  EXPECT_EQ(rig->console->Screen().TextAttr() & 0x0F, 15);
}

TEST_F(KeyInputTest, ALocalKeyBeatsAWaitingLineByte) {
  pc::ManualClock clock(At(12, 0, 0));
  auto rig = MakeRig("k", clock);
  CallerTypes(*rig, "L");
  EXPECT_EQ(rig->door.Input().GetKey(), 'k');
  EXPECT_TRUE(rig->door.Line().ByteWaiting());  // the caller's byte still waits
  EXPECT_EQ(rig->door.Input().GetKey(), 'L');
}

TEST_F(KeyInputTest, BytesZeroAnd243AreDroppedFromEitherSide) {
  pc::ManualClock clock(At(12, 0, 0));
  auto rig = MakeRig("\xF3", clock);
  CallerTypes(*rig, std::string("\0\xF3z", 3));
  EXPECT_EQ(rig->door.Input().GetKey(), 'z');
}

TEST_F(KeyInputTest, LocalSilentSwallowsOrdinaryLocalKeysButNotAltKeys) {
  pc::ManualClock clock(At(12, 0, 0));
  auto rig = MakeRig("ab" + kPagerKey, clock);
  rig->door.State().SetLocalSilent(true);
  CallerTypes(*rig, "q");
  EXPECT_EQ(rig->door.Input().GetKey(), 'q');
  EXPECT_EQ(rig->door.State().LastHotKey(), pc::ScanCode::kAltL);
  EXPECT_TRUE(rig->door.State().PagerOn());
}

// --- ReadMasked -----------------------------------------------------------

TEST_F(KeyInputTest, ReadMaskedEchoesTheMaskAndEditsTheLine) {
  const std::string rub = "\x08\x20\x08";
  struct Case {
    std::string keys;
    std::string line;
    std::string echo;  // what the caller's line receives
  };
  const std::vector<Case> cases = {
      {"xyz\bw\r", "xyw", "***" + rub + "*\r\n"},
      {"abcde\x18\r", "", "*****" + rub + rub + rub + rub + rub + "\r\n"},
      {"ab\x15" "c\r", "c", "**" + rub + rub + "*\r\n"},
      {"\b\x18ok\x0Eignored", "ok", "**\r\n"},  // 0Eh ends like Enter
      {"a\tb\x01\r", "ab", "**\r\n"},            // other control keys do nothing
      {"\x1B" "k\r", "\x1B" "k", "**\r\n"},      // ESC is part of the line
      {std::string(300, 'p') + "\b\r", std::string(254, 'p'),
       std::string(255, '*') + rub + "\r\n"},  // 255 at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys.substr(0, 12)));
    pc::ManualClock clock(At(12, 0, 0));
    auto rig = MakeRig(c.keys, clock);
    EXPECT_EQ(rig->door.Input().ReadMasked(), c.line);
    EXPECT_EQ(pty_.Read(c.echo.size() + 1, std::chrono::milliseconds(300)), c.echo);
    rig.reset();
  }
}

// --- TimeLogAdd -----------------------------------------------------------

TEST_F(KeyInputTest, AFullLogOf100IsTrimmedBy25) {
  pc::ManualClock clock;
  auto rig = MakeRig("", clock, false);
  for (int slot = 1; slot <= 99; ++slot) WriteLogSlot(*rig, slot, "entry " + std::to_string(slot));
  WriteLogSlot(*rig, 101, "above the maximum");

  rig->door.TimeLog().TimeLogAdd("the new one");

  for (int slot = 1; slot <= 74; ++slot) {
    const TimeLogRecord r = ReadLogSlot(*rig, slot);
    EXPECT_EQ(r.Get(TimeLogRecord::kInUse), gamedata::InUseMarker) << slot;
    EXPECT_EQ(r.Get(TimeLogRecord::kText), "entry " + std::to_string(slot + 25)) << slot;
  }
  const TimeLogRecord newest = ReadLogSlot(*rig, 75);
  EXPECT_EQ(newest.Get(TimeLogRecord::kInUse), gamedata::InUseMarker);
  EXPECT_EQ(newest.Get(TimeLogRecord::kText), "the new one");
  // A freed slot keeps the text bytes of the last record read (slot 100).
  for (int slot = 76; slot <= 100; ++slot) {
    const TimeLogRecord r = ReadLogSlot(*rig, slot);
    EXPECT_EQ(r.Get(TimeLogRecord::kInUse), 0) << slot;
    EXPECT_TRUE(std::equal(r.bytes.begin() + 2, r.bytes.end(), newest.bytes.begin() + 2)) << slot;
  }
  EXPECT_EQ(ReadLogSlot(*rig, 101).Get(TimeLogRecord::kText), "above the maximum");
}

TEST_F(KeyInputTest, ALogBelowItsMaximumOnlyGainsTheEntry) {
  pc::ManualClock clock;
  auto rig = MakeRig("", clock, false);
  for (int slot = 1; slot <= 50; ++slot) WriteLogSlot(*rig, slot, "entry " + std::to_string(slot));
  rig->door.TimeLog().TimeLogAdd(std::string(90, 'x'));  // cut to 80
  EXPECT_EQ(ReadLogSlot(*rig, 51).Get(TimeLogRecord::kText), std::string(80, 'x'));
  EXPECT_EQ(ReadLogSlot(*rig, 1).Get(TimeLogRecord::kText), "entry 1");
  EXPECT_NE(ReadLogSlot(*rig, 52).Get(TimeLogRecord::kInUse), gamedata::InUseMarker);
}

TEST_F(KeyInputTest, TimeLogOffTouchesNothing) {
  pc::ManualClock clock;
  auto rig = MakeRig("", clock, false);
  rig->config.Set(GameConfig::kTimeLogOn, false);
  rig->door.TimeLogFile().Close();  // any read or write would now be error 103
  EXPECT_NO_THROW(rig->door.TimeLog().TimeLogAdd("nothing"));
}

// A maximum outside 25-400 works as the nearer bound: the trim never
// addresses slot 0, a slot below it, or one past 400.
TEST_F(KeyInputTest, AMaximumOutside25To400IsHeldToTheNearerBound) {
  struct Case {
    std::int16_t configured;
    int effective;
  };
  for (const Case c : {Case{-5, 25}, Case{0, 25}, Case{10, 25}, Case{401, 400}, Case{32767, 400}}) {
    SCOPED_TRACE(c.configured);
    pc::ManualClock clock;
    auto rig = MakeRig("", clock, false);
    rig->config.Set(GameConfig::kTimeLogMax, c.configured);
    for (int slot = 1; slot < c.effective; ++slot) WriteLogSlot(*rig, slot, "e" + std::to_string(slot));

    ASSERT_NO_THROW(rig->door.TimeLog().TimeLogAdd("new"));

    const auto file = std::filesystem::file_size(rig->root / "TIME.LOG");
    EXPECT_EQ(file, 401u * TimeLogRecord::kSize);
    EXPECT_EQ(ReadLogSlot(*rig, 0), TimeLogRecord{});
    int in_use = 0;
    for (int slot = 1; slot <= 400; ++slot) {
      in_use += ReadLogSlot(*rig, slot).Get(TimeLogRecord::kInUse) == gamedata::InUseMarker;
    }
    EXPECT_EQ(in_use, c.effective - 25);
    if (c.effective > 25) {
      EXPECT_EQ(ReadLogSlot(*rig, c.effective - 25).Get(TimeLogRecord::kText), "new");
    }
  }
}

TEST_F(KeyInputTest, LeaveLimboMovesOnlyAPlayerInLimbo) {
  pc::ManualClock clock;
  auto rig = MakeRig("", clock, false);
  PlayerRecord& record = rig->player.Record();
  record.Set(PlayerRecord::kLocation, std::int16_t{7});
  record.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{9});
  const PlayerRecord before = record;
  door::LeaveLimbo(record, rig->config);
  EXPECT_EQ(record, before);
}

}  // namespace

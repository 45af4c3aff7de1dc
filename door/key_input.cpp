#include "door/key_input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "door/door.h"
#include "door/output.h"
#include "door/serial_line.h"
#include "door/sysop_controls.h"
#include "gamedata/records.h"
#include "pc/console/keyboard.h"

namespace door {
namespace {

constexpr std::uint8_t kKeyCarriageReturn = 0x0D;
constexpr std::uint8_t kKeyEndOfInput = 0x0E;  // ends a masked line like Enter
constexpr std::uint8_t kKeyBackspace = 0x08;
constexpr std::uint8_t kKeyCtrlU = 0x15;
constexpr std::uint8_t kKeyCtrlX = 0x18;
constexpr std::uint8_t kKeyEscape = 0x1B;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::string_view kRubOut = "\x08\x20\x08";

constexpr int kTimeoutMinutes = 3;
constexpr std::uint8_t kTimeoutColour = 41;  // light red
constexpr std::uint8_t kMaskedInputColour = 47;
constexpr std::string_view kTimeoutMessage = "Three Minute Keyboard Timeout - Logging Off.";
constexpr std::string_view kTimeoutLogEntry = "  - Keyboard TimeOut/Logoff";

// The Eternal Limbo location and where a player leaving it is put.
constexpr std::int16_t kEternalLimbo = 200;
constexpr std::int16_t kLimboExitLocation = 1;

// Without a receive event the line is looked at this often while idle.
constexpr int kLinePollWithoutEventMs = 10;

}  // namespace

std::uint8_t KeyInput::GetKey() {
  pc::Console& console = door_.Console();
  SerialLine& line = door_.Line();

  // 1. The deadline: three minutes on, by clock minute and second.
  pc::DateTime now = door_.Clock().Now();
  door_.TimeoutMinute = static_cast<std::int16_t>((now.minute + kTimeoutMinutes) % 60);
  const std::int16_t deadline_second = static_cast<std::int16_t>(now.second);

  for (;;) {
    // 2. The deadline is met at the first reading that shows it exactly
    // (TimeoutMinute is read afresh: a chat moves it).
    now = door_.Clock().Now();
    if (now.minute == door_.TimeoutMinute && now.second == deadline_second &&
        !door_.flags.LocalOnly) {
      KeyboardTimeout();
    }

    // 3. Local keys first; an extended key goes to the SysOp's hot keys.
    while (console.KeyPressed()) {
      const pc::Key key = console.ReadKey();
      if (key.IsExtended()) {
        door_.LastHotKey = key.Scan();
        door_.Controls().HotKeyDispatch();
        continue;
      }
      if (door_.flags.LocalSilent) continue;
      if (key.Char() == kDroppedKey) continue;
      return key.Char();
    }

    // 4. The caller: carrier, then one byte while no local key waits.
    if (!door_.flags.LocalOnly) {
      if (!line.CarrierPresent()) {
        CarrierLost();
      } else if (!console.KeyPressed() && line.ByteWaiting()) {
        const std::uint8_t byte = line.ReadByte();
        if (byte != 0 && byte != kDroppedKey) return byte;
        // A dropped byte: more may wait in the ring. The FOSSIL path reads 0
        // for "nothing" as well, so it waits first.
        if (line.ReceiveEventFd() >= 0) continue;
      }
    }

    // 5. Round again once something may have changed.
    WaitForActivity();
  }
}

void KeyInput::WaitForActivity() {
  if (door_.flags.LocalOnly) {
    // Only the local keyboard matters and the clock is not watched.
    door_.Console().WaitForInput(-1);
    return;
  }
  int timeout_ms = door_.Clock().MsUntilNextSecond();
  const int event_fd = door_.Line().ReceiveEventFd();
  if (event_fd < 0) {
    timeout_ms = std::min(timeout_ms, kLinePollWithoutEventMs);
    door_.Console().WaitForInput(timeout_ms);
    return;
  }
  const std::array<int, 1> fds{event_fd};
  door_.Console().WaitForInput(timeout_ms, fds);
}

void KeyInput::KeyboardTimeout() {
  DoorOutput& output = door_.Output();
  output.DoorNewLine();
  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kTimeoutColour) + std::string(kTimeoutMessage));
  LeaveLimbo();
  TimeLogAdd(kTimeoutLogEntry);
  door_.Line().ReturnToBbs();
  door_.EndProgram();
}

void KeyInput::CarrierLost() {
  door_.Player().Record().Set(gamedata::PlayerRecord::kByte356, std::uint8_t{0});
  LeaveLimbo();
  door_.Line().ReturnToBbs();
  door_.EndProgram();
}

std::string KeyInput::ReadMasked() {
  DoorOutput& output = door_.Output();
  const char echo = door_.Config().Get(gamedata::GameConfig::kPasswordEcho);
  output.DoorWrite(output.ColorSeq(kMaskedInputColour));

  std::string line;
  for (;;) {
    const std::uint8_t key = GetKey();
    if (key == kKeyCarriageReturn || key == kKeyEndOfInput) break;
    if (key == kKeyEscape || key >= kFirstPrintable) {
      if (line.size() < kMaskedLineLimit) {
        line += static_cast<char>(key);
        output.DoorWrite(std::string_view(&echo, 1));
      }
    } else if (key == kKeyBackspace) {
      if (!line.empty()) {
        output.DoorWrite(kRubOut);
        line.pop_back();
      }
    } else if (key == kKeyCtrlU || key == kKeyCtrlX) {
      while (!line.empty()) {
        line.pop_back();
        output.DoorWrite(kRubOut);
      }
    }
  }
  output.DoorWrite("\r\n");
  return line;
}

int KeyInput::EffectiveTimeLogMax(std::int16_t configured) {
  return std::clamp<int>(configured, kTimeLogTrim, kTimeLogSlots);
}

void KeyInput::TimeLogAdd(std::string_view entry) {
  using gamedata::TimeLogRecord;
  const gamedata::GameConfig& config = door_.Config();
  if (!config.Get(gamedata::GameConfig::kTimeLogOn)) return;

  gamedata::RecordFile& log = door_.TimeLogFile();
  // One buffer for the whole operation: the trim writes freed slots with the
  // text of whatever record was read last, as the game's own log does.
  TimeLogRecord record;
  auto read_slot = [&](int slot) {
    log.SeekSlot(static_cast<std::uint32_t>(slot));
    log.Read(record);
  };
  auto write_slot = [&](int slot) {
    log.SeekSlot(static_cast<std::uint32_t>(slot));
    log.Write(record);
  };

  // The entry goes into the first free slot, if there is one.
  for (int slot = 1; slot <= kTimeLogSlots; ++slot) {
    read_slot(slot);
    if (record.Get(TimeLogRecord::kInUse) != gamedata::InUseMarker) {
      record.Set(TimeLogRecord::kText, entry);
      record.Set(TimeLogRecord::kInUse, gamedata::InUseMarker);
      write_slot(slot);
      break;
    }
  }

  const int maximum = EffectiveTimeLogMax(config.Get(gamedata::GameConfig::kTimeLogMax));
  int in_use = 0;
  for (int slot = 1; slot <= maximum; ++slot) {
    read_slot(slot);
    if (record.Get(TimeLogRecord::kInUse) == gamedata::InUseMarker) ++in_use;
  }
  if (in_use < maximum) return;

  // Full: drop the oldest 25, move the rest down, free the top 25.
  for (int slot = 1; slot <= kTimeLogTrim; ++slot) {
    record.Set(TimeLogRecord::kInUse, std::int16_t{0});
    write_slot(slot);
  }
  for (int slot = kTimeLogTrim + 1; slot <= maximum; ++slot) {
    read_slot(slot);
    write_slot(slot - kTimeLogTrim);
  }
  for (int slot = maximum - kTimeLogTrim + 1; slot <= maximum; ++slot) {
    record.Set(TimeLogRecord::kInUse, std::int16_t{0});
    write_slot(slot);
  }
}

void KeyInput::LeaveLimbo() {
  using gamedata::GameConfig;
  using gamedata::PlayerRecord;
  PlayerRecord& player = door_.Player().Record();
  if (player.Get(PlayerRecord::kLocation) != kEternalLimbo) return;
  const GameConfig& config = door_.Config();
  player.Set(PlayerRecord::kByte356, std::uint8_t{0});
  player.Set(PlayerRecord::kLocation, kLimboExitLocation);
  player.Set(PlayerRecord::kPosX, config.Get(GameConfig::kPositionTable.At(1)));
  player.Set(PlayerRecord::kPosY, config.Get(GameConfig::kPositionTable.At(2)));
}

}  // namespace door

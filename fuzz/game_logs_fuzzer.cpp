// A game whose MsgBases.Dat, Area<n>.Mes files and Time.Log are arbitrary,
// scanned by ZrvScan, then a time-out entry added to Time.Log by TimeLogAdd.
//
// Input: area mask (3 bytes: bit n-1 set when Area<n>.Mes exists),
// TimeLogMax (2 bytes), MsgBases.Dat length and Time.Log length (2 bytes
// each), k (2 bytes), then k pattern bytes for MsgBases.Dat and the rest for
// Time.Log; each file is its pattern repeated to its length (zeros when the
// pattern is empty), so short inputs make whole files of many slots.
//
// Invariants checked on every input:
//   - the scan ends with the I/O error report 100 exactly when MsgBases.Dat
//     holds fewer than 21 slots, and otherwise normally;
//   - the scan changes no file it finds: MsgBases.Dat, Time.Log and every
//     existing Area<n>.Mes keep their bytes;
//   - after a whole scan the Area<n>.Mes of every base in use exists, a new
//     one with 50 empty message slots; no other is created;
//   - TimeLogAdd fails only with error 100 on a Time.Log shorter than 401
//     slots; when it succeeds the file keeps its length, slot 0 and what lies
//     past slot 400, fewer than TimeLogMax slots (taken within 25 to 400) are
//     in use in 1 to TimeLogMax, and when no trim was due the entry is in the
//     first free slot and nothing else changed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/key_input.h"
#include "fuzz_workspace.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"
#include "pc/machine/serial_machine.h"
#include "scan/scan_program.h"
#include "setup/install_screen.h"

namespace {

using fuzz::Bytes;
using fuzz::Require;
namespace fs = fuzz::fs;

constexpr std::size_t kMsgBaseSize = 164;
constexpr std::size_t kMsgBaseInUseAt = 162;
constexpr std::size_t kLogSize = 83;
constexpr std::size_t kLogSlots = 400;
constexpr std::size_t kMessageSize = 2380;
constexpr int kBases = 20;
constexpr std::string_view kEntry = "  - Keyboard TimeOut/Logoff";

bool InUse(const Bytes& file, std::size_t record_size, std::size_t slot, std::size_t in_use_at) {
  const std::size_t at = slot * record_size + in_use_at;
  return at + 1 < file.size() && file[at] == 0x38 && file[at + 1] == 0x49;
}

Bytes Tile(const std::uint8_t* pattern, std::size_t pattern_size, std::size_t length) {
  Bytes bytes(length, 0);
  if (pattern_size > 0) {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = pattern[i % pattern_size];
  }
  return bytes;
}

// A game as setup leaves it, made once; each input replaces the files under
// test.
struct Game {
  Game() : workspace("logs-fuzz") {
    fs::create_directories(workspace.root / "Data");
    fs::create_directories(workspace.root / "Messages");
    gamedata::GameConfig config = gamedata::DefaultGameConfig(workspace.dos.HomeText(0));
    config.Set(gamedata::GameConfig::kTimeLogOn, true);
    gamedata::SaveGameConfig(workspace.dos, config);
    pc::ManualClock clock;
    auto console = pc::Console::ForTest("", clock);
    setup::InstallAllGameFiles(workspace.dos, config, *console);
  }
  fs::path MsgBases() const { return workspace.root / "Data/MSGBASES.DAT"; }
  fs::path TimeLog() const { return workspace.root / "Data/TIME.LOG"; }
  fs::path Area(int n) const { return workspace.root / ("Messages/Area" + std::to_string(n) + ".Mes"); }

  fuzz::Workspace workspace;
  pc::SerialMachine serial;
};

void CheckScan(Game& game, const Bytes& msg_bases, const Bytes& time_log, std::uint32_t area_mask) {
  std::array<Bytes, kBases + 1> areas;
  for (int n = 1; n <= kBases; ++n) {
    if (area_mask & (1u << (n - 1))) {
      areas[static_cast<std::size_t>(n)] = Bytes(static_cast<std::size_t>(n), static_cast<std::uint8_t>(n));
      fuzz::WriteBytes(game.Area(n), areas[static_cast<std::size_t>(n)]);
    } else {
      fs::remove(game.Area(n));
    }
  }
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("", clock);
  int status = 0;
  try {
    status = scan::RunZrvScan({*console, clock, game.workspace.dos, game.serial});
  } catch (const pc::IoError& error) {
    status = error.Code();
  }
  const bool whole = msg_bases.size() >= (kBases + 1) * kMsgBaseSize;
  Require(status == (whole ? 0 : 100));
  Require(fuzz::ReadBytes(game.MsgBases()) == msg_bases);
  Require(fuzz::ReadBytes(game.TimeLog()) == time_log);
  for (int n = 1; n <= kBases; ++n) {
    const auto slot = static_cast<std::size_t>(n);
    const bool existed = area_mask & (1u << (n - 1));
    if (existed) {
      Require(fuzz::ReadBytes(game.Area(n)) == areas[slot]);
    } else if (whole && InUse(msg_bases, kMsgBaseSize, slot, kMsgBaseInUseAt)) {
      Require(fs::file_size(game.Area(n)) == 51 * kMessageSize);
    } else if (whole) {
      Require(!fs::exists(game.Area(n)));
    }
  }
}

void CheckTimeLogAdd(Game& game, const Bytes& before, std::int16_t time_log_max) {
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("", clock);
  gamedata::GameConfig config;
  config.Set(gamedata::GameConfig::kTimeLogOn, true);
  config.Set(gamedata::GameConfig::kTimeLogMax, time_log_max);
  gamedata::PlayerOnLine player(game.workspace.dos);
  door::Door door({*console, clock, game.workspace.dos, game.serial}, config, player);
  Require(door.TimeLogFile().OpenExisting("C:\\DATA\\TIME.LOG") == pc::DosError::kNone);
  try {
    door.TimeLog().TimeLogAdd(kEntry);
  } catch (const pc::IoError& error) {
    Require(error.Code() == 100 && before.size() < (kLogSlots + 1) * kLogSize);
    return;
  }
  door.TimeLogFile().Close();
  const Bytes after = fuzz::ReadBytes(game.TimeLog());
  Require(after.size() == before.size());
  Require(std::equal(after.begin(), after.begin() + kLogSize, before.begin()));
  const std::size_t end = std::min(before.size(), (kLogSlots + 1) * kLogSize);
  Require(std::equal(after.begin() + static_cast<std::ptrdiff_t>(end), after.end(),
                     before.begin() + static_cast<std::ptrdiff_t>(end)));

  const auto maximum = static_cast<std::size_t>(std::clamp<int>(time_log_max, 25, 400));
  std::size_t in_use_after = 0;
  std::size_t in_use_before = 0;
  for (std::size_t slot = 1; slot <= maximum; ++slot) {
    in_use_after += InUse(after, kLogSize, slot, 0);
    in_use_before += InUse(before, kLogSize, slot, 0);
  }
  Require(in_use_after < maximum);

  std::size_t free_slot = 1;
  while (free_slot <= kLogSlots && InUse(before, kLogSize, free_slot, 0)) ++free_slot;
  if (free_slot > kLogSlots || in_use_before + (free_slot <= maximum ? 1 : 0) >= maximum) return;
  // No trim: only the free slot changed, to the entry.
  Bytes expected = before;
  std::uint8_t* record = expected.data() + free_slot * kLogSize;
  record[0] = 0x38;
  record[1] = 0x49;
  record[2] = static_cast<std::uint8_t>(kEntry.size());
  std::memcpy(record + 3, kEntry.data(), kEntry.size());
  Require(after == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 11;
  if (size < kHeader) return 0;
  static Game game;
  const std::uint32_t area_mask = data[0] | (data[1] << 8) | (data[2] << 16);
  const auto time_log_max = static_cast<std::int16_t>(data[3] | (data[4] << 8));
  const std::size_t msg_bases_length = (data[5] | (data[6] << 8)) % 4096;
  const std::size_t time_log_length = (data[7] | (data[8] << 8)) % 34000;
  const std::size_t patterns = size - kHeader;
  const std::size_t k = std::min<std::size_t>(data[9] | (data[10] << 8), patterns);
  const Bytes msg_bases = Tile(data + kHeader, k, msg_bases_length);
  const Bytes time_log = Tile(data + kHeader + k, patterns - k, time_log_length);
  fuzz::WriteBytes(game.MsgBases(), msg_bases);
  fuzz::WriteBytes(game.TimeLog(), time_log);

  CheckScan(game, msg_bases, time_log, area_mask);
  CheckTimeLogAdd(game, time_log, time_log_max);
  return 0;
}

// An arbitrary Users.Dat record, loaded as the player on line and shown on
// the SysOp's screens: player stats, personal stats, misc items and the
// system report. The bytes after the record's 601 set the clock and the
// caller's time limit.
//
// Invariants checked on every input:
//   - every screen is drawn without an error, and the cursor stays on the
//     80x25 screen with the CRT registers agreeing with the BIOS word;
//   - drawing only reads: the record in memory and Users.Dat keep their
//     bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "door/door.h"
#include "door/local_screens.h"
#include "fuzz_workspace.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/machine/serial_machine.h"

namespace {

using fuzz::Bytes;
using fuzz::Require;
using gamedata::PlayerRecord;

void CheckCursor(const pc::ScreenModel& model) {
  const int col = model.CursorColumn();
  const int row = model.CursorRow();
  Require(col >= 0 && col < pc::ScreenModel::kColumns && row >= 0 && row < pc::ScreenModel::kRows);
  Require(model.HardwareCursor() == row * pc::ScreenModel::kColumns + col);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Workspace workspace("screens-fuzz");
  static pc::SerialMachine serial;
  constexpr std::size_t kRecord = PlayerRecord::kSize;
  constexpr std::uint8_t kSlot = 1;

  Bytes users(2 * kRecord, 0);
  std::copy_n(data, std::min(size, kRecord), users.begin() + kRecord);
  const fuzz::fs::path users_path = workspace.root / "USERS.DAT";
  fuzz::WriteBytes(users_path, users);
  std::uint8_t extra[4] = {};
  if (size > kRecord) std::copy_n(data + kRecord, std::min<std::size_t>(size - kRecord, 4), extra);

  pc::ManualClock clock;
  pc::DateTime now;
  now.hour = extra[0] % 24;
  now.minute = extra[1] % 60;
  clock.Set(now);
  auto console = pc::Console::ForTest("", clock);
  gamedata::GameConfig config;
  gamedata::PlayerOnLine player(workspace.dos);
  Require(player.UsersFile().OpenExisting("C:\\USERS.DAT") == pc::DosError::kNone);
  player.UsersFile().SeekSlot(kSlot);
  player.UsersFile().Read(player.Record());
  player.SetPlayerSlot(kSlot);
  player.SetCurrentPlayerName(player.Record().Get(PlayerRecord::kPlayerName));
  player.SetTimeLimit(extra[2] % 24, extra[3] % 60);
  const PlayerRecord loaded = player.Record();

  door::Door door({*console, clock, workspace.dos, serial}, config, player);
  const pc::ScreenModel& screen = console->Screen();
  const auto checked = [&](const auto& draw) {
    draw();
    CheckCursor(screen);
    Require(player.Record().bytes == loaded.bytes);
  };
  checked([&] { door::ShowPlayerStats(*console, player, config); });
  checked([&] { door::ShowPersonalStats(*console, player, config); });
  checked([&] { door::ShowMiscItems(*console, player, config); });
  checked([&] { door::ShowSystemReport(*console, player, door.State().Activity()); });
  player.UsersFile().Close();
  Require(fuzz::ReadBytes(users_path) == users);
  return 0;
}

// A whole door on test parts: a manual clock, a scripted console, DOS over a
// temporary folder mapped as C:, and the PC's serial side (for the door on
// its line; output and colour need none, see line_fixture.h, and the line's
// own tests are in tests/line/). The machine is declared before the door so
// that it outlives it (the door's line may hold a vector of the machine until
// the end).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "door/door.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/machine/serial_machine.h"

namespace door_test {

inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::canonical(pattern);
}

struct DoorRig {
  explicit DoorRig(std::string keys = {})
      : root(MakeTempFolder("door")),
        console(pc::Console::ForTest(std::move(keys), clock)),
        dos(pc::DriveTable::Parse("C=" + root.string()), root),
        player(dos),
        door(door::DoorPlatform{*console, clock, dos, serial}, config, player) {}
  ~DoorRig() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  door::DoorOutput& Output() { return door.Output(); }
  line::Line& Line() { return door.Line(); }
  pc::ScreenModel& Screen() { return console->Screen(); }
  // The characters of one screen row (0-based), trailing blanks kept.
  std::string Row(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(Screen().CharAt(col, row));
    return text;
  }

  std::filesystem::path root;
  pc::ManualClock clock;
  std::unique_ptr<pc::Console> console;
  pc::Dos dos;
  pc::SerialMachine serial;
  gamedata::GameConfig config;
  gamedata::PlayerOnLine player;
  door::Door door;
};

}  // namespace door_test

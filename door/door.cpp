#include "door/door.h"

#include "door/key_input.h"
#include "door/output.h"
#include "door/serial_line.h"
#include "door/sysop_controls.h"
#include "gamedata/records.h"
#include "pc/base/io_error.h"

namespace door {

Door::Door(DoorPlatform platform, const gamedata::GameConfig& config, gamedata::PlayerOnLine& player)
    : platform_(platform),
      config_(config),
      player_(player),
      time_log_file_(platform.dos, gamedata::TimeLogRecord::kSize),
      screen_(platform.console.Screen(), platform.console, platform.clock),
      output_(std::make_unique<DoorOutput>(*this)),
      line_(std::make_unique<SerialLine>(*this)),
      input_(std::make_unique<KeyInput>(*this)),
      controls_(std::make_unique<SysOpControls>(*this)) {}

Door::~Door() = default;

void Door::EndProgram() {
  SetLocalColor(15);
  throw pc::ProgramEnd(0);
}

}  // namespace door

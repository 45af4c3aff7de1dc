#include "door/door.h"

#include "door/end_program.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/serial_line.h"
#include "door/time_log.h"
#include "door/visit.h"
#include "pc/machine/port_map.h"

namespace door {

Door::Door(DoorPlatform platform, const gamedata::GameConfig& config, gamedata::PlayerOnLine& player)
    : platform_(platform),
      config_(config),
      player_(player),
      screen_(platform.console.Screen(), platform.console, platform.clock) {
  pc::Console& console = platform.console;
  line_ = std::make_unique<SerialLine>(platform.serial, platform.clock, console, flags, config);
  output_ = std::make_unique<DoorOutput>(flags, *line_, screen_, console);
  visit_ = std::make_unique<door::Visit>(flags, config, *output_, *line_, console);
  time_log_ = std::make_unique<door::TimeLog>(platform.dos, config);
  input_ = std::make_unique<KeyInput>(
      KeyInput::Parts{console, platform.clock, *line_, *output_, flags, config, player, *time_log_,
                      *visit_, TimeoutMinute},
      [this](pc::ScanCode scan_code) {
        LastHotKey = scan_code;
        controls_->HotKeyDispatch(scan_code);
      });
  controls_ = std::make_unique<SysOpControls>(
      SysOpControls::Parts{console, platform.clock, flags, config, player, *output_, *line_,
                           *input_, *visit_, PagerOn, TimeoutMinute, activity});
}

Door::~Door() = default;

gamedata::RecordFile& Door::TimeLogFile() { return time_log_->File(); }

bool Door::OpenComPort(int port) {
  if (line_->PortOpen() && pc::ComPort(port)) visit_->ReturnToBbs();
  return line_->OpenComPort(port);
}

void Door::EndProgram(int status) { door::EndProgram(platform_.console, status); }

}  // namespace door

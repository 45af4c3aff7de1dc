#include "door/door.h"

#include "door/call_end.h"
#include "door/end_program.h"
#include "door/hot_keys.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/serial_line.h"
#include "door/sysop_chat.h"
#include "door/sysop_functions.h"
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
  const DoorFlags& flags = state_.Flags();
  line_ = std::make_unique<SerialLine>(platform.serial, platform.clock, console, state_.LineFlags(), config);
  output_ = std::make_unique<DoorOutput>(flags, ColourRule(state_, config), *line_, screen_, console);
  visit_ = std::make_unique<door::Visit>(flags, config, *output_, *line_, console);
  time_log_ = std::make_unique<door::TimeLog>(platform.dos, config);
  call_end_ = std::make_unique<CallEnd>(
      CallEnd::Parts{*output_, config, player, *time_log_, ConsoleLineHold(state_), *visit_});
  chat_ = std::make_unique<SysOpChat>(
      SysOpChat::Parts{console, flags, ChatMarks(state_), config, *output_, *line_, *call_end_});
  functions_ = std::make_unique<SysOpFunctions>(
      SysOpFunctions::Parts{console, ConsoleLineHold(state_), config, player, *output_, *visit_});
  hot_keys_ = std::make_unique<HotKeys>(HotKeys::Parts{console, state_, HotKeyToggles(state_), config,
                                                       player, *call_end_, *chat_, *functions_});
  input_ = std::make_unique<KeyInput>(KeyInput::Parts{console, platform.clock, *line_, *output_, state_,
                                                      KeyWaitMarks(state_), config, *call_end_,
                                                      *hot_keys_});
}

Door::~Door() = default;

gamedata::RecordFile& Door::TimeLogFile() { return time_log_->File(); }

bool Door::OpenComPort(int port) {
  if (line_->PortOpen() && pc::ComPort(port)) visit_->ReturnToBbs();
  return line_->OpenComPort(port);
}

void Door::RunSysOpFunctions() { functions_->Run(*input_); }

void Door::EndProgram(int status) { door::EndProgram(platform_.console, status); }

}  // namespace door

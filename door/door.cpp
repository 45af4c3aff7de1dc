/*
 * Builds the door's parts round one shared DoorState and passes the host program's requests on to
 * them. The parts are wired to one another by reference, so the constructor's order is also their
 * order of dependence. StartLine reads the configuration and LocalOnly, so both must be set before
 * it is called.
 */
#include "door/door.h"

#include <string_view>

#include "door/call_end.h"
#include "door/colours.h"
#include "door/end_program.h"
#include "door/hot_keys.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/sysop_chat.h"
#include "door/sysop_functions.h"
#include "door/time_log.h"
#include "door/visit.h"
#include "line/serial_line.h"
#include "pc/machine/port_map.h"

namespace door {
namespace {

constexpr std::string_view kNoFossilMessage = "Fossil Driver not installed in DOS.";
constexpr int kNoFossilColour = LocalColour::kLightRed;

}  // namespace

Door::Door(DoorPlatform platform, const gamedata::GameConfig& config, gamedata::PlayerOnLine& player)
    : platform_(platform),
      config_(config),
      player_(player),
      screen_(platform.console.Screen(), platform.console, platform.clock) {
  pc::Console& console = platform.console;
  // A reference into state_, not a copy: what is handed on is the live set of flags.
  const DoorFlags& flags = state_.Flags();
  line_ = std::make_unique<line::SerialLine>(platform.serial, platform.clock);
  output_ = std::make_unique<DoorOutput>(flags, ColourRule(state_, config), *line_, screen_, console);
  visit_ = std::make_unique<door::Visit>(flags, config, *output_, *line_, console);
  time_log_ = std::make_unique<door::TimeLog>(platform.dos, config);
  call_end_ = std::make_unique<CallEnd>(
      CallEnd::Parts{*output_, config, player, *time_log_, ConsoleLineHold(state_), *visit_});
  chat_ = std::make_unique<SysOpChat>(
      SysOpChat::Parts{console, flags, ChatMarks(state_), config, *output_, *line_, *call_end_});
  // The key input cannot be among these parts: KeyInput needs HotKeys, which needs SysOpFunctions.
  // RunSysOpFunctions passes it at the call instead.
  functions_ = std::make_unique<SysOpFunctions>(
      SysOpFunctions::Parts{console, ConsoleLineHold(state_), config, player, *output_, *visit_});
  hot_keys_ = std::make_unique<HotKeys>(HotKeys::Parts{console, state_, HotKeyToggles(state_), config,
                                                       player, *call_end_, *chat_, *functions_});
  input_ = std::make_unique<KeyInput>(KeyInput::Parts{console, platform.clock, *line_, *output_, state_,
                                                      KeyWaitMarks(state_), config, *call_end_,
                                                      *hot_keys_});
}

// Defined here because unique_ptr needs the complete part types to delete them, and the header
// only declares most of them. Members are destroyed in reverse order, so input_ goes first and
// line_ outlives the parts that refer to it.
Door::~Door() = default;

line::Line& Door::Line() { return *line_; }

void Door::StartLine() {
  const line::LineChoice choice =
      line_->Choose(config_.Get(gamedata::GameConfig::kCommType), config_.Get(gamedata::GameConfig::kComPort),
                    !state_.Flags().LocalOnly);
  state_.ChooseLine(line_->Chosen());
  if (choice != line::LineChoice::kNoFossilDriver) return;
  // On the local console only: there is no line to tell.
  pc::Console& console = platform_.console;
  console.SetTextColor(kNoFossilColour);
  console.WriteLine();
  console.WriteLine(kNoFossilMessage);
  // Qualified, since the plain name would find the member EndProgram, which takes only a status.
  door::EndProgram(console);
}

gamedata::RecordFile& Door::TimeLogFile() { return time_log_->File(); }

bool Door::OpenComPort(int port) {
  // Must come before the new port is opened, while line_ still holds the old one.
  if (line_->PortOpen() && pc::ComPort(port)) visit_->ReturnToBbs();
  return line_->OpenComPort(port);
}

void Door::RunSysOpFunctions() { functions_->Run(*input_); }

void Door::EndProgram(int status) { door::EndProgram(platform_.console, status); }

}  // namespace door

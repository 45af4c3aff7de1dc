/*
 * Settles at startup which of two line drivers serves the caller, by way of one shared flag.
 * LineStartup runs CheckFossil first and resets the UART only when the driver was not chosen.
 * OpenComPort reads the same flag, so it gives a meaningful answer only after that check.
 */
#include "door/serial_line.h"

#include <string_view>

#include "door/colours.h"
#include "door/end_program.h"

namespace door {
namespace {

constexpr std::string_view kNoFossilMessage = "Fossil Driver not installed in DOS.";
constexpr int kNoFossilColour = LocalColour::kLightRed;

}  // namespace

SerialLine::SerialLine(pc::SerialMachine& machine, pc::Clock& clock, pc::Console& console,
                       DoorFlags& flags, const gamedata::GameConfig& config)
    : console_(console),
      flags_(flags),
      config_(config),
      fossil_(machine, clock, config),
      uart_(machine, console, flags) {}

void SerialLine::CheckFossil() {
  flags_.UseFossil = false;
  if (config_.Get(gamedata::GameConfig::kCommType) != kFossilCommType) return;
  // A local-only session keeps UseFossil false even with CommType 2, so a missing driver cannot
  // end it.
  if (!flags_.LocalOnly) flags_.UseFossil = true;
  if (flags_.UseFossil && !fossil_.Init()) {
    // On the local console only: there is no line to tell.
    console_.SetTextColor(kNoFossilColour);
    console_.WriteLine();
    console_.WriteLine(kNoFossilMessage);
    EndProgram(console_);
  }
}

void SerialLine::LineStartup() {
  CheckFossil();
  if (flags_.UseFossil) return;
  uart_.Reset();
}

bool SerialLine::OpenComPort(int port) {
  if (flags_.UseFossil) return true;  // the driver owns the port
  return uart_.Open(port);
}

}  // namespace door

// An orderly end of a door program from anywhere: local colour white, exit
// status 0 unless told (1 for what the program refused or found).
#pragma once

#include "door/colours.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"

namespace door {

inline constexpr int kEndLocalColour = LocalColour::kWhite;

[[noreturn]] inline void EndProgram(pc::Console& console, int status = 0) {
  console.SetTextColor(kEndLocalColour);
  throw pc::ProgramEnd(status);
}

}  // namespace door

// An orderly end of a door program from anywhere: local colour white, exit
// status 0.
#pragma once

#include "door/colours.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"

namespace door {

inline constexpr int kEndLocalColour = LocalColour::kWhite;

[[noreturn]] inline void EndProgram(pc::Console& console) {
  console.SetTextColor(kEndLocalColour);
  throw pc::ProgramEnd(0);
}

}  // namespace door

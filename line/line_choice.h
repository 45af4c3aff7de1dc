// Which routines carry the caller's line, as SerialLine::Choose reports it
// and the door's state records it.
#pragma once

#include <cstdint>

namespace line {

// Which routines carry the line.
enum class LineKind : std::uint8_t { kUart, kFossil };

// What Choose found.
enum class LineChoice : std::uint8_t {
  kUart,           // the internal routines, reset
  kFossil,         // the FOSSIL driver, which answered for the port
  kNoFossilDriver  // the FOSSIL driver was asked for and none answered
};

}  // namespace line

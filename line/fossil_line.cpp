#include "line/fossil_line.h"

namespace line {

bool FossilLine::Init(int port) {
  port_ = port;
  return fossil_.FossilInit(port);
}

bool FossilLine::ByteWaiting() {
  if (fossil_.FossilDataReady()) return true;
  // Nothing waiting: clear the event, then ask once more, so that a byte
  // arriving from now on always leaves the event readable.
  machine_.DrainLineActivity();
  return fossil_.FossilDataReady();
}

std::uint8_t FossilLine::ReadByte() {
  return fossil_.FossilDataReady() ? fossil_.FossilReceive() : 0;
}

bool FossilLine::GiveBack(bool hang_up) {
  if (hang_up) fossil_.FossilHangup();
  fossil_.FossilDeinit(port_);
  return false;
}

}  // namespace line

/*
 * Picks the line that the forwarding calls reach; Choose goes before OpenComPort, because its UART
 * reset forgets an open port without restoring the saved registers.
 */
#include "line/serial_line.h"

namespace line {

LineChoice SerialLine::Choose(std::int16_t comm_type, int com_port, bool caller_on_line) {
  if (comm_type == kFossilCommType && caller_on_line) {
    kind_ = LineKind::kFossil;
    return fossil_.Init(com_port) ? LineChoice::kFossil : LineChoice::kNoFossilDriver;
  }
  kind_ = LineKind::kUart;
  uart_.Reset();
  return LineChoice::kUart;
}

bool SerialLine::OpenComPort(int port) {
  if (kind_ == LineKind::kFossil) return true;  // the driver owns the port
  return uart_.Open(port);
}

}  // namespace line

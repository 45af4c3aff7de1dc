// The levels of the modem's status lines as a UART's inputs see them.
#pragma once

namespace pc {

struct ModemInputs {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;

  friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

}  // namespace pc

// The keys a SysOp command reads while it runs: the door's key wait, with
// the hot keys still live. The key wait hands itself to the command it
// starts, so no command keeps a reference to it.
#pragma once

#include <cstdint>
#include <string>

namespace door {

class KeySource {
 public:
  // An ordinary key from either side; may end the program.
  virtual std::uint8_t GetKey() = 0;
  // A hidden line, echoed with the configured mask character.
  virtual std::string ReadMasked() = 0;

 protected:
  ~KeySource() = default;
};

}  // namespace door

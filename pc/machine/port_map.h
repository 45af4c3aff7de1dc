// Where the PC's serial hardware sits: the I/O ports and IRQ lines of the four
// COM ports and the ports of the interrupt controller. The machine wires its
// devices by this map, and the door's own line routines find a port by it.
//
//   COM1 3F8h IRQ 4    COM2 2F8h IRQ 3    COM3 3E8h IRQ 4    COM4 2E8h IRQ 3
//   8259 command 20h   8259 mask (data) 21h
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc {

struct ComPortWiring {
  std::uint16_t base = 0;
  int irq = 0;
};

inline constexpr std::array<ComPortWiring, 4> kComPorts = {{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

// The wiring of COM1-COM4; nothing for any other number.
constexpr std::optional<ComPortWiring> ComPort(int com_port) {
  if (com_port < 1 || com_port > static_cast<int>(kComPorts.size())) return std::nullopt;
  return kComPorts[static_cast<std::size_t>(com_port - 1)];
}

// The 8259's two ports: the base holds the command register (ICW1, OCW2,
// OCW3), the next one the mask register (OCW1).
inline constexpr std::uint16_t kPicBase = 0x20;
inline constexpr std::uint16_t kPicPortCount = 2;

inline constexpr std::uint8_t kFossilVector = 0x14;

}  // namespace pc

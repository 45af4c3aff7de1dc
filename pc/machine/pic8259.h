// The 8259 programmable interrupt controller of the PC (the master only).
//
// Registers (PicRegister): +0 (20h) command: a non-specific EOI (20h) ends the highest interrupt
// in service, a specific EOI (60h + n) ends IRQ n, OCW3 (0Ah / 0Bh) selects
// whether a read gives the request or the in-service register; +1 (21h) the
// mask, bit n masks IRQ n.
//
// Left as the BIOS programs it: vector base 08h, edge-triggered, fully
// nested priority (IRQ 0 highest). The initialisation words are not modelled;
// a program that sends ICW1 is not expected here.
//
// An IRQ input latches a request on its rising edge; if the line falls again
// before the processor takes the interrupt, the request is withdrawn (real
// hardware would give a spurious IRQ 7 instead). Several devices may drive
// one input (COM1 and COM3 share IRQ 4): the line is high while any of them
// drives it.
//
// Plain state: in a machine every call is made with the machine's one lock
// held (machine_lock.h); the INTR output is called after the change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/machine/io_bus.h"
#include "pc/machine/port_map.h"

namespace pc {

// Register offsets.
struct PicRegister {
  static constexpr std::uint16_t kCommand = 0;  // ICW1, OCW2, OCW3; reads IRR or ISR
  static constexpr std::uint16_t kMask = 1;     // OCW1 (IMR)
  static constexpr std::uint16_t kCount = 2;
};
static_assert(PicRegister::kCount == kPicPortCount);

// Command register bits: bit 4 marks ICW1, bit 3 tells OCW3 from OCW2.
struct PicCommand {
  static constexpr std::uint8_t kIcw1 = 0x10;
  static constexpr std::uint8_t kOcw3 = 0x08;
};

// OCW2: the end-of-interrupt kind (bits 5-7) and level (bits 0-2).
struct Ocw2 {
  static constexpr std::uint8_t kKindMask = 0xE0;
  static constexpr std::uint8_t kLevelMask = 0x07;
  static constexpr std::uint8_t kNonSpecificEoi = 0x20;
  static constexpr std::uint8_t kSpecificEoi = 0x60;  // + IRQ number
};

// OCW3: bit 1 says bit 0 is valid; bit 0 chooses ISR over IRR for reads.
struct Ocw3 {
  static constexpr std::uint8_t kReadRegister = 0x02;
  static constexpr std::uint8_t kReadIsrBit = 0x01;
  static constexpr std::uint8_t kReadIrr = PicCommand::kOcw3 | kReadRegister;
  static constexpr std::uint8_t kReadIsr = PicCommand::kOcw3 | kReadRegister | kReadIsrBit;
};

class Pic8259 final : public IoDevice {
 public:
  static constexpr std::uint16_t kCommandPort = kPicBase + PicRegister::kCommand;
  static constexpr std::uint16_t kMaskPort = kPicBase + PicRegister::kMask;
  static constexpr std::uint8_t kVectorBase = 0x08;
  static constexpr int kIrqCount = 8;
  static constexpr std::uint8_t kNonSpecificEoi = Ocw2::kNonSpecificEoi;
  static constexpr std::uint8_t kSpecificEoi = Ocw2::kSpecificEoi;
  static constexpr std::uint8_t kReadIrr = Ocw3::kReadIrr;  // 0Ah
  static constexpr std::uint8_t kReadIsr = Ocw3::kReadIsr;  // 0Bh
  // The mask a PC BIOS leaves: timer, keyboard, cascade and disk enabled;
  // the serial, printer and spare IRQs masked.
  static constexpr std::uint8_t kBiosMask = 0xB8;

  explicit Pic8259(std::uint8_t initial_mask = kBiosMask) : mask_(initial_mask) {}

  // Register reads and writes (offsets of PicRegister).
  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;

  // Sets the level that one source drives on an IRQ input (source_bit: one
  // bit per device sharing the line).
  void SetIrqLevel(int irq, std::uint8_t source_bit, bool high);

  // Called whenever an interrupt may have become pending: the processor's
  // INTR input.
  void SetIntrOutput(std::function<void()> wake) { wake_ = std::move(wake); }

  // The processor takes the highest pending interrupt: its request moves to
  // in-service and its vector is returned. Empty when none may be delivered.
  std::optional<std::uint8_t> Acknowledge();

  // Snapshots for tests.
  std::uint8_t Mask() const;
  std::uint8_t Requests() const;
  std::uint8_t InService() const;

 private:
  std::optional<int> PendingIrq() const;
  void Wake() const;

  std::uint8_t mask_ = kBiosMask;
  std::uint8_t requests_ = 0;    // IRR
  std::uint8_t in_service_ = 0;  // ISR
  bool read_isr_ = false;
  std::array<std::uint8_t, kIrqCount> drivers_{};  // sources driving each line
  std::function<void()> wake_;
};

}  // namespace pc

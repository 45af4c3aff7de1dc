/*
 * Turns line edges into latched requests and hands them out by priority. SetIrqLevel sets a
 * request, Acknowledge moves it to in-service, and an end of interrupt written to the command
 * register clears it there. A rising line, a mask write and an end of interrupt can each make a
 * request deliverable, so they call Wake, which runs the output if one is set.
 */
#include "pc/machine/pic8259.h"

namespace pc {
namespace {

constexpr std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

}  // namespace

std::uint8_t Pic8259::Read(std::uint16_t offset) {
  switch (offset) {
    case PicRegister::kCommand:
      return read_isr_ ? in_service_ : requests_;
    case PicRegister::kMask:
      return mask_;
    default:
      return 0xFF;
  }
}

void Pic8259::Write(std::uint16_t offset, std::uint8_t value) {
  {
    if (offset == PicRegister::kMask) {
      mask_ = value;
    } else if (offset != PicRegister::kCommand) {
      return;
    } else if ((value & PicCommand::kIcw1) != 0) {
      // Initialisation is not modelled (see the file comment).
      return;
    } else if ((value & PicCommand::kOcw3) != 0) {
      if ((value & Ocw3::kReadRegister) != 0) read_isr_ = (value & Ocw3::kReadIsrBit) != 0;
      return;
    } else if ((value & Ocw2::kKindMask) == Ocw2::kNonSpecificEoi) {
      // The lowest set bit is the highest priority: with 18h in service, only IRQ 3 ends and 10h
      // remains.
      for (int irq = 0; irq < kIrqCount; ++irq) {
        if ((in_service_ & Bit(irq)) != 0) {
          in_service_ = static_cast<std::uint8_t>(in_service_ & ~Bit(irq));
          break;
        }
      }
    } else if ((value & Ocw2::kKindMask) == Ocw2::kSpecificEoi) {
      in_service_ = static_cast<std::uint8_t>(in_service_ & ~Bit(value & Ocw2::kLevelMask));
    } else {
      return;
    }
  }
  Wake();
}

void Pic8259::SetIrqLevel(int irq, std::uint8_t source_bit, bool high) {
  bool rose = false;
  {
    auto& drivers = drivers_[static_cast<std::size_t>(irq)];
    const bool was_high = drivers != 0;
    // One bit per source: with two sharing a line, the second to rise makes no new edge, and the
    // line falls only when both are clear.
    drivers = high ? static_cast<std::uint8_t>(drivers | source_bit)
                   : static_cast<std::uint8_t>(drivers & ~source_bit);
    const bool is_high = drivers != 0;
    if (is_high && !was_high) {
      requests_ = static_cast<std::uint8_t>(requests_ | Bit(irq));
      rose = true;
    } else if (!is_high) {
      requests_ = static_cast<std::uint8_t>(requests_ & ~Bit(irq));
    }
  }
  if (rose) Wake();
}

std::optional<int> Pic8259::PendingIrq() const {
  for (int irq = 0; irq < kIrqCount; ++irq) {
    // An interrupt in service blocks itself and every lower priority.
    if ((in_service_ & Bit(irq)) != 0) return std::nullopt;
    // With IRQ 4 in service, an unmasked IRQ 3 is found before the scan reaches 4, while IRQ 5
    // waits.
    if ((requests_ & ~mask_ & Bit(irq)) != 0) return irq;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> Pic8259::Acknowledge() {
  const auto irq = PendingIrq();
  if (!irq) return std::nullopt;
  // The line may still be high; without a new rising edge it makes no further request.
  requests_ = static_cast<std::uint8_t>(requests_ & ~Bit(*irq));
  in_service_ = static_cast<std::uint8_t>(in_service_ | Bit(*irq));
  return static_cast<std::uint8_t>(kVectorBase + *irq);
}

std::uint8_t Pic8259::Mask() const { return mask_; }

std::uint8_t Pic8259::Requests() const { return requests_; }

std::uint8_t Pic8259::InService() const { return in_service_; }

void Pic8259::Wake() const {
  if (wake_) wake_();
}

}  // namespace pc

// ZRVTERM.CFG: the settings of the game's ANSI/AVATAR terminal, one 6-byte
// record in slot 1 (bytes 6 to 11). Slot 0 is never written or read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/dos/dos.h"

namespace termcfg {

inline constexpr std::string_view kTermConfigFileName = "ZRVTERM.CFG";
inline constexpr std::uint32_t kTermConfigSlot = 1;

struct TermConfig {
  static constexpr std::size_t kSize = 6;
  // Offsets in the record; numbers little-endian.
  static constexpr std::size_t kPortOffset = 0;               // unsigned 8-bit
  static constexpr std::size_t kBaudOffset = 1;               // signed 32-bit
  static constexpr std::size_t kUseFossilRoutinesOffset = 5;  // Boolean

  std::uint8_t port = 1;            // COM1 to COM4
  std::int32_t baud = 9600;         // 0 when the SysOp gave no positive number
  bool use_fossil_routines = false; // false: the terminal's internal routines

  std::array<std::uint8_t, kSize> ToBytes() const;
  // Any non-zero Boolean byte reads as true.
  static TermConfig FromBytes(std::span<const std::uint8_t, kSize> bytes);

  bool operator==(const TermConfig&) const = default;
};

// ZRVTERM.CFG in the current directory, open for reading and writing from
// Open until this object goes away. Every failure is the I/O error report
// (pc::IoError).
class TermConfigFile {
 public:
  explicit TermConfigFile(pc::Dos& dos) : dos_(&dos), file_(dos) {}

  // Opens the existing file and reads slot 1. A file that cannot be opened is
  // written whole with the defaults first (WriteDefaultTermConfig), so a
  // failure leaves none behind. A file shorter than two records is read past
  // its end (error 100) and left as it was.
  TermConfig Open();
  // Writes the record into slot 1 of the open file, in place.
  void Write(const TermConfig& config);

 private:
  TermConfig WriteDefaultTermConfig();

  pc::Dos* dos_;
  pc::DosFile file_;
};

}  // namespace termcfg

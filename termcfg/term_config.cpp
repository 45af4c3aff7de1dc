#include "termcfg/term_config.h"

#include "pc/dos/whole_file.h"

namespace termcfg {

std::array<std::uint8_t, TermConfig::kSize> TermConfig::ToBytes() const {
  std::array<std::uint8_t, kSize> bytes{};
  bytes[kPortOffset] = port;
  const auto baud_bits = static_cast<std::uint32_t>(baud);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[kBaudOffset + i] = static_cast<std::uint8_t>(baud_bits >> (8 * i));
  }
  bytes[kUseFossilRoutinesOffset] = use_fossil_routines ? 1 : 0;
  return bytes;
}

TermConfig TermConfig::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  TermConfig config;
  config.port = bytes[kPortOffset];
  std::uint32_t baud_bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    baud_bits |= static_cast<std::uint32_t>(bytes[kBaudOffset + i]) << (8 * i);
  }
  config.baud = static_cast<std::int32_t>(baud_bits);
  config.use_fossil_routines = bytes[kUseFossilRoutinesOffset] != 0;
  return config;
}

TermConfig TermConfigFile::Open() {
  // A file that cannot be opened is created anew; the create refuses (error
  // 5) a name that may not be written, so settings are never replaced by a
  // file that was merely unreadable.
  if (file_.OpenExisting(kTermConfigFileName) != pc::DosError::kNone) return WriteDefaultTermConfig();
  std::array<std::uint8_t, TermConfig::kSize> bytes{};
  file_.Seek(kTermConfigSlot * TermConfig::kSize);
  file_.Read(bytes);
  return TermConfig::FromBytes(bytes);
}

void TermConfigFile::Write(const TermConfig& config) {
  const auto bytes = config.ToBytes();
  file_.Seek(kTermConfigSlot * TermConfig::kSize);
  file_.Write(bytes);
}

TermConfig TermConfigFile::WriteDefaultTermConfig() {
  const TermConfig defaults;
  {
    static_assert(kTermConfigSlot == 1);
    pc::WholeFileWriter whole(*dos_, kTermConfigFileName);
    whole.Write(std::array<std::uint8_t, TermConfig::kSize>{});  // slot 0
    whole.Write(defaults.ToBytes());
    whole.Commit();
  }
  // Later changes are 6-byte rewrites of slot 1 in the file now in place.
  if (file_.OpenExisting(kTermConfigFileName) != pc::DosError::kNone) throw file_.OpenFailure();
  return defaults;
}

}  // namespace termcfg

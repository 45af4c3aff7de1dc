#include "termcfg/term_config.h"

#include <string>

#include "pc/io_error.h"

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
  const pc::DosError open_error = file_.OpenExisting(kTermConfigFileName);
  if (open_error == pc::DosError::kFileNotFound) return WriteDefaultTermConfig();
  if (open_error != pc::DosError::kNone) {
    throw pc::IoError(open_error, std::string(kTermConfigFileName),
                      dos_->Resolve(kTermConfigFileName).path.string(),
                      "it exists but cannot be opened for reading and writing");
  }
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
  file_.Create(kTermConfigFileName);
  Write(defaults);
  return defaults;
}

}  // namespace termcfg

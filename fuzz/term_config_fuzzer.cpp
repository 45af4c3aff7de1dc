// Arbitrary bytes as ZRVTERM.CFG, opened and saved the way termcfg does.
//
// Invariants checked on every input:
//   - a file of at least two records opens; the settings are those of bytes
//     6 to 11 (port byte, baud little-endian, any non-zero Boolean true), and
//     opening changes nothing in the file;
//   - a shorter file is the I/O error report with error 100 and is left
//     exactly as it was (no default is written over it);
//   - saving the settings back changes bytes 6 to 11 only, and they read
//     back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_workspace.h"
#include "pc/base/io_error.h"
#include "termcfg/term_config.h"

namespace {

using fuzz::Bytes;
using fuzz::Require;
using termcfg::TermConfig;
using termcfg::TermConfigRecord;

// The settings of a record decoded by hand, apart from the record's own code.
TermConfig Expected(const std::uint8_t* record) {
  TermConfig config;
  config.port = record[TermConfigRecord::kPort.offset];
  std::uint32_t baud = 0;
  for (int i = 3; i >= 0; --i) baud = (baud << 8) | record[TermConfigRecord::kBaud.offset + static_cast<std::size_t>(i)];
  config.baud = static_cast<std::int32_t>(baud);
  config.use_fossil_routines = record[TermConfigRecord::kUseFossilRoutines.offset] != 0;
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Workspace workspace("termcfg-fuzz");
  const fuzz::fs::path path = workspace.root / std::string(termcfg::kTermConfigFileName);
  fuzz::WriteBytes(path, data, size);
  const Bytes before(data, data + size);
  constexpr std::size_t kRecord = TermConfigRecord::kSize;
  const bool complete = size >= 2 * kRecord;

  TermConfig loaded;
  {
    termcfg::TermConfigFile file(workspace.dos);
    try {
      loaded = file.Open();
    } catch (const pc::IoError& error) {
      Require(!complete && error.Code() == 100);
      Require(fuzz::ReadBytes(path) == before);
      return 0;
    }
    Require(complete);
    Require(loaded == Expected(data + kRecord));
    Require(fuzz::ReadBytes(path) == before);
    file.Write(loaded);
  }
  const Bytes after = fuzz::ReadBytes(path);
  Require(after.size() == before.size());
  Require(std::memcmp(after.data(), before.data(), kRecord) == 0);
  Require(std::equal(after.begin() + 2 * kRecord, after.end(), before.begin() + 2 * kRecord));
  Require(Expected(after.data() + kRecord) == loaded);
  const auto normal = loaded.ToRecord().bytes;
  Require(std::equal(normal.begin(), normal.end(), after.begin() + kRecord));
  return 0;
}

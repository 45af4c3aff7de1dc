// ZRVTERM.CFG: the settings of the game's ANSI/AVATAR terminal, one 6-byte
// record in slot 1 (bytes 6 to 11). Slot 0 is never written or read.
#pragma once

#include <cstdint>
#include <string_view>

#include "gamedata/layout.h"
#include "gamedata/record_file.h"
#include "pc/dos/dos.h"

namespace termcfg {

inline constexpr std::string_view kTermConfigFileName = "ZRVTERM.CFG";
inline constexpr std::uint32_t kTermConfigSlot = 1;

// The record as it lies in the file.
struct TermConfigRecord : gamedata::RecordImage<TermConfigRecord, 6> {
  static constexpr gamedata::FieldList kFields{
      gamedata::Named("Port", ByteField{0}),
      gamedata::Named("Baud", Int32Field{1}),
      gamedata::Named("UseFossilRoutines", BoolField{5}),
  };

  static constexpr auto kPort = kFields.Find<ByteField>("Port");
  static constexpr auto kBaud = kFields.Find<Int32Field>("Baud");
  static constexpr auto kUseFossilRoutines = kFields.Find<BoolField>("UseFossilRoutines");
};
static_assert(gamedata::IsContiguous(TermConfigRecord::kFields, TermConfigRecord::kSize));

// The settings as termcfg edits them.
struct TermConfig {
  std::uint8_t port = 1;            // COM1 to COM4
  std::int32_t baud = 9600;         // 0 when the SysOp gave no positive number
  bool use_fossil_routines = false; // false: the terminal's internal routines

  // Every field set: a true Boolean is written as 1.
  TermConfigRecord ToRecord() const;
  // Any non-zero Boolean byte reads as true.
  static TermConfig FromRecord(const TermConfigRecord& record);

  bool operator==(const TermConfig&) const = default;
};

// ZRVTERM.CFG in the current directory, open for reading and writing from
// Open until this object goes away. Every failure is the I/O error report
// (pc::IoError).
class TermConfigFile {
 public:
  explicit TermConfigFile(pc::Dos& dos) : dos_(&dos), file_(dos, TermConfigRecord::kSize) {}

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
  gamedata::RecordFile file_;
};

}  // namespace termcfg

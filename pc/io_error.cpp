/*
 * Builds an I/O error's short text from its number, and a fuller report line from the parts that
 * are not empty.
 */
#include "pc/io_error.h"

namespace pc {

IoError::IoError(DosError error, std::string dos_path, std::string host_path,
                 std::string detail)
    : std::runtime_error("Runtime error " + std::to_string(static_cast<int>(error))),
      error_(error),
      dos_path_(std::move(dos_path)),
      host_path_(std::move(host_path)),
      detail_(std::move(detail)) {}

// With code 2, DOS path "C:\A" and no other part, gives "Runtime error 2 at C:\A".
std::string IoError::ReportLine() const {
  std::string line = "Runtime error " + std::to_string(Code());
  if (!dos_path_.empty()) line += " at " + dos_path_;
  if (!host_path_.empty()) line += " (" + host_path_ + ")";
  if (!detail_.empty()) line += ": " + detail_;
  return line;
}

}  // namespace pc

/*
 * Composes each exception's what() text once, at construction, and keeps the parts for separate
 * use.
 */
#include "pc/base/io_error.h"

#include <utility>

namespace pc {

namespace {

// Empty parts vanish with their punctuation: error 2 with path A.DAT, no host path and detail
// "gone" gives "Runtime error 2 at A.DAT: gone".
std::string MakeReportLine(DosError error, const std::string& dos_path, const std::string& host_path,
                           const std::string& detail) {
  std::string line = "Runtime error " + std::to_string(static_cast<int>(error));
  if (!dos_path.empty()) line += " at " + dos_path;
  if (!host_path.empty()) line += " (" + host_path + ")";
  if (!detail.empty()) line += ": " + detail;
  return line;
}

}  // namespace

IoError::IoError(DosError error, std::string dos_path, std::string host_path, std::string detail)
    : std::runtime_error(MakeReportLine(error, dos_path, host_path, detail)),
      error_(error),
      dos_path_(std::move(dos_path)),
      host_path_(std::move(host_path)),
      detail_(std::move(detail)) {}

std::string IoError::ReportLine() const { return what(); }

// The base copies the first line before lines is moved; an empty list gives an empty what().
Refusal::Refusal(std::vector<std::string> lines)
    : std::runtime_error(lines.empty() ? std::string() : lines.front()), lines_(std::move(lines)) {}

}  // namespace pc

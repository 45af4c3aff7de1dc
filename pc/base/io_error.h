// The two ways a program ends from deep inside: the I/O error report and an
// orderly end. Both unwind to main as exceptions, so every file is closed and
// the terminal restored on the way out.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

// DOS error numbers the kit meets.
enum class DosError : int {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// A failing file operation that the program does not handle itself. main
// prints "Runtime error N ..." on the local console and exits with N.
class IoError : public std::runtime_error {
 public:
  IoError(DosError error, std::string dos_path, std::string host_path,
          std::string detail = {});

  int Code() const { return static_cast<int>(error_); }
  DosError Error() const { return error_; }
  const std::string& DosPath() const { return dos_path_; }
  const std::string& HostPath() const { return host_path_; }
  const std::string& Detail() const { return detail_; }
  // The text of the report line, beginning with "Runtime error N" and naming
  // both paths and the host's reason; what() gives the same line.
  std::string ReportLine() const;

 private:
  DosError error_;
  std::string dos_path_;   // as the program named it (CP437 shown as UTF-8)
  std::string host_path_;  // what it resolved to on the host, may be empty
  std::string detail_;     // the host's reason, for the SysOp
};

// A refusal: the program will not do what was asked and has changed
// nothing (the game running beside it, another kit program holding the game,
// a name with several spellings). main shows each line and exits with
// kStatus.
class Refusal : public std::runtime_error {
 public:
  static constexpr int kStatus = 1;
  explicit Refusal(std::vector<std::string> lines);
  // The first line says what was refused; the rest name what stands in the way.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// An orderly end of the program from anywhere inside it (a "No", a time-out,
// a hang-up, the end of piped keys): unwinds to main, which exits with status.
class ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

}  // namespace pc

// What the zrvdata fuzzers run the program on: DOS over a game, a clock
// that stands still, output kept in memory, and the check that no control
// byte of any input reached the SysOp's terminal.
#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "pc/base/clock.h"
#include "pc/dos/dos.h"
#include "zrvdata/zrvdata_program.h"

namespace fuzz {

class ZrvDataEnvironment final : public zrvdata::Environment {
 public:
  explicit ZrvDataEnvironment(pc::Dos& dos) : dos_(dos) {}
  std::optional<std::string> EnterFolder(const std::string&) override { std::abort(); }  // no -C here
  pc::Dos& Dos() override { return dos_; }
  pc::Clock& Clock() override { return clock_; }
  // The fuzzers' runs make no safety backup: the game is put back by hand.
  bool SafetyBackups() const override { return false; }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::string WriteFailure(const std::ostream&) const override { return {}; }
  int RunOnConsole(const ConsoleBody&) override { std::abort(); }  // the text subcommands never draw

  // Nothing below 20h but the line ends, no 7Fh, no C1 control in UTF-8.
  bool Printable() const {
    for (const std::string& text : {out_.str(), err_.str()}) {
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool line_end = byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((byte < 0x20 && !line_end) || byte == 0x7F) return false;
        if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  pc::Dos& dos_;
  pc::ManualClock clock_;
  std::ostringstream out_, err_;
};

// Runs one command line and checks what every run must keep: a status a
// shell can hold and printable output.
inline int RunZrvData(pc::Dos& dos, const std::vector<std::string>& arguments) {
  ZrvDataEnvironment environment(dos);
  const int status = zrvdata::RunZrvData(arguments, environment);
  if (status < 0 || status > 255 || !environment.Printable()) std::abort();
  return status;
}

}  // namespace fuzz

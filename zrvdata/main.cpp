// zrvdata: checks, shows, edits, backs up and restores the game in the
// current directory.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "backups/backup_set.h"
#include "pc/host/host.h"
#include "pc/host/program.h"
#include "zrvdata/text_output.h"
#include "zrvdata/zrvdata_program.h"

namespace {

// Ties the program to the real process: its working directory, environment variables, standard
// output and error, and the host's console.
class HostEnvironment final : public zrvdata::Environment {
 public:
  std::optional<std::string> EnterFolder(const std::string& folder) override {
    if (::chdir(folder.c_str()) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
  }
  pc::Dos& Dos() override {
    // Built on the first call and kept, so later callers share one instance. RunOnConsole doesn't
    // use it; its body gets the host's own.
    if (!dos_) dos_.emplace(pc::Dos::FromHost());
    return *dos_;
  }
  pc::Clock& Clock() override { return clock_; }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::string WriteFailure(const std::ostream& stream) const override {
    // Streams are told apart by address; any stream other than out_ is answered from the error
    // buffer. Errno 0 means no failure and gives an empty text.
    const int failure = (&stream == &out_ ? out_buffer_ : err_buffer_).FailureErrno();
    return failure != 0 ? std::strerror(failure) : std::string();
  }
  bool SafetyBackups() const override {
    return backups::SafetyBackupsWanted(std::getenv(backups::kSafetySetting));
  }
  int RunOnConsole(const ConsoleBody& body) override {
    // Pending output must leave both buffers before the console body starts, or it could appear
    // after or amid the screen.
    out_.flush();
    err_.flush();
    return pc::RunOnHost("zrvdata", [&](pc::HostPlatform& host) {
      return body(*host.console, host.clock, host.dos);
    });
  }

 private:
  std::optional<pc::Dos> dos_;
  pc::SystemClock clock_;
  // The buffers are declared before the streams that point to them, so they are built first and
  // destroyed last.
  zrvdata::DescriptorBuffer out_buffer_{STDOUT_FILENO};
  zrvdata::DescriptorBuffer err_buffer_{STDERR_FILENO};
  std::ostream out_{&out_buffer_};
  std::ostream err_{&err_buffer_};
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  HostEnvironment environment;
  return zrvdata::RunZrvData(arguments, environment);
}

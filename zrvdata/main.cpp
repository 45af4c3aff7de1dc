// zrvdata: checks, shows, edits, backs up and restores the game in the
// current directory.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/program.h"
#include "zrvdata/zrvdata_program.h"

namespace {

class HostEnvironment final : public zrvdata::Environment {
 public:
  pc::Dos& Dos() override {
    if (!dos_) dos_.emplace(pc::Dos::FromHost());
    return *dos_;
  }
  pc::Clock& Clock() override { return clock_; }
  std::ostream& Out() override { return std::cout; }
  std::ostream& Err() override { return std::cerr; }
  int RunOnConsole(const ConsoleBody& body) override {
    std::cout.flush();
    return pc::RunOnHost("zrvdata", [&](pc::HostPlatform& host) {
      return body(*host.console, host.clock, host.dos);
    });
  }

 private:
  std::optional<pc::Dos> dos_;
  pc::SystemClock clock_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  HostEnvironment environment;
  try {
    const int status = zrvdata::RunZrvData(arguments, environment);
    std::cout.flush();
    return status;
  } catch (const std::exception& error) {
    // Nothing planned ends here (a host name with no code page 437 form, ...).
    std::cout.flush();
    std::cerr << "zrvdata: " << error.what() << '\n';
    return pc::kUnexpectedEndStatus;
  }
}

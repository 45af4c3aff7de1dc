/*
 * Builds the platform and runs a program's body on it, reporting a failed build on standard error
 * because no console exists yet.
 */
#include "pc/host/host.h"

#include <exception>
#include <iostream>
#include <optional>

#include "pc/host/program.h"
#include "pc/host/standard_descriptors.h"

namespace pc {

int RunOnHost(std::string_view program_name, const std::function<int(HostPlatform&)>& body) {
  OpenClosedStandardDescriptors();
  // Declared outside the try so the platform outlives it.
  std::optional<HostPlatform> host;
  try {
    host.emplace();
  } catch (const std::exception& error) {
    std::cerr << program_name << ": " << error.what() << "\n";
    return kUnexpectedEndStatus;
  }
  return RunProgram(*host->console, [&] { return body(*host); }, program_name);
}

}  // namespace pc

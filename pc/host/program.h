// The end of a program: every way out of a program's body comes back here
// with its exit status, and the local console is left showing the last
// picture with the terminal restored.
#pragma once

#include <functional>
#include <string_view>

#include "pc/base/io_error.h"
#include "pc/console/console.h"

namespace pc {

// The status of an end nobody planned (an exception that is neither an I/O
// error nor an orderly end); it is reported on the console like one.
inline constexpr int kUnexpectedEndStatus = 255;

// The status of a program whose standard output or error could not be
// written (a full disk; a closed pipe, when SIGPIPE is ignored): DOS's disk
// write error, as for a game file. It replaces only a status of 0: an end
// with a reason of its own keeps that reason's status.
inline constexpr int kOutputFailedStatus = static_cast<int>(DosError::kDiskWriteError);

// Runs body and returns its status. An IoError writes its report line
// ("Runtime error N …") on a line of its own and gives N; a Refusal writes
// its lines and gives Refusal::kStatus; a ProgramEnd gives its status. The
// console is closed on every path. Then a write to standard output or error
// that failed is reported on standard error ("NAME: cannot write to standard
// output: …", under program_name) and the program never ends with 0.
int RunProgram(Console& console, const std::function<int()>& body, std::string_view program_name = {});

// Writes host text (UTF-8) on the console; a character with no CP437 form
// shows as "?" on the screen (this is for messages, never for names that are
// stored), and the whole line is kept as a host note, which the host's
// console writes as typed on standard error when it closes.
void WriteHostLine(Console& console, std::string_view utf8);

}  // namespace pc

// The end of a program: every way out of a program's body comes back here
// with its exit status, and the local console is left showing the last
// picture with the terminal restored.
#pragma once

#include <functional>
#include <string_view>

#include "pc/console/console.h"

namespace pc {

// The status of an end nobody planned (an exception that is neither an I/O
// error nor an orderly end); it is reported on the console like one.
inline constexpr int kUnexpectedEndStatus = 255;

// Runs body and returns its status. An IoError writes its report line
// ("Runtime error N …") on a line of its own and gives N; a ProgramEnd gives
// its status. The console is closed on every path.
int RunProgram(Console& console, const std::function<int()>& body);

// Writes host text (UTF-8) on the console; a character with no CP437 form
// shows as "?" on the screen (this is for messages, never for names that are
// stored), and the whole line is kept as a host note, which the host's
// console writes as typed on standard error when it closes.
void WriteHostLine(Console& console, std::string_view utf8);

}  // namespace pc

// termcfg: edits ZRVTERM.CFG through a three-line menu at the local console.
// Every pass of the menu first writes the record, so each change is on disk
// before the menu shows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "termcfg/term_config.h"

namespace termcfg {

// The port a typed line gives: its whole number, low 16 bits taken as
// signed; 0 or less, or 5 or more, give 1.
std::uint8_t PortFromInput(std::string_view line);
// The baud rate a typed line gives: its whole number, 0 when not positive.
std::int32_t BaudFromInput(std::string_view line);

// The whole run; returns the exit status of the orderly end. An I/O failure
// leaves as pc::IoError, the end of piped keys as pc::ProgramEnd.
int RunTermcfg(pc::Dos& dos, pc::Console& console);

}  // namespace termcfg

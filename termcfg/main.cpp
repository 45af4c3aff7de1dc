// termcfg: edits ZRVTERM.CFG, the settings of the game's ANSI/AVATAR terminal.
#include "pc/host/host.h"
#include "pc/host/standard_options.h"
#include "termcfg/termcfg_program.h"

namespace {

// The 12 bytes named under files are two 6-byte slots: TermConfigFile writes slot 0 as zeros and
// keeps the settings in slot 1, which later changes rewrite in place. A change to the record's
// size or slot has to be carried into this text, as do the defaults.
constexpr pc::ProgramHelp kHelp{
    .name = "termcfg",
    .synopsis = "",
    .description =
        "Edits ZRVTERM.CFG in the current directory, the settings of the game's\n"
        "ANSI/AVATAR terminal, through a menu: A sets the COM port (1 to 4; anything\n"
        "else stores 1), B the baud rate (anything not positive stores 0), C chooses\n"
        "FOSSIL (F) or internal (C) routines, Enter exits. Arguments that are no\n"
        "options are ignored.\n"
        "Keys may be piped (A and B take a line each):\n"
        "  printf 'a2\\nb38400\\ncf\\n' | {name}\n",
    .files =
        "  reads and writes ZRVTERM.CFG (12 bytes), creating it with the defaults (COM1,\n"
        "  9600 baud, internal routines) when it is missing; every change is on disk\n"
        "  before the menu shows again\n",
    .statuses =
        "  0    left the menu with Enter\n"
        "  1    piped keys ran out while it waited for one; or refused with nothing\n"
        "       changed: a file it would change is open in another program (the game\n"
        "       running in its emulator: each holder is named), another kit program\n"
        "       holds the game (after a few seconds' wait), or a name has several\n"
        "       spellings in its folder\n"
        "  2    a usage error: an option it does not take (the message is on standard\n"
        "       error; nothing is read or written)\n"
        "  N    after \"Runtime error N\": ZRVTERM.CFG could not be used (5 access denied,\n"
        "       100 a file shorter than 12 bytes, 101 disk write error); it is left as\n"
        "       it was\n"
        "  101  also: standard output or error could not be written (a full disk, a\n"
        "       closed pipe), when nothing else failed; the reason is on standard error\n"
        "  255  the drives could not be set up (see ZORVANE_DRIVES)\n",
};

}  // namespace

// Unlike setup, this program never gathers its operands, which is how the help's promise that
// plain arguments are ignored is kept.
int main(int argc, char** argv) {
  // A returned status ends the run before the menu opens or ZRVTERM.CFG is touched; 0 counts as a
  // status too, since only its presence is tested.
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  // The lambda captures nothing: the menu works only from the drives and console that the host
  // supplies.
  return pc::RunOnHost(pc::CalledName(kHelp, argc, argv), [](pc::HostPlatform& host) {
    return termcfg::RunTermcfg(host.dos, *host.console);
  });
}

// reroll: starts the game in the current directory over, keeping ZORVANE.CFG.
#include <cstdlib>

#include "backups/backup_set.h"
#include "pc/host/host.h"
#include "pc/host/standard_options.h"
#include "reroll/reroll_program.h"

namespace {

// Plain text kept apart from the code it describes, so nothing checks one against the other. The
// file list repeats by hand the nine entries of kResetSteps, with Bases.Dat as the other name of
// Forts.Dat, and the statuses repeat what RunReroll and ResetGameData end with; a change there
// needs one here too. The designated initializers must stay in the order the fields are declared.
constexpr pc::ProgramHelp kHelp{
    .name = "reroll",
    .synopsis = "",
    .description =
        "Starts the game in the current directory over, keeping ZORVANE.CFG. After a\n"
        "warning it asks \"Do you still wish to run this program?\" (Y goes on; N or\n"
        "Enter stops) and then for the SysOp password (MAGUS until it is changed with\n"
        "the game's own editor, Config.Exe, which is not part of this kit; letter case\n"
        "does not count). With the right password it clears every player, fort,\n"
        "corporation, item, market, mail, time-log and message-base record in place and\n"
        "shows \"Game Reroll Complete.\". A wrong password or No changes nothing.\n"
        "Before it clears anything it backs up the whole game into Backups (named on\n"
        "standard error; ZORVANE_SAFETY_BACKUP=0: none); when that cannot be made,\n"
        "nothing is changed (status 1).\n"
        "Arguments that are no options are ignored. The SysOp's Alt keys work while it\n"
        "waits (Alt-H help).\n"
        "Keys may be piped: the question takes one key, the password a line:\n"
        "  printf 'ymagus\\n' | {name}\n",
    .files =
        "  reads  ZORVANE.CFG (the directories, the password, the graphics mode)\n"
        "  writes Users.Dat, Forts.Dat (or Bases.Dat), Env.Dat, Trading.Dat,\n"
        "         MsgBases.Dat, Corps.Dat, Items.Dat, Time.Log and EMail.Mes, cleared in\n"
        "         place; deletes the Area<n>.Mes of every message base in use; it never\n"
        "         creates a file\n",
    .statuses =
        "  0    reroll complete, or answered No (nothing changed)\n"
        "  1    nothing changed: a wrong password; a missing data file (\"File ... Not\n"
        "       Found. Run ZrvScan.\"); piped keys ran out while it waited for one; or\n"
        "       refused: a file it would change is open in another program (the game\n"
        "       running in its emulator: each holder is named), another kit program\n"
        "       holds the game (after a few seconds' wait), or a name has several\n"
        "       spellings in its folder\n"
        "  2    no ZORVANE.CFG (\"Please load Config.Exe and configure this system.\",\n"
        "       then \"Runtime error 2\"); or a usage error: an option it does not take\n"
        "       (the message is on standard error; nothing is read or written)\n"
        "  N    after \"Runtime error N\": a file could not be read or written (3 path\n"
        "       not found, 5 access denied, 100 read past the end, 101 disk write error)\n"
        "  101  also: standard output or error could not be written (a full disk, a\n"
        "       closed pipe), when nothing else failed; the reason is on standard error\n"
        "  255  the drives could not be set up (see ZORVANE_DRIVES)\n",
};

}  // namespace

int main(int argc, char** argv) {
  // The test is whether a status came back, not its value: an answer of 0 also ends the program
  // here, before the game directory is held or ZORVANE.CFG is read.
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  // RunReroll has no return statement: its paths end through door.EndProgram or leave as an
  // exception, so the exit status is settled inside this call.
  return pc::RunOnHost(pc::CalledName(kHelp, argc, argv), [](pc::HostPlatform& host) {
    // getenv gives null when the setting is absent, and that null is passed on as it is. The
    // choice is made here, but the backup itself runs only after the right password, once every
    // file is found and none is open elsewhere, and before the first temporary is written.
    return reroll::RunReroll(host.dos, *host.console, host.clock,
                             backups::SafetyBackupsWanted(std::getenv(backups::kSafetySetting)));
  });
}

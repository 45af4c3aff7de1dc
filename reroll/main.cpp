// reroll: starts the game in the current directory over, keeping ZORVANE.CFG.
#include "pc/host/host.h"
#include "pc/host/standard_options.h"
#include "reroll/reroll_program.h"

namespace {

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
        "Arguments are ignored. The SysOp's Alt keys work while it waits (Alt-H help).\n"
        "Keys may be piped: the question takes one key, the password a line:\n"
        "  printf 'ymagus\\n' | {name}\n",
    .files =
        "  reads  ZORVANE.CFG (the directories, the password, the graphics mode)\n"
        "  writes Users.Dat, Forts.Dat (or Bases.Dat), Env.Dat, Trading.Dat,\n"
        "         MsgBases.Dat, Corps.Dat, Items.Dat, Time.Log and EMail.Mes, cleared in\n"
        "         place; deletes the Area<n>.Mes of every message base in use; it never\n"
        "         creates a file\n",
    .statuses =
        "  0    reroll complete; or answered No, a wrong password, or a missing data\n"
        "       file (\"File ... Not Found. Run ZrvScan.\"), with nothing changed\n"
        "  1    piped keys ran out while it waited for one; or\n"
        "       refused with nothing changed: a file it would change is open in\n"
        "       another program (the game running in its emulator: each holder is\n"
        "       named), another kit program holds the game (after a few seconds'\n"
        "       wait), or a name has several spellings in its folder\n"
        "  2    no ZORVANE.CFG (\"Please load Config.Exe and configure this system.\")\n"
        "  N    after \"Runtime error N\": a file could not be read or written (3 path\n"
        "       not found, 5 access denied, 100 read past the end, 101 disk write error)\n"
        "  255  the drives could not be set up (see ZORVANE_DRIVES)\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  return pc::RunOnHost("reroll", [](pc::HostPlatform& host) {
    return reroll::RunReroll(host.dos, *host.console, host.clock);
  });
}

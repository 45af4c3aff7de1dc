// setup [drive]: makes the current directory a brand-new, unconfigured game.
#include <cstdlib>
#include <string>
#include <vector>

#include "backups/backup_set.h"
#include "pc/host/host.h"
#include "pc/host/standard_options.h"
#include "setup/setup_program.h"

namespace {

// The text has to stay in step with code elsewhere: the low-8-bits rule for drive is the 0xFF mask
// in DriveNumberFromArguments, so 259 selects drive 3 just as 3 does, and status 0 covers both
// answers because RunSetup returns 0 after Yes and after No. Each field is one string built from
// adjacent literals, so a comma belongs only after a field's last piece.
constexpr pc::ProgramHelp kHelp{
    .name = "setup",
    .synopsis = "[drive]",
    .description =
        "Makes the current directory a brand-new, unconfigured Zorvane game. It shows a\n"
        "warning with the home directory it will store and asks \"Do you still wish to\n"
        "continue?\": Y goes ahead; N or Enter stops with \"Setup Halted.\" and changes\n"
        "nothing; other keys are ignored. Keys may be piped: echo y | {name}\n"
        "\n"
        "  drive  whose current directory becomes the home directory stored in\n"
        "         ZORVANE.CFG: none or 0 the current drive, 3 drive C:, 4 drive D:, ...\n"
        "         (decimal or $hex, -3 as well; only the low 8 bits count; any other\n"
        "         text, such as a name, means 0; arguments after it are not read)\n"
        "\n"
        "Over an existing game it first backs up ZORVANE.CFG and the folders it\n"
        "replaces into Backups (named on standard error; ZORVANE_SAFETY_BACKUP=0:\n"
        "none); when that cannot be made, nothing is changed (status 1).\n"
        "\n"
        "After setup, configure the game with its own editor, Config.Exe (not part of\n"
        "this kit).\n",
    .files =
        "  writes ZORVANE.CFG, the default configuration (an existing one is replaced,\n"
        "         never read)\n"
        "  writes .zorvane-drives, when ZORVANE_DRIVES is set: its text on one line, the\n"
        "         drive map every program reads when the variable is not set (cron)\n"
        "  makes  the folders Text, Messages, Data, Menus and Maps (existing ones are\n"
        "         kept)\n"
        "  writes USERS.DAT, FORTS.DAT, ENV.DAT, TRADING.DAT, ITEMS.DAT, CORPS.DAT,\n"
        "         MSGBASES.DAT and TIME.LOG in Data, EMAIL.MES in Messages, each with\n"
        "         its initial records (what they held is replaced)\n",
    .statuses =
        "  0    done, or answered No\n"
        "  1    refused with nothing changed: a home directory longer than 245\n"
        "       characters or with no code page 437 form; a file it would change is\n"
        "       open in another program (the game running in its emulator: each holder\n"
        "       is named); another kit program holds the game (after a few seconds'\n"
        "       wait); a name with several spellings in its folder; or piped keys ran\n"
        "       out before an answer\n"
        "  2    a usage error: an option it does not take (the message is on standard\n"
        "       error; nothing is read or written)\n"
        "  N    after \"Runtime error N\": a file could not be written (2 file not found,\n"
        "       3 path not found, 5 access denied, 101 disk write error)\n"
        "  101  also: standard output or error could not be written (a full disk, a\n"
        "       closed pipe), when nothing else failed; the reason is on standard error\n"
        "  255  the drives could not be set up (see ZORVANE_DRIVES)\n",
};

}  // namespace

// Standard options are answered first, then the operands are gathered, and only then does the host
// runner call RunSetup, whose result becomes the exit status.
int main(int argc, char** argv) {
  // The test is whether a status is present, not its value, so a status of 0 also ends the program
  // here, before the setup dialogue can start.
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  // DriveNumberFromArguments takes the first element as the drive, so the program name must not be
  // in this list. The vector owns the strings that RunSetup sees only through a span, and as a
  // local of main it outlives that call.
  const std::vector<std::string> arguments = pc::Operands(argc, argv);
  return pc::RunOnHost(pc::CalledName(kHelp, argc, argv), [&](pc::HostPlatform& host) {
    // std::getenv gives null when the setting is absent, so the value passed on may be null.
    const bool safety = backups::SafetyBackupsWanted(std::getenv(backups::kSafetySetting));
    // The clock pointer doubles as the switch for the safety backup: null makes RunSetup skip it,
    // while a clock allows it only after a Yes and only when there is a game to replace. An empty
    // drive map setting object means no drive map file is written.
    return setup::RunSetup(host.dos, *host.console, arguments, pc::DriveTable::SettingFromEnvironment(),
                           safety ? &host.clock : nullptr);
  });
}

// ZrvScan: finds the game's missing data and message files and creates them.
#include "door/door.h"
#include "pc/host/host.h"
#include "pc/host/standard_descriptors.h"
#include "pc/host/standard_options.h"
#include "pc/machine/serial_machine.h"
#include "scan/scan_program.h"

namespace {

// The file list and statuses restate by hand what kScanChecks and RunZrvScan do, so a new row or
// another way to end needs its text changed here too. For example, a ZORVANE.CFG that does not
// load leaves RunZrvScan as an I/O error with kFileNotOpen, which is the 103 row.
constexpr pc::ProgramHelp kHelp{
    .name = "ZrvScan",
    .synopsis = "",
    .description =
        "Checks that every data and message file of the game in the current directory\n"
        "is present and creates each missing one with its initial records. A file it\n"
        "finds is never changed (content, length and time stamp). It asks nothing and\n"
        "reads no key; arguments that are no options are ignored. The configured COM\n"
        "port is taken over for the run and given back unchanged; nothing is sent to\n"
        "the line. Its short pauses, which let a person follow the lines, are made\n"
        "only on a terminal: a run to a file or a pipe writes the same lines at once,\n"
        "and says each file it created (and an interrupted change it finished) in one\n"
        "line on standard error too: a run from cron that throws the lines away still\n"
        "tells of every repair.\n",
    .files =
        "  reads  ZORVANE.CFG (the directories, the time log switch, the graphics mode,\n"
        "         the COM port); it is written by setup and the game's own editor,\n"
        "         Config.Exe (not part of this kit)\n"
        "  checks Users.Dat, Forts.Dat (or Bases.Dat), Env.Dat, Trading.Dat, Items.Dat,\n"
        "         Corps.Dat, MsgBases.Dat, the Area<n>.Mes of every message base in use,\n"
        "         Time.Log (while the time log is on) and EMail.Mes, in the directories\n"
        "         ZORVANE.CFG names\n"
        "  writes each missing one of them (a missing fort file as Bases.Dat)\n",
    .statuses =
        "  0    scan complete\n"
        "  1    refused with nothing changed: another kit program holds the game (after\n"
        "       a few seconds' wait)\n"
        "  2    a usage error: an option it does not take (the message is on standard\n"
        "       error; nothing is read or written)\n"
        "  103  no ZORVANE.CFG (\"Please load Config.Exe and configure this system.\")\n"
        "  N    after \"Runtime error N\": a file could not be read or created (2 file\n"
        "       not found, 3 path not found, 5 access denied, 100 read past the end,\n"
        "       101 disk write error)\n"
        "  101  also: standard output or error could not be written (a full disk, a\n"
        "       closed pipe), when nothing else failed; the reason is on standard error\n"
        "  255  the drives could not be set up (see ZORVANE_DRIVES)\n",
};

}  // namespace

// Options are answered before the serial machine exists; only a run without such an answer goes on
// to RunOnHost, whose result becomes the exit status.
int main(int argc, char** argv) {
  // On a POSIX system a new descriptor takes the lowest free number: with standard output closed
  // at the start, one opened later could become number 1 and receive the screen text.
  pc::OpenClosedStandardDescriptors();  // before the serial machine's events
  // The test is whether there is a status, not what it is, so an answer with status 0 ends the run
  // as well. Returning here comes before the game is held, so a usage error touches no game file.
  if (const auto status = pc::AnswerStandardOptions(kHelp, argc, argv)) return *status;
  // The PC's serial side: no wire is attached, the COM port is taken over
  // and given back as on a PC whose BBS has no caller.
  pc::SerialMachine serial;
  // The lambda borrows serial by reference; declared outside, it outlives the whole run, also when
  // that ends by an exception.
  return pc::RunOnHost(pc::CalledName(kHelp, argc, argv), [&](pc::HostPlatform& host) {
    // RunZrvScan takes this by reference and builds its Door on it, so it has to live until that
    // call returns.
    const door::DoorPlatform platform{*host.console, host.clock, host.dos, serial};
    return scan::RunZrvScan(platform);
  });
}

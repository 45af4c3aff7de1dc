/*
 * Runs one DOSBox process at a time from a temporary folder that holds its configuration, its
 * output, the DOS log and a one-byte flag. Start writes the configuration and forks; WaitUntil and
 * Finish then poll the child through Reap, the one place that collects its exit status. A positive
 * pid_ means a child not yet collected, and Reap sets it back to -1, so the other methods test it
 * before they signal or wait. Go changes the flag byte that a waiting DOS program looks at, and
 * Report gathers the texts left in the folder.
 */
#include "dos/dosbox_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pc/dos/open_elsewhere.h"

// POSIX leaves it to the program to declare this variable; Start copies the child's environment
// from it.
extern char** environ;

namespace dostest {
namespace {

constexpr const char* kDosLog = "DOS.LOG";
constexpr const char* kGoFlag = "GO.FLG";
constexpr const char* kConf = "dosbox.conf";
constexpr const char* kOutput = "dosbox.out";

// The emulated PC: a fixed speed (DOSBox's "auto" cycles would depend on the
// host's load) and no sound, MIDI, joystick, serial ports or extra memory.
constexpr const char* kMachineSettings = R"([sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=normal
cputype=auto
cycles=fixed 10000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
)";

// Takes the first executable dosbox in PATH order, or in /usr/bin and /bin when PATH is unset.
// Empty entries are passed over, so the current folder is not searched through them.
std::optional<fs::path> FindDosBox() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / "dosbox";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A file that cannot be opened gives an empty string, which lets Report run before DOSBox has
// written anything.
std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// DOSBox's mount command takes a host folder in quotes.
std::string Mount(char drive, const fs::path& folder) {
  return std::string("mount ") + drive + " \"" + folder.string() + "\"";
}

}  // namespace

std::optional<std::string> DosBoxMissing() {
  if (FindDosBox()) return std::nullopt;
  return "DOSBox is not installed (no dosbox on PATH): the DOS emulator tests need the Debian package dosbox "
         "(scripts/install-deps installs it)";
}

std::vector<pid_t> ProcessesHolding(const fs::path& path) {
  const fs::path files[] = {path};
  std::vector<pid_t> holders;
  for (const pc::FileHolder& holder : pc::ProcessesHolding(files)) holders.push_back(static_cast<pid_t>(holder.pid));
  return holders;
}

DosBoxRig::DosBoxRig(fs::path drive_c) : drive_c_(std::move(drive_c)) {
  // mkdtemp writes the name it chose over the X's in this string, so it has to be a modifiable
  // buffer.
  std::string pattern = (fs::temp_directory_path() / "zorvane-dosbox-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = fs::canonical(pattern);
  // The flag exists before DOSBox starts and changes in place only: a name
  // the host adds later may stay unseen behind the drive cache.
  std::ofstream(folder_ / kGoFlag, std::ios::binary) << '0';
}

DosBoxRig::~DosBoxRig() {
  // The look without waiting comes first: a child that has already ended is only collected, and
  // the kill is kept for one still running.
  if (pid_ > 0 && !Reap(false)) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  // With an error code remove_all reports a failed removal instead of throwing, which in a
  // destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// Program("HOLD", {"C:\\A.DAT", "E:\\GO.FLG"}) gives D:\HOLD C:\A.DAT E:\GO.FLG >> E:\DOS.LOG.
// Arguments are joined by single spaces without quoting, so one that contains a space reaches DOS
// as two.
std::string DosBoxRig::Program(const std::string& name, const std::vector<std::string>& arguments) {
  std::string line = "D:\\" + name;
  for (const std::string& argument : arguments) line += " " + argument;
  return line + " >> E:\\" + kDosLog;
}

void DosBoxRig::Start(const std::vector<std::string>& batch) {
  if (pid_ > 0) throw std::logic_error("DOSBox is already started");
  const std::optional<fs::path> dosbox = FindDosBox();
  if (!dosbox) throw std::runtime_error(*DosBoxMissing());
  batch_ = batch;
  {
    // The enclosing block closes the stream, and so flushes it, before the fork; DOSBox then finds
    // the complete file.
    std::ofstream conf(folder_ / kConf, std::ios::trunc);
    conf << kMachineSettings << "[autoexec]\n"
         << Mount('c', drive_c_) << "\n"
         << Mount('d', ZORVANE_DOS_PROGRAMS_DIR) << "\n"
         << Mount('e', folder_) << "\n"
         << "c:\n";
    for (const std::string& line : batch) conf << line << "\n";
    conf << "exit\n";
  }

  // Everything the child needs is made before the fork.
  const std::string conf = (folder_ / kConf).string();
  const std::string output = (folder_ / kOutput).string();
  const std::string program = dosbox->string();
  // The rig's own values go in first and the loop leaves out inherited settings of the same names,
  // so each of the three appears once.
  std::vector<std::string> environment{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_.string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    const std::string name = setting.substr(0, setting.find('='));
    if (name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER" && name != "HOME") environment.push_back(setting);
  }
  // These pointers lead into the strings of environment, which must not grow or change from here
  // to the exec.
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{"dosbox", "-conf", conf, "-exit"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the exit handlers and stream buffers copied from the test process; status 127
    // then shows up in ending_ as a failed start.
    if (in < 0 || out < 0 || ::chdir(folder_.c_str()) != 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // No descriptor of the test goes with it: the kit looks for holders of
    // game files among all processes.
    ::close_range(3, ~0U, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = child;
  ending_ = "running";
}

bool DosBoxRig::Reap(bool wait) {
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  // Zero comes back only from a look without waiting, and means the child still runs.
  if (done == 0) return false;
  if (done < 0) {
    ending_ = std::string("lost: ") + std::strerror(errno);
  } else if (WIFEXITED(status)) {
    ending_ = "exited with status " + std::to_string(WEXITSTATUS(status));
    exited_cleanly_ = WEXITSTATUS(status) == 0;
  } else {
    ending_ = "ended by signal " + std::to_string(WTERMSIG(status));
  }
  // Cleared however the child ended: its id may be given to another process, which a later kill
  // would hit.
  pid_ = -1;
  return true;
}

bool DosBoxRig::Finish(std::chrono::seconds timeout) {
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    // Checked after Reap, so a DOSBox that ended during the last sleep still counts as ended by
    // itself.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      Reap(true);
      // Set after Reap, which has just written "ended by signal 9" here.
      ending_ = "killed after " + std::to_string(timeout.count()) + " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exited_cleanly_;
}

bool DosBoxRig::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // The condition is asked once more, since it may have come true between the last look and the
    // end of DOSBox or of the time.
    if (pid_ <= 0 || Reap(false) || std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void DosBoxRig::Go() const {
  // Opened without O_CREAT or O_TRUNC: the '0' becomes '1' in the same file, which is one byte
  // long throughout.
  const int fd = ::open((folder_ / kGoFlag).c_str(), O_WRONLY);
  if (fd < 0 || ::pwrite(fd, "1", 1, 0) != 1) throw std::runtime_error("cannot set the go flag");
  ::close(fd);
}

std::string DosBoxRig::Report() const {
  std::string report = "DOSBox " + ending_ + "; its batch:\n";
  for (const std::string& line : batch_) report += "  " + line + "\n";
  report += "DOSBox said:\n" + TextOf(folder_ / kOutput);
  report += "The DOS programs said:\n" + TextOf(folder_ / kDosLog);
  return report;
}

}  // namespace dostest

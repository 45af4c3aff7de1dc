/*
 * Puts several prepared files in place, and erases others, as one change that an interruption
 * cannot leave half done. Add and AddErase gather the work, and Commit first writes every step to
 * a journal in the game folder, then renames and erases, then removes the journal. Until the
 * journal bears its final name no target has been touched; after that, a failure leaves it there
 * for FinishUnfinishedLanding, which carries out the steps still open. An unfinished journal has
 * to be dealt with before the next Commit, whose own journal takes the same name.
 */
#include "pc/dos/landing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "pc/base/cp437.h"
#include "pc/dos/host_write.h"
#include "pc/dos/open_elsewhere.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// ReadJournal compares the whole first line with this, so a change to the text makes journals
// already on disk unreadable.
constexpr std::string_view kJournalHeader = "zorvane journal 1";

// Host paths may hold any byte but NUL; the journal's separators are kept
// out of them.
std::string Escaped(const fs::path& path) {
  // The percent sign is escaped too, so that a name which already holds "%09" comes back
  // unchanged: it is written as "%2509".
  std::string text;
  for (const char c : path.native()) {
    if (c == '%') text += "%25";
    else if (c == '\t') text += "%09";
    else if (c == '\n') text += "%0A";
    else text += c;
  }
  return text;
}

// Accepts just the three codes Escaped writes, in upper case; any other code, or an empty path,
// gives nullopt and the journal is refused.
std::optional<fs::path> Unescaped(std::string_view text) {
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // A percent sign at the very end is no overrun: substr may start at size() and then gives a
    // short code that matches nothing.
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "25") path += '%';
    else if (code == "09") path += '\t';
    else if (code == "0A") path += '\n';
    else return std::nullopt;
    // Skips the two code characters; the loop's own step passes the percent sign.
    i += 2;
  }
  if (path.empty()) return std::nullopt;
  return fs::path(path);
}

// A rename or erase survives a power cut only once its folder is flushed. This is best effort: a
// folder that cannot be opened or flushed stops nothing.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(::fsync(fd));
  ::close(fd);
}

[[noreturn]] void JournalFailure(const fs::path& journal, DosError error, const std::string& why) {
  throw IoError(error, journal.filename().string(), journal.string(), why);
}

// The ending signals wait while the files land, then come in order.
class HeldSignals {
 public:
  // Keeps the caller's mask, so a signal that was blocked before stays blocked afterwards. SIGKILL
  // cannot be held back; the journal covers that case.
  HeldSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

struct JournalStep {
  bool rename = false;
  fs::path from;  // the temporary (rename only)
  fs::path to;    // the target, or the file erased
};

// Reads and checks the whole journal before returning a step, so a malformed line near its end
// throws while nothing has been carried out yet.
std::vector<JournalStep> ReadJournal(const fs::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  if (!in) JournalFailure(journal, DosErrorFromErrno(errno, DosError::kAccessDenied), std::strerror(errno));
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) {
    JournalFailure(journal, DosError::kReadPastEnd, "not a journal of this kit");
  }
  std::vector<JournalStep> steps;
  // Tells a complete journal from one cut short: without the "end" line the steps read so far are
  // not trusted.
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    std::vector<std::string_view> fields;
    // The fields are views into line, valid until the next getline. "erase", a tab and a path give
    // two fields, the last one being what remains after the final tab.
    std::string_view rest = line;
    for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1)) {
      fields.push_back(rest.substr(0, tab));
    }
    fields.push_back(rest);
    JournalStep step;
    if (fields.size() == 3 && fields[0] == "rename") {
      const auto from = Unescaped(fields[1]);
      const auto to = Unescaped(fields[2]);
      // Only a whole-file temporary beside its own target is ever renamed.
      if (!from || !to || from->parent_path() != to->parent_path() ||
          !IsWholeFileTemporary(from->filename().string())) {
        JournalFailure(journal, DosError::kReadPastEnd, "a rename in it is malformed");
      }
      steps.push_back({true, *from, *to});
    } else if (fields.size() == 2 && fields[0] == "erase") {
      const auto path = Unescaped(fields[1]);
      if (!path) JournalFailure(journal, DosError::kReadPastEnd, "an erase in it is malformed");
      steps.push_back({false, {}, *path});
    } else {
      JournalFailure(journal, DosError::kReadPastEnd, "a line in it is malformed");
    }
  }
  if (!ended) JournalFailure(journal, DosError::kReadPastEnd, "it has no end");
  return steps;
}

}  // namespace

Landing::Landing(const Dos& dos, fs::path game_folder) : dos_(&dos), game_folder_(std::move(game_folder)) {}

// Keeps a pointer, not the writer, so the writer must outlive Commit. One whose Prepare throws is
// not listed.
void Landing::Add(WholeFileWriter& writer) {
  writer.Prepare();
  writers_.push_back(&writer);
}

// The checks run now, before anything lands. A file that does not exist passes RefusalToWrite, and
// Commit later counts it as erased.
void Landing::AddErase(std::string_view dos_path) {
  const HostPath target = dos_->Resolve(dos_path);
  const std::string shown = Cp437ToUtf8(dos_path);
  if (target.error != DosError::kNone) throw IoError(target.error, shown, target.path.string(), target.problem);
  RefuseSeveralSpellings(target, dos_path);
  if (const auto refusal = RefusalToWrite(target.path)) {
    throw IoError(refusal->error, shown, target.path.string(), refusal->reason);
  }
  erases_.push_back(target.path);
}

void Landing::Commit() {
  std::vector<fs::path> files;
  for (const WholeFileWriter* writer : writers_) files.push_back(writer->LandingHostPath());
  files.insert(files.end(), erases_.begin(), erases_.end());
  RefuseWhileOpenElsewhere(files);

  // Lives to the end of Commit, so the signals also stay blocked while an exception unwinds.
  const HeldSignals held;
  const fs::path journal = game_folder_ / kJournalName;
  // The draft is a temporary like any other: a kill leaves it, the next
  // journal's writer removes it, and nobody takes it for a journal.
  RemoveStaleTemporaries(game_folder_, kJournalName);
  const fs::path draft = NewTemporaryName(game_folder_, kJournalName);
  std::string text = std::string(kJournalHeader) + "\n";
  for (const WholeFileWriter* writer : writers_) {
    text += "rename\t" + Escaped(writer->TemporaryHostPath()) + "\t" + Escaped(writer->LandingHostPath()) + "\n";
  }
  for (const fs::path& erase : erases_) text += "erase\t" + Escaped(erase) + "\n";
  text += "end\n";

  // The journal itself is written whole: a draft, flushed, then renamed.
  const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) JournalFailure(journal, DosErrorFromErrno(errno, DosError::kAccessDenied), std::strerror(errno));
  // The journal counts as one block write for the armed faults. From here the first error is
  // carried along and each later step is passed over, while the descriptor is still closed.
  int error = dos_->Faults().BeforeBlockWrite();
  if (error == 0) error = WriteAllToHost(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  // Renamed only after the flush, so the journal's name never stands for text that has not reached
  // the disk.
  if (error == 0 && ::rename(draft.c_str(), journal.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(draft.c_str());
    JournalFailure(journal, DosErrorFromErrno(error, DosError::kDiskWriteError), std::strerror(error));
  }
  // The journal's name should be on disk before the first target changes; otherwise a power cut
  // could keep some renames and lose the list of the rest.
  SyncFolder(game_folder_);

  // From here on the journal finishes what a kill or a failure interrupts.
  // Each folder is flushed once, after all its renames and erases and
  // before the journal goes: until then the journal finishes whatever a
  // power cut took back.
  for (WholeFileWriter* writer : writers_) writer->HandOverTemporary();
  std::set<fs::path> changed_folders;
  for (WholeFileWriter* writer : writers_) {
    // Asked before the step is done: with two writers and one erase, a fault armed at step 3
    // leaves both renames done and the erase to the journal.
    if (const int fault = dos_->Faults().BeforeLandingStep(); fault != 0) {
      throw IoError(DosErrorFromErrno(fault, DosError::kAccessDenied), writer->DosPath(),
                    writer->LandingHostPath().string(), std::strerror(fault));
    }
    writer->Rename();
    changed_folders.insert(writer->LandingHostPath().parent_path());
  }
  for (const fs::path& erase : erases_) {
    if (const int fault = dos_->Faults().BeforeLandingStep(); fault != 0) {
      throw IoError(DosErrorFromErrno(fault, DosError::kAccessDenied), erase.filename().string(), erase.string(),
                    std::strerror(fault));
    }
    // A file already gone is what the step wanted, so ENOENT is no failure.
    if (::unlink(erase.c_str()) != 0 && errno != ENOENT) {
      const int host_errno = errno;
      throw IoError(DosErrorFromErrno(host_errno, DosError::kAccessDenied), erase.filename().string(),
                    erase.string(), std::strerror(host_errno));
    }
    changed_folders.insert(erase.parent_path());
  }
  for (const fs::path& folder : changed_folders) SyncFolder(folder);
  ::unlink(journal.c_str());
  // Keeps a power cut from bringing the journal back, since its erase steps would then remove
  // files created under those names later.
  SyncFolder(game_folder_);
}

// Looks at the name itself without following it, so even a dangling link counts as a journal.
bool HasUnfinishedLanding(const fs::path& game_folder) {
  struct stat st {};
  return ::lstat((game_folder / kJournalName).c_str(), &st) == 0;
}

// May itself be interrupted and run again: steps already done are recognised by what is on disk,
// and the journal goes last.
std::optional<std::string> FinishUnfinishedLanding(const fs::path& game_folder) {
  const fs::path journal = game_folder / kJournalName;
  if (!HasUnfinishedLanding(game_folder)) return std::nullopt;
  const std::vector<JournalStep> steps = ReadJournal(journal);
  const HeldSignals held;
  // Counts what this run does: of three renames with one landed earlier, the message reports 2.
  int renamed = 0;
  int erased = 0;
  for (const JournalStep& step : steps) {
    struct stat st {};
    if (step.rename) {
      if (::lstat(step.from.c_str(), &st) != 0) continue;  // it landed before the stop
      if (::rename(step.from.c_str(), step.to.c_str()) != 0) {
        const int host_errno = errno;
        throw IoError(DosErrorFromErrno(host_errno, DosError::kAccessDenied), step.to.filename().string(),
                      step.to.string(), std::string("an interrupted change cannot be finished: ") +
                                            std::strerror(host_errno));
      }
      SyncFolder(step.to.parent_path());
      ++renamed;
    } else {
      // Passes over a file already erased, and leaves alone a directory, link or device that now
      // bears the name.
      if (::lstat(step.to.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::unlink(step.to.c_str()) != 0 && errno != ENOENT) {
        const int host_errno = errno;
        throw IoError(DosErrorFromErrno(host_errno, DosError::kAccessDenied), step.to.filename().string(),
                      step.to.string(), std::string("an interrupted change cannot be finished: ") +
                                            std::strerror(host_errno));
      }
      SyncFolder(step.to.parent_path());
      ++erased;
    }
  }
  ::unlink(journal.c_str());
  SyncFolder(game_folder);
  return "Finished an interrupted change of the game: " + std::to_string(renamed) + " files put in place, " +
         std::to_string(erased) + " erased.";
}

}  // namespace pc

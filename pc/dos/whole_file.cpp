#include "pc/dos/whole_file.h"
#include "pc/dos/ascii_case.h"
#include "pc/dos/host_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "pc/base/cp437.h"
#include "pc/dos/open_elsewhere.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

constexpr int kMostLinksFollowed = 40;  // as the host's own limit (ELOOP)
constexpr std::string_view kTemporaryEnd = ".tmp";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The parts of a temporary's name ".NAME~PID-N.tmp"; false for any other name.
bool SplitTemporaryName(std::string_view name, std::string_view& target, long& pid) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kTemporaryEnd)) return false;
  name.remove_prefix(1);
  name.remove_suffix(kTemporaryEnd.size());
  const std::size_t tilde = name.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0) return false;
  const std::string_view numbers = name.substr(tilde + 1);
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pid_text = numbers.substr(0, dash);
  if (!AllDigits(pid_text) || !AllDigits(numbers.substr(dash + 1)) || pid_text.size() > 9) return false;
  target = name.substr(0, tilde);
  pid = std::stol(std::string(pid_text));
  return true;
}

}  // namespace

void RemoveStaleTemporaries(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    std::string_view target;
    long pid = 0;
    if (!SplitTemporaryName(entry, target, pid) || !EqualIgnoringAsciiCase(target, name)) continue;
    if (pid == static_cast<long>(::getpid())) continue;
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    ::unlink(it->path().c_str());
  }
}

namespace {

// The file a name finally stands for, following symbolic links; a relative
// link is taken from the folder of the link. host_errno is ELOOP for a loop.
fs::path FollowLinks(fs::path path, int& host_errno) {
  host_errno = 0;
  for (int i = 0; i < kMostLinksFollowed; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) return path;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  host_errno = ELOOP;
  return path;
}

std::atomic<unsigned> next_temporary_number{0};

std::string Reason(int host_errno) { return host_errno ? std::strerror(host_errno) : std::string(); }

}  // namespace

fs::path NewTemporaryName(const fs::path& folder, std::string_view name) {
  // Built by appending: GCC 12 at -O3 reports a false overlap for "." + std::string(...).
  std::string temporary = ".";
  temporary += name;
  temporary += '~';
  temporary += std::to_string(::getpid());
  temporary += '-';
  temporary += std::to_string(next_temporary_number++);
  temporary += kTemporaryEnd;
  return folder / temporary;
}

bool IsWholeFileTemporary(std::string_view host_name) {
  std::string_view target;
  long pid = 0;
  return SplitTemporaryName(host_name, target, pid);
}

WholeFileWriter::WholeFileWriter(Dos& dos, std::string_view dos_path)
    : dos_(&dos), dos_path_(dos_path) {
  const HostPath resolved = dos.Resolve(dos_path);
  target_ = resolved.path;
  if (resolved.error != DosError::kNone) Fail(resolved.error, 0, resolved.problem);
  RefuseSeveralSpellings(resolved, dos_path);
  if (const auto refusal = RefusalToWrite(target_)) Fail(refusal->error, 0, refusal->reason);

  int link_errno = 0;
  landing_ = FollowLinks(target_, link_errno);
  if (link_errno != 0) Fail(DosErrorFromErrno(link_errno, DosError::kPathNotFound), link_errno);

  const fs::path folder = landing_.parent_path();
  const std::string name = landing_.filename().string();
  RemoveStaleTemporaries(folder, name);
  for (;;) {
    temporary_ = NewTemporaryName(folder, name);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const int host_errno = errno;
      temporary_.clear();  // nothing of ours to remove
      Fail(DosErrorFromErrno(host_errno, DosError::kAccessDenied), host_errno);
    }
  }
}

WholeFileWriter::~WholeFileWriter() {
  // After a kill nothing is tidied: the temporary stays, as it would.
  if (dos_->Faults().Killed()) {
    if (fd_ >= 0) ::close(fd_);
    return;
  }
  if (!committed_) CloseAndRemoveTemporary();
}

void WholeFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0, "file not open");
  if (const int fault = dos_->Faults().BeforeBlockWrite(); fault != 0) {
    Fail(DosErrorFromErrno(fault, DosError::kDiskWriteError), fault);
  }
  // Record-sized blocks are gathered and go to the host in large writes; a
  // block as large as the gathering goes straight through.
  if (bytes.size() >= kBufferSize) {
    FlushBuffer();
    if (const int error = WriteAllToHost(fd_, bytes); error != 0) {
      Fail(DosErrorFromErrno(error, DosError::kDiskWriteError), error);
    }
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kBufferSize) FlushBuffer();
}

void WholeFileWriter::FlushBuffer() {
  if (const int error = WriteAllToHost(fd_, buffer_); error != 0) {
    Fail(DosErrorFromErrno(error, DosError::kDiskWriteError), error);
  }
  buffer_.clear();
}

void WholeFileWriter::Prepare() {
  if (prepared_) return;
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0, "file not open");
  FlushBuffer();
  // A prepared writer waits for its landing holding no memory.
  std::vector<std::uint8_t>().swap(buffer_);
  struct stat st {};
  if (::stat(landing_.c_str(), &st) == 0) {
    // Owner and group first: a change of owner may clear the mode's
    // set-id bits, which the mode then puts back. Who may not give a
    // file away keeps at least the group where the host allows it.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) static_cast<void>(::fchown(fd_, static_cast<uid_t>(-1), st.st_gid));
    if (::fchmod(fd_, st.st_mode & 07777) != 0) Fail(DosErrorFromErrno(errno, DosError::kAccessDenied), errno);
  }
  if (const int error = SyncToDisk(fd_); error != 0) Fail(DosErrorFromErrno(error, DosError::kDiskWriteError), error);
  prepared_ = true;
}

void WholeFileWriter::Commit() {
  if (committed_) return;
  Prepare();
  // The game may have opened the file since the writer began.
  const fs::path landing[] = {landing_};
  RefuseWhileOpenElsewhere(landing);
  Land();
}

void WholeFileWriter::Land() {
  if (committed_) return;
  Rename();
  // The new name is on disk once its folder is.
  const int folder = ::open(landing_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    // The file is in place whatever this says: a failure here only leaves
    // the rename less certain to survive a power cut, so it is not reported.
    static_cast<void>(SyncToDisk(folder));
    ::close(folder);
  }
}

void WholeFileWriter::Rename() {
  if (committed_) return;
  Prepare();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail(DosErrorFromErrno(errno, DosError::kDiskWriteError), errno);
  if (::rename(temporary_.c_str(), landing_.c_str()) != 0) {
    Fail(DosErrorFromErrno(errno, DosError::kAccessDenied), errno);
  }
  committed_ = true;
}

int WholeFileWriter::SyncToDisk(int fd) const {
  if (const int fault = dos_->Faults().BeforeSync(); fault != 0) return fault;
  // A device or a file system that keeps nothing to flush has no sync.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

void WholeFileWriter::CloseAndRemoveTemporary() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty() && !handed_over_) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void WholeFileWriter::Fail(DosError error, int host_errno, std::string reason) {
  if (reason.empty()) reason = Reason(host_errno);
  buffer_.clear();
  CloseAndRemoveTemporary();
  throw IoError(error, Cp437ToUtf8(dos_path_), target_.string(), reason);
}

}  // namespace pc

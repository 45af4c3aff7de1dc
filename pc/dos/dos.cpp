// DOS files and paths on a Linux host.
//
// Paths are resolved lexically ("..", ".") on the DOS side, then each
// component is looked up on the host ignoring ASCII letter case. Block I/O goes
// straight to POSIX file descriptors; every failure that the caller does not
// test itself becomes an IoError carrying the DOS error number.
#include "pc/dos/dos.h"
#include "pc/dos/ascii_case.h"
#include "pc/dos/host_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include "pc/base/cp437.h"
#include "pc/dos/open_elsewhere.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

constexpr int kDriveCount = 26;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Host path components of `path` below `root`, or nullopt when root does not
// hold it. Both are absolute and normal.
std::optional<std::vector<std::string>> ComponentsBelow(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // trailing separator of the root
    if (p == path.end() || *r != *p) return std::nullopt;
  }
  std::vector<std::string> below;
  for (; p != path.end(); ++p) {
    if (!p->empty()) below.push_back(p->string());
  }
  return below;
}

std::size_t ComponentCount(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

fs::path NormalRoot(const fs::path& root) {
  fs::path normal = root.lexically_normal();
  // "/srv/dos/c/" → "/srv/dos/c"; "/" stays.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

enum class Lookup { kFound, kMissing, kDenied, kNotADirectory, kUnreadable };

// What a folder holds under one name.
struct Entry {
  Lookup result = Lookup::kMissing;
  std::string found;                   // the host spelling taken
  std::vector<std::string> spellings;  // every spelling in byte order, when more than one
  int host_errno = 0;                  // why the folder could not be read (kUnreadable)
};

// Finds `name` in the host folder `dir`: of the entries that equal it
// ignoring ASCII case, the first in byte order, whatever spelling is asked
// for, so every program takes the same file. A folder that may be searched
// but not listed still gives the exact name. Only "no such file" means
// absent: a folder that cannot be read (an I/O fault, no descriptor left)
// says so, so nothing is ever taken for missing and created over.
Entry FindEntry(const fs::path& dir, const std::string& name, FolderListings& listings) {
  Entry entry;
  struct stat st {};
  const bool exact = ::lstat((dir / name).c_str(), &st) == 0;
  if (!exact) {
    if (errno == EACCES) return {Lookup::kDenied, {}, {}, EACCES};
    if (errno == ENOTDIR) return {Lookup::kNotADirectory, {}, {}, ENOTDIR};
    if (errno != ENOENT) return {Lookup::kUnreadable, {}, {}, errno};
  }

  const FolderListings::Listing& listing = listings.Of(dir);
  if (listing.host_errno != 0 && listing.host_errno != EACCES) {
    return {Lookup::kUnreadable, {}, {}, listing.host_errno};
  }
  std::vector<std::string> matches;  // in byte order, as the listing is
  for (const std::string& found : listing.names) {
    if (EqualIgnoringAsciiCase(found, name)) matches.push_back(found);
  }
  if (!matches.empty()) {
    entry.result = Lookup::kFound;
    entry.found = matches.front();
    if (matches.size() > 1) entry.spellings = std::move(matches);
    return entry;
  }
  if (!exact) return entry;
  entry.result = Lookup::kFound;
  entry.found = name;
  return entry;
}

// Whether the mode bits of an existing file let the caller write it. For
// everyone but root the kernel applies the same rule; root, whom the kernel
// lets write anything, is refused a file with no write bit at all, as DOS
// refuses a file with the read-only attribute.
bool ModeAllowsWrite(const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  bool in_group = st.st_gid == ::getegid();
  if (!in_group) {
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> groups(static_cast<std::size_t>(count));
      const int got = ::getgroups(count, groups.data());
      in_group = got > 0 &&
                 std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
    }
  }
  return (st.st_mode & (in_group ? S_IWGRP : S_IWOTH)) != 0;
}

// The working directory is longer than the host lets a path be.
std::string TooLongMessage(const fs::path& cwd) {
  std::string text = "the working directory is longer than the host allows for a path";
  if (!cwd.empty()) text += " (" + std::to_string(cwd.native().size()) + " characters)";
  return text + "; run the kit from a folder with a shorter path";
}

std::string HostReason(int host_errno) { return host_errno ? std::strerror(host_errno) : std::string(); }

}  // namespace

std::string SpecialFileKind(unsigned mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "a special file";
}

void RefuseSeveralSpellings(const HostPath& target, std::string_view dos_path) {
  if (target.spellings.empty()) return;
  std::vector<std::string> lines{"Refused, nothing changed: " + Cp437ToUtf8(dos_path) + " has " +
                                 std::to_string(target.spellings.size()) + " spellings in " +
                                 target.spellings.front().parent_path().string() + ":"};
  for (const fs::path& spelling : target.spellings) lines.push_back("  " + spelling.filename().string());
  lines.push_back("The game in its DOS emulator may use any of them; keep one and remove the others.");
  throw Refusal(std::move(lines));
}

std::optional<WriteRefusal> RefusalToWrite(const fs::path& host_path) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;  // the open will tell
  if (S_ISDIR(st.st_mode)) return WriteRefusal{DosError::kAccessDenied, "it is a directory"};
  if (!S_ISREG(st.st_mode)) {
    return WriteRefusal{DosError::kAccessDenied, "it is " + SpecialFileKind(st.st_mode) + ", not a regular file"};
  }
  if (S_ISREG(st.st_mode) && !ModeAllowsWrite(st)) {
    return WriteRefusal{DosError::kAccessDenied, "the file is read-only"};
  }
  // A file the kit could not open is never replaced either: one that may be
  // written but not read holds what nobody here has seen.
  if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, host_path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
      errno == EACCES) {
    return WriteRefusal{DosError::kAccessDenied, "this user may not read and write the file"};
  }
  return std::nullopt;
}

int DosFaults::BeforeBlockWrite() {
  ++writes_;
  if (killed_ || writes_ == kill_at_) {
    killed_ = true;
    throw SimulatedKill(writes_);
  }
  return writes_ == fail_at_ ? ENOSPC : 0;
}

int DosFaults::BeforeLandingStep() {
  ++steps_;
  if (killed_ || steps_ == kill_step_at_) {
    killed_ = true;
    throw SimulatedKill(steps_);
  }
  return steps_ == fail_step_at_ ? EIO : 0;
}

int DosFaults::BeforeSync() {
  ++syncs_;
  return syncs_ == fail_sync_at_ ? EIO : 0;
}

// ------------------------------------------------------------ FolderListings

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// File systems whose folders take the times of their changes from the
// kernel's clock, to the nanosecond.
bool KeepsFineTimes(const fs::path& folder) {
  constexpr std::uint64_t kFineTimes[] = {0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* XFS */,
                                          0x9123683E /* Btrfs */, 0x01021994 /* tmpfs */};
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<std::uint64_t>(info.f_type);
  return std::find(std::begin(kFineTimes), std::end(kFineTimes), type) != std::end(kFineTimes);
}

}  // namespace

const FolderListings::Listing& FolderListings::Of(const fs::path& folder) {
  // Read before the folder's times: any change from here on is stamped at
  // or after it.
  struct timespec looked {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &looked);
  struct stat st {};
  const bool seen = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const auto& entry) { return entry.first == folder.native(); });
  const bool unchanged = seen && kept != kept_.end() && kept->second.device == st.st_dev &&
                         kept->second.inode == st.st_ino && kept->second.modified_ns == Nanoseconds(st.st_mtim) &&
                         kept->second.changed_ns == Nanoseconds(st.st_ctim);
  if (unchanged) return kept->second.listing;
  if (kept != kept_.end()) kept_.erase(kept);

  ++reads_;
  Listing listing;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    listing.names.push_back(it->path().filename().string());
  }
  listing.host_errno = ec.value();
  std::sort(listing.names.begin(), listing.names.end());
  const bool settled = seen && ec.value() == 0 &&
                       std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) < Nanoseconds(looked) &&
                       KeepsFineTimes(folder);
  if (!settled) {
    fresh_ = std::move(listing);
    return fresh_;
  }
  kept_.push_back({folder.native(),
                   {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim), std::move(listing)}});
  return kept_.back().second.listing;
}

// ---------------------------------------------------------------- DriveTable

DriveTable DriveTable::Default() {
  DriveTable table;
  table.drives_.push_back(Drive{'C', fs::path("/")});
  return table;
}

DriveTable DriveTable::Parse(std::string_view setting) { return ParseFrom(setting, "ZORVANE_DRIVES="); }

DriveTable DriveTable::ParseFrom(std::string_view setting, const std::string& source) {
  const auto bad = [&](const std::string& why) {
    return std::invalid_argument(source + "\"" + std::string(setting) + "\": " + why +
                                 " (expected letter=/host/folder entries separated by ';', "
                                 "for example C=/srv/dos/c;D=/mnt/d)");
  };
  DriveTable table;
  std::size_t start = 0;
  while (start <= setting.size()) {
    std::size_t end = setting.find(';', start);
    if (end == std::string_view::npos) end = setting.size();
    const std::string_view entry = setting.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;  // "C=/x;" or ";;"
    if (entry.size() < 2 || !IsAsciiLetter(entry[0]) || entry[1] != '=') {
      throw bad("\"" + std::string(entry) + "\" does not start with a drive letter and '='");
    }
    const char letter = AsciiUpper(entry[0]);
    const fs::path root(entry.substr(2));
    if (!root.is_absolute()) {
      throw bad("drive " + std::string(1, letter) + ": needs an absolute host folder");
    }
    if (table.Find(letter) != nullptr) {
      throw bad("drive " + std::string(1, letter) + ": is mapped twice");
    }
    table.drives_.push_back(Drive{letter, NormalRoot(root)});
  }
  if (table.drives_.empty()) throw bad("no drive is mapped");
  return table;
}

std::optional<std::string> DriveTable::SettingFromEnvironment() {
  const char* setting = std::getenv("ZORVANE_DRIVES");
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  return std::string(setting);
}

DriveTable DriveTable::FromEnvironment(const fs::path& working_directory) {
  if (const auto setting = SettingFromEnvironment()) return Parse(*setting);
  const fs::path file = working_directory / kDriveMapFileName;
  // No map file: the default. A working directory too long for the host to
  // name the file in is reported as such when the Dos is built on it.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENAMETOOLONG)) return Default();
  return FromMapFile(file);
}

// The map file holds one line; a FIFO or device in its place is refused
// without blocking, and a file too long for one line is never read whole.
DriveTable DriveTable::FromMapFile(const fs::path& file) {
  constexpr std::size_t kLongestMap = 64 * 1024;
  const auto refuse = [&](const std::string& why) {
    return std::invalid_argument(file.string() + " (the drive map setup writes for runs without "
                                 "ZORVANE_DRIVES): " + why);
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw refuse(std::strerror(errno));
  std::string text;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char block[4096];
  ssize_t got = 0;
  while (regular && text.size() <= kLongestMap && (got = ::read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  const int read_errno = got < 0 ? errno : 0;
  ::close(fd);
  if (!regular) throw refuse("it is not a regular file");
  if (read_errno != 0) throw refuse(std::strerror(read_errno));
  if (text.size() > kLongestMap) throw refuse("longer than one line of a drive map");
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (text.find_first_of("\r\n") != std::string::npos) throw refuse("it holds more than one line");
  return ParseFrom(text, file.string() + " holds ");
}

const Drive* DriveTable::Find(char letter) const {
  const char upper = AsciiUpper(letter);
  for (const Drive& drive : drives_) {
    if (drive.letter == upper) return &drive;
  }
  return nullptr;
}

// ----------------------------------------------------------------------- Dos

Dos::Dos(DriveTable drives, fs::path host_cwd)
    : drives_(std::move(drives)), host_cwd_(std::move(host_cwd)), states_(kDriveCount) {
  for (int i = 0; i < kDriveCount; ++i) states_[static_cast<std::size_t>(i)].letter = static_cast<char>('A' + i);

  std::error_code ec;
  fs::path cwd = fs::weakly_canonical(host_cwd_, ec);
  if (ec == std::errc::filename_too_long) throw std::invalid_argument(TooLongMessage(host_cwd_));
  if (ec) cwd = host_cwd_;
  cwd = cwd.lexically_normal();
  std::size_t best_length = 0;
  int best = 0;
  for (const Drive& drive : drives_.Drives()) {
    DriveState& state = states_[static_cast<std::size_t>(drive.letter - 'A')];
    state.root = drive.root;
    state.current = std::vector<std::string>{};
    // Match against the root as the host sees it, so a root given through
    // a symbolic link still holds the working directory.
    std::error_code root_ec;
    fs::path real_root = fs::weakly_canonical(drive.root, root_ec);
    if (root_ec) real_root = drive.root;
    real_root = NormalRoot(real_root);
    const auto below = ComponentsBelow(real_root, cwd);
    const std::size_t length = ComponentCount(real_root);
    if (below && (best == 0 || length > best_length)) {
      best = drive.letter - 'A' + 1;
      best_length = length;
      // Only the current drive has a current directory below its root.
      state.current = *below;
    }
  }
  if (best == 0) {
    throw std::invalid_argument("the working directory " + host_cwd_.string() +
                                " is on no drive of ZORVANE_DRIVES");
  }
  // Earlier candidates that lost the longest match stand at their roots.
  for (DriveState& state : states_) {
    if (state.current && state.letter - 'A' + 1 != best) state.current = std::vector<std::string>{};
  }
  current_drive_ = best;
}

Dos Dos::FromHost() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec == std::errc::filename_too_long) {
    const char* pwd = std::getenv("PWD");
    throw std::invalid_argument(TooLongMessage(pwd != nullptr ? fs::path(pwd) : fs::path()));
  }
  if (ec) throw std::invalid_argument("the working directory cannot be read: " + ec.message());
  DriveTable drives = DriveTable::FromEnvironment(cwd);
  return Dos(std::move(drives), std::move(cwd));
}

int Dos::CurrentDrive() const { return current_drive_; }

const Dos::DriveState* Dos::StateOf(int drive) const {
  if (drive == 0) drive = current_drive_;
  if (drive < 1 || drive > kDriveCount) return nullptr;
  const DriveState& state = states_[static_cast<std::size_t>(drive - 1)];
  return state.current ? &state : nullptr;
}

std::string Dos::HomeText(int drive) const {
  if (drive < 0 || drive > 255) throw std::invalid_argument("drive number out of range");
  const int number = drive == 0 ? current_drive_ : drive;
  // As DOS names drive n: the letter n places after '@'.
  std::string text(1, static_cast<char>(('A' - 1 + number) & 0xFF));
  text += ":\\";
  const DriveState* state = StateOf(number);
  if (state == nullptr) return text;
  for (std::size_t i = 0; i < state->current->size(); ++i) {
    const std::string& name = (*state->current)[i];
    const auto dos_name = Utf8ToCp437(name);
    if (!dos_name || dos_name->find('\\') != std::string::npos) {
      throw UntranslatableName("the folder name \"" + name + "\" in " + host_cwd_.string() +
                               " has no DOS (code page 437) form; rename it or run the kit from "
                               "another folder");
    }
    if (i > 0) text += '\\';
    text += *dos_name;
  }
  return text;
}

HostPath Dos::Resolve(std::string_view dos_path) const {
  if (dos_path.find('\0') != std::string_view::npos) {
    return {{}, DosError::kPathNotFound, "the name holds a NUL byte", {}};
  }
  int drive = 0;
  if (dos_path.size() >= 2 && dos_path[1] == ':' && IsAsciiLetter(dos_path[0])) {
    drive = AsciiUpper(dos_path[0]) - 'A' + 1;
    dos_path.remove_prefix(2);
  }
  const DriveState* state = StateOf(drive);
  if (state == nullptr) {
    return {{}, DosError::kPathNotFound,
            "drive " + std::string(1, static_cast<char>('A' - 1 + drive)) +
                ": is not mapped to a host folder (ZORVANE_DRIVES)", {}};
  }

  // The DOS side first: which names, from the root down, does the path mean?
  // Names of the current directory are host names already; the rest are
  // CP437 and become UTF-8 here.
  std::vector<std::string> names;
  if (dos_path.empty() || !IsSeparator(dos_path.front())) names = *state->current;
  // The current directory's names were looked up when it was entered: they
  // are walked without a look-up (a folder of hundreds of names, such as
  // /tmp, costs a case-blind comparison with each of them), as long as ".."
  // leaves them standing.
  std::size_t looked_up = names.size();
  std::size_t start = 0;
  while (start < dos_path.size()) {
    std::size_t end = start;
    while (end < dos_path.size() && !IsSeparator(dos_path[end])) ++end;
    const std::string_view part = dos_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();  // never above the root
      looked_up = std::min(looked_up, names.size());
      continue;
    }
    names.push_back(Cp437ToUtf8(part));
  }

  // Then the host side: each name as the host spells it. A failure still
  // names the host path as far as it goes, the rest as given.
  fs::path host = state->root;
  const auto failed = [&](std::size_t i, const std::string& problem) {
    fs::path rest = host;
    for (std::size_t j = i; j < names.size(); ++j) rest /= names[j];
    return HostPath{rest, DosError::kPathNotFound, problem, {}};
  };
  std::vector<fs::path> spellings;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i < looked_up) {
      host /= names[i];
      continue;
    }
    const bool last = i + 1 == names.size();
    Entry entry = FindEntry(host, names[i], listings_);
    if (spellings.empty()) {
      for (const std::string& spelling : entry.spellings) spellings.push_back(host / spelling);
    }
    switch (entry.result) {
      case Lookup::kFound:
        host /= entry.found;
        break;
      case Lookup::kMissing:
        if (!last) return failed(i, "the folder " + (host / names[i]).string() + " does not exist");
        host /= names[i];  // a new name keeps the case it was given
        break;
      case Lookup::kDenied: {
        HostPath denied = failed(i, "permission denied in the folder " + host.string());
        denied.error = DosError::kAccessDenied;
        return denied;
      }
      case Lookup::kNotADirectory:
        return failed(i, host.string() + " is not a folder");
      case Lookup::kUnreadable: {
        HostPath unreadable =
            failed(i, "the folder " + host.string() + " cannot be read: " + HostReason(entry.host_errno));
        unreadable.error = DosErrorFromErrno(entry.host_errno, DosError::kAccessDenied);
        return unreadable;
      }
    }
  }
  return {host, DosError::kNone, {}, std::move(spellings)};
}

DosError Dos::MakeDirectory(std::string_view dos_path) {
  const HostPath target = Resolve(dos_path);
  if (target.error != DosError::kNone) return target.error;
  if (::mkdir(target.path.c_str(), 0777) != 0) {
    return DosErrorFromErrno(errno, DosError::kAccessDenied);
  }
  return DosError::kNone;
}

void Dos::Erase(std::string_view dos_path) {
  const HostPath target = Resolve(dos_path);
  const auto fail = [&](DosError error, const std::string& detail) {
    throw IoError(error, Cp437ToUtf8(dos_path), target.path.string(), detail);
  };
  if (target.error != DosError::kNone) fail(target.error, target.problem);
  RefuseSeveralSpellings(target, dos_path);
  struct stat st {};
  if (::lstat(target.path.c_str(), &st) != 0) fail(DosErrorFromErrno(errno, DosError::kFileNotFound), HostReason(errno));
  if (S_ISDIR(st.st_mode)) fail(DosError::kAccessDenied, "it is a directory");
  if (S_ISREG(st.st_mode) && !ModeAllowsWrite(st)) fail(DosError::kAccessDenied, "the file is read-only");
  if (::unlink(target.path.c_str()) != 0) fail(DosErrorFromErrno(errno, DosError::kAccessDenied), HostReason(errno));
}

// ------------------------------------------------------------------- DosFile

DosFile::DosFile(DosFile&& other) noexcept
    : dos_(other.dos_),
      fd_(std::exchange(other.fd_, -1)),
      dos_path_(std::move(other.dos_path_)),
      host_path_(std::move(other.host_path_)),
      opened_(std::move(other.opened_)),
      holders_checked_(other.holders_checked_),
      open_error_(other.open_error_),
      open_problem_(std::move(other.open_problem_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    dos_ = other.dos_;
    fd_ = std::exchange(other.fd_, -1);
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    opened_ = std::move(other.opened_);
    holders_checked_ = other.holders_checked_;
    open_error_ = other.open_error_;
    open_problem_ = std::move(other.open_problem_);
  }
  return *this;
}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosError DosFile::OpenExisting(std::string_view dos_path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dos_path_ = std::string(dos_path);
  opened_ = {};
  holders_checked_ = false;
  const auto failed = [&](DosError error, std::string problem) {
    open_error_ = error;
    open_problem_ = std::move(problem);
    return error;
  };
  const HostPath target = dos_->Resolve(dos_path);
  host_path_ = target.path;
  if (target.error != DosError::kNone) return failed(target.error, target.problem);
  if (const auto refusal = RefusalToWrite(host_path_)) return failed(refusal->error, refusal->reason);
  // Without blocking, should a FIFO or device have taken the name since.
  const int fd = ::open(host_path_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failed(DosErrorFromErrno(errno, DosError::kAccessDenied), HostReason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const unsigned mode = st.st_mode;
    ::close(fd);
    return failed(DosError::kAccessDenied, "it is " + SpecialFileKind(mode) + ", not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opened_ = target;
  open_error_ = DosError::kNone;
  open_problem_.clear();
  fd_ = fd;
  return DosError::kNone;
}

IoError DosFile::OpenFailure() const {
  const DosError error = open_error_ == DosError::kNone ? DosError::kFileNotOpen : open_error_;
  const std::string problem = open_error_ == DosError::kNone ? "file not open" : open_problem_;
  return IoError(error, Cp437ToUtf8(dos_path_), host_path_.string(), problem);
}

void DosFile::Create(std::string_view dos_path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dos_path_ = std::string(dos_path);
  const HostPath target = dos_->Resolve(dos_path);
  host_path_ = target.path;
  opened_ = target;
  if (target.error != DosError::kNone) {
    throw IoError(target.error, Cp437ToUtf8(dos_path_), host_path_.string(), target.problem);
  }
  RefuseSeveralSpellings(target, dos_path);
  // Refuse before O_TRUNC can cut a file that may not be written, or one
  // the game holds open.
  if (const auto refusal = RefusalToWrite(host_path_)) {
    throw IoError(refusal->error, Cp437ToUtf8(dos_path_), host_path_.string(), refusal->reason);
  }
  const fs::path file[] = {host_path_};
  RefuseWhileOpenElsewhere(file);
  holders_checked_ = true;
  const int fd = ::open(host_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(DosErrorFromErrno(errno, DosError::kAccessDenied), errno);
  fd_ = fd;
}

void DosFile::Seek(std::uint64_t offset) {
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    Fail(DosError::kDiskWriteError, EOVERFLOW);
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    Fail(DosErrorFromErrno(errno, DosError::kDiskWriteError), errno);
  }
}

void DosFile::Read(std::span<std::uint8_t> block) {
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0);
  std::size_t done = 0;
  while (done < block.size()) {
    const ssize_t got = ::read(fd_, block.data() + done, block.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(DosErrorFromErrno(errno, DosError::kReadPastEnd), errno);
    if (got == 0) Fail(DosError::kReadPastEnd, 0);  // a short block is never handed out
    done += static_cast<std::size_t>(got);
  }
}

void DosFile::Write(std::span<const std::uint8_t> block) {
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0);
  RefuseSeveralSpellings(opened_, dos_path_);
  if (!holders_checked_) {
    // Records are written in place; the game writing the same file in its
    // emulator at the same time would mix two programs' records.
    const fs::path file[] = {host_path_};
    RefuseWhileOpenElsewhere(file);
    holders_checked_ = true;
  }
  if (const int fault = dos_->Faults().BeforeBlockWrite(); fault != 0) {
    Fail(DosErrorFromErrno(fault, DosError::kDiskWriteError), fault);
  }
  if (const int error = WriteAllToHost(fd_, block); error != 0) {
    Fail(DosErrorFromErrno(error, DosError::kDiskWriteError), error);
  }
}

void DosFile::Close() {
  if (fd_ < 0) Fail(DosError::kFileNotOpen, 0);
  const int fd = std::exchange(fd_, -1);
  // A deferred write error (a full disk on a network file system) shows here.
  if (::close(fd) != 0 && errno != EINTR) Fail(DosErrorFromErrno(errno, DosError::kDiskWriteError), errno);
}

void DosFile::Fail(DosError error, int host_errno) const {
  std::string detail = HostReason(host_errno);
  if (error == DosError::kFileNotOpen) detail = "file not open";
  if (error == DosError::kReadPastEnd && host_errno == 0) detail = "read past the end of the file";
  throw IoError(error, Cp437ToUtf8(dos_path_), host_path_.string(), detail);
}

// ------------------------------------------------------------------- errors

DosError DosErrorFromErrno(int host_errno, DosError fallback) {
  struct Row {
    int host_errno;
    DosError error;
  };
  static constexpr Row kTable[] = {
      {ENOENT, DosError::kFileNotFound},
      {ENOTDIR, DosError::kPathNotFound},   {ENAMETOOLONG, DosError::kPathNotFound},
      {ELOOP, DosError::kPathNotFound},
      {EACCES, DosError::kAccessDenied},    {EPERM, DosError::kAccessDenied},
      {EROFS, DosError::kAccessDenied},     {EISDIR, DosError::kAccessDenied},
      {EEXIST, DosError::kAccessDenied},    {ETXTBSY, DosError::kAccessDenied},
      {ENOSPC, DosError::kDiskWriteError},  {EDQUOT, DosError::kDiskWriteError},
      {EFBIG, DosError::kDiskWriteError},
      {EBADF, DosError::kFileNotOpen},
  };
  for (const Row& row : kTable) {
    if (row.host_errno == host_errno) return row.error;
  }
  return fallback;
}

}  // namespace pc

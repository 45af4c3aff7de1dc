// DOS files, paths and drives on a Linux host.
//
// A DOS path (CP437 bytes, backslash separators, optional drive letter) is
// resolved through a drive table to a host path (UTF-8). Each component is
// looked up ignoring ASCII letter case: an exact match wins, otherwise the
// first match in byte order, so every program finds the same file. A name
// that does not exist yet keeps the case it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/base/io_error.h"

namespace pc {

// A host name that has no CP437 form (or a CP437 text with no host form).
class UntranslatableName : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Drive {
  char letter = 'C';               // 'A'..'Z'
  std::filesystem::path root;      // host folder the drive's root maps to
};

// The file beside a game that keeps its drive map for runs without
// ZORVANE_DRIVES (cron): the setting's text on one line, written by setup.
inline constexpr std::string_view kDriveMapFileName = ".zorvane-drives";

// Which DOS drives exist and where their roots lie on the host.
class DriveTable {
 public:
  // Only drive C:, rooted at the host's "/".
  static DriveTable Default();
  // The setting ZORVANE_DRIVES, e.g. "C=/srv/dos/c;D=/mnt/d". Throws
  // std::invalid_argument with a message for the SysOp when malformed.
  static DriveTable Parse(std::string_view setting);
  // ZORVANE_DRIVES when set; else the map in kDriveMapFileName in
  // working_directory when that file exists; else Default(). A malformed or
  // unreadable map file is std::invalid_argument naming the file.
  static DriveTable FromEnvironment(const std::filesystem::path& working_directory);
  // The text of ZORVANE_DRIVES, or nullopt when it is not set (or empty).
  static std::optional<std::string> SettingFromEnvironment();

  const Drive* Find(char letter) const;  // nullptr for an unmapped drive
  const std::vector<Drive>& Drives() const { return drives_; }

 private:
  // source names where the setting came from in a message for the SysOp.
  static DriveTable ParseFrom(std::string_view setting, const std::string& source);
  static DriveTable FromMapFile(const std::filesystem::path& file);

  std::vector<Drive> drives_;
};

// A DOS path resolved onto the host.
struct HostPath {
  // Where the path leads on the host. When it could not be resolved: as far
  // as it was followed, with the rest of the names as given (empty only for
  // an unmapped drive or a NUL byte in the name).
  std::filesystem::path path;
  DosError error = DosError::kNone;
  std::string problem;  // why it could not be resolved, for the SysOp
  // When a name on the way matched several entries of its folder (USERS.DAT
  // and Users.Dat): every spelling of the first such name, in byte order.
  // A reader takes the first; a writer refuses (RefuseSeveralSpellings).
  std::vector<std::filesystem::path> spellings;
};

// Refuses a change through a path whose names have several spellings: the
// game in a DOS emulator may open any of them (an emulator takes the first
// in directory order, not byte order), so whichever the kit changed, the
// game might read the other. Throws Refusal naming every spelling.
void RefuseSeveralSpellings(const HostPath& target, std::string_view dos_path);

// A stop that a test arms to stand for the program being killed: it unwinds
// past every handler of the kit (it is no std::exception), and once it has
// fired nothing is tidied up on the way out, just as after a real kill.
class SimulatedKill {
 public:
  explicit SimulatedKill(int write_number) : write_number_(write_number) {}
  int WriteNumber() const { return write_number_; }

 private:
  int write_number_;
};

// Faults a test arms on one Dos: every block write through a DosFile or a
// WholeFileWriter is counted (from 1), and the armed write fails as on a full
// disk or stops the program as a kill would, before any of its bytes land.
// Every flush to disk (fsync) of a WholeFileWriter, its file's and then its
// folder's, is counted the same way, and the armed one fails as a disk fault.
class DosFaults {
 public:
  void FailWriteNumber(int n) { fail_at_ = n; }
  void KillAtWriteNumber(int n) { kill_at_ = n; }
  void FailSyncNumber(int n) { fail_sync_at_ = n; }
  // The steps of a landing of several files (each rename, each erase),
  // counted from 1 apart from the writes.
  void FailLandingStep(int n) { fail_step_at_ = n; }
  void KillAtLandingStep(int n) { kill_step_at_ = n; }
  int WritesSoFar() const { return writes_; }
  int SyncsSoFar() const { return syncs_; }
  bool Killed() const { return killed_; }

  // Called before each block write: 0 to go ahead, else the host errno the
  // write fails with. Throws SimulatedKill at the armed write (and at every
  // write after a kill).
  int BeforeBlockWrite();
  // Called before each landing step, as BeforeBlockWrite (EIO when armed).
  int BeforeLandingStep();
  // Called right before each fsync: 0 to go ahead, else the host errno the
  // sync fails with (EIO).
  int BeforeSync();

 private:
  int steps_ = 0;
  int fail_step_at_ = 0;
  int kill_step_at_ = 0;
  int writes_ = 0;
  int fail_at_ = 0;
  int kill_at_ = 0;
  int syncs_ = 0;
  int fail_sync_at_ = 0;
  bool killed_ = false;
};

// The names in host folders as path look-ups last listed them. A folder is
// listed once and its listing kept while the folder stays as it was: a kept
// listing is used again only while the folder's device, inode, modification
// and change times are those seen just before it was listed. A change to a
// folder always moves those times past the clock's reading of the moment it
// was looked at, so a listing is kept only when the folder's times lay
// before that reading, and only on a local file system that keeps its times
// to the nanosecond (ext4, XFS, Btrfs, tmpfs); elsewhere every look-up lists
// the folder again.
class FolderListings {
 public:
  struct Listing {
    std::vector<std::string> names;  // in byte order
    int host_errno = 0;              // why the listing stopped short; 0 when whole
  };
  const Listing& Of(const std::filesystem::path& folder);
  // How many times a folder was read so far (a kept listing used again is
  // not read).
  int ReadsSoFar() const { return reads_; }

 private:
  struct Kept {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    Listing listing;
  };
  std::vector<std::pair<std::string, Kept>> kept_;  // a few folders: a list
  Listing fresh_;                                    // the last listing not kept
  int reads_ = 0;
};

// DOS's file services: drives, current directories, paths, directories.
class Dos {
 public:
  // host_cwd is the working directory; the current drive is the mapped drive
  // whose root holds it (longest match). Throws std::invalid_argument when no
  // mapped drive holds it: the kit could not name its own files in DOS form;
  // a working directory longer than the host lets a path be says so.
  Dos(DriveTable drives, std::filesystem::path host_cwd);
  // The host's drive table and working directory (std::invalid_argument as
  // above, or when the working directory is too long for the host to give).
  static Dos FromHost();

  // 1 = A:, 2 = B:, 3 = C:, …
  int CurrentDrive() const;
  // The current directory of a drive (0 = the current drive) as DOS gives
  // it: "C:\home\sysop\game", or "C:\" at the root, in CP437. A drive with no
  // current directory gives its root text ("D:\"). Throws UntranslatableName
  // when a host name on the way has no CP437 form.
  std::string HomeText(int drive) const;

  // Resolves a DOS path (CP437): drive letter or current drive; relative
  // paths start at the drive's current directory; "\\" collapses; "." stays,
  // ".." goes up but never above the drive's root; each component matched
  // without regard to letter case. The last component may not exist yet and
  // then keeps its given case. error is kPathNotFound for an unmapped drive, a
  // missing directory on the way or a NUL byte in the name.
  HostPath Resolve(std::string_view dos_path) const;

  // MkDir: kNone on success, else the DOS error (5 when it exists already).
  DosError MakeDirectory(std::string_view dos_path);
  // Erase a closed file; every failure is the I/O error report. A file that
  // may not be written may not be erased either (5).
  void Erase(std::string_view dos_path);

  // The faults armed on this Dos's file operations (none unless a test arms
  // them). Counting a write changes no file, so a const Dos counts too.
  DosFaults& Faults() const { return faults_; }
  // The folder listings Resolve keeps.
  const FolderListings& Listings() const { return listings_; }

 private:
  struct DriveState {
    char letter = 'C';
    std::filesystem::path root;
    // Host names from the root down to the current directory; nullopt for
    // an unmapped drive, empty at the root.
    std::optional<std::vector<std::string>> current;
  };
  const DriveState* StateOf(int drive) const;  // 0 = current; nullptr if unmapped

  DriveTable drives_;
  std::filesystem::path host_cwd_;
  std::vector<DriveState> states_;  // one per letter A..Z
  int current_drive_ = 3;
  mutable DosFaults faults_;
  mutable FolderListings listings_;
};

// A DOS file handle for block I/O. Closed by its destructor.
class DosFile {
 public:
  explicit DosFile(const Dos& dos) : dos_(&dos) {}
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  // Opens an existing file for reading and writing; never creates one. The
  // only failure returned rather than thrown: kNone on success.
  DosError OpenExisting(std::string_view dos_path);
  // The I/O error report for the last OpenExisting that failed: the DOS
  // path, the host path and the host's reason.
  IoError OpenFailure() const;
  // Creates the file, or truncates an existing one, for reading and writing.
  // Fails (error 5) rather than replace a file that may not be written; root
  // too is refused a file with no write bit at all, as DOS refuses a
  // read-only file. OpenExisting applies the same rule.
  void Create(std::string_view dos_path);
  // Every operation below throws IoError (103 when the file is not open);
  // Write refuses (Refusal) a file whose name has several spellings, or
  // (looked at once, at the first write) one another process holds open;
  // Create refuses the same before it truncates anything.
  void Seek(std::uint64_t offset);
  void Read(std::span<std::uint8_t> block);         // 100 when the file ends first
  void Write(std::span<const std::uint8_t> block);  // 101 on a full disk
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& DosPath() const { return dos_path_; }
  const std::filesystem::path& HostPathName() const { return host_path_; }

 private:
  [[noreturn]] void Fail(DosError error, int host_errno) const;

  const Dos* dos_;
  int fd_ = -1;
  std::string dos_path_;
  std::filesystem::path host_path_;
  HostPath opened_;  // as resolved at the open, for a writer's refusal
  bool holders_checked_ = false;  // no other process had it open at the first write
  DosError open_error_ = DosError::kNone;
  std::string open_problem_;
};

// Why an existing host file may not be written or replaced: error 5 with a
// reason for the SysOp ("it is a directory", "it is a FIFO, not a regular
// file", "the file is read-only", one this user may not both read and
// write), or nullopt when it may be (or does not exist). Only regular files
// are game files: a FIFO, device or socket in a file's place is never opened
// for writing, so nothing blocks on it. Root too is refused a file with
// no write bit at all, as DOS refuses a read-only file.
struct WriteRefusal {
  DosError error = DosError::kAccessDenied;
  std::string reason;
};
std::optional<WriteRefusal> RefusalToWrite(const std::filesystem::path& host_path);

// "a FIFO", "a character device", … for a file mode that is not a regular file.
std::string SpecialFileKind(unsigned mode);

// The DOS error number for a host errno value, as the PC layer maps it;
// fallback for a host error that DOS has no number for (an I/O fault: 100 when
// reading, 101 when writing).
DosError DosErrorFromErrno(int host_errno, DosError fallback);

}  // namespace pc

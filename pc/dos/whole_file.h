// Files that are whole or absent.
//
// A file the kit writes from scratch goes to a temporary beside its target
// and takes the target's name only when it is complete and on disk, so an
// interrupted or failed run never leaves a short file that a later run would
// take for a good one.
//
// The temporary of target NAME is ".NAME~<pid>-<n>.tmp" in the target's
// folder. No DOS name the kit looks up can match it. A run that is killed
// leaves it behind; the next writer of the same target removes every such
// temporary whose process is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"

namespace pc {

// A file written whole: content goes to a temporary beside the target (same
// folder), and Commit() flushes (fsync), gives it the target's permission
// bits, owner and group when the target exists, and renames it into place —
// through a symbolic link to the link's target, so the link stays a link.
// Destroyed uncommitted (or on any failure), the temporary is removed.
//
// Only a regular file (or a name not there yet) is a target: a device, a
// FIFO or a socket in its place is refused, as is a name with several
// spellings in its folder.
class WholeFileWriter {
 public:
  // Resolves dos_path; refuses (IoError 5) a target that exists and may not
  // be written or is no regular file, and (Refusal) one with several
  // spellings or one another process has open, before anything is written; other failures are the I/O error
  // report (IoError) naming the file.
  WholeFileWriter(Dos& dos, std::string_view dos_path);
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;
  ~WholeFileWriter();  // removes the temporary unless committed

  // IoError 101 on a full disk, here or at Prepare/Commit: blocks are
  // gathered into large host writes.
  void Write(std::span<const std::uint8_t> bytes);
  // Flushes the temporary and gives it the target's mode, owner and group,
  // leaving the target untouched: a caller that lands several files
  // together prepares them all before it commits the first.
  void Prepare();
  // Prepare() when not done yet, a last look that no other process has the
  // target open (Refusal), then Land().
  void Commit();
  // The rename into place alone (after Prepare() when not done yet), then
  // a flush of its folder: for a caller that lands several files together
  // and has made its own last look for other processes holding them.
  void Land();
  // Land() without the flush of the folder, for a caller that flushes each
  // folder once after all its renames.
  void Rename();

  // The temporary now belongs to a commit journal, which finishes the
  // rename should this program stop: this writer never removes it.
  void HandOverTemporary() { handed_over_ = true; }

  const std::filesystem::path& TargetHostPath() const { return target_; }
  // The file the rename replaces: the target with symbolic links followed.
  const std::filesystem::path& LandingHostPath() const { return landing_; }
  // Where the content goes first.
  const std::filesystem::path& TemporaryHostPath() const { return temporary_; }
  const std::string& DosPath() const { return dos_path_; }

 private:
  [[noreturn]] void Fail(DosError error, int host_errno, std::string reason = {});
  // fsync of fd through the Dos's fault seam: 0, or the host errno.
  int SyncToDisk(int fd) const;
  void CloseAndRemoveTemporary() noexcept;
  void FlushBuffer();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  Dos* dos_;
  std::string dos_path_;
  std::filesystem::path target_;     // what the DOS name resolved to
  std::filesystem::path landing_;    // target_ with symbolic links followed
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  bool prepared_ = false;
  bool handed_over_ = false;
  bool committed_ = false;
};

// Whether a host file name is the temporary of a whole-file writer.
bool IsWholeFileTemporary(std::string_view host_name);

// The temporary of target `name` in `folder` for this process:
// ".NAME~<pid>-<n>.tmp", n new each time.
std::filesystem::path NewTemporaryName(const std::filesystem::path& folder, std::string_view name);

// Removes the temporaries of `name` in `folder` left by processes that are
// gone (a kill, a power cut). A live writer's temporary is left alone.
void RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view name);

}  // namespace pc

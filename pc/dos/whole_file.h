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
// A target that is a special file (a device, a pipe) has no content to
// replace: it is written directly, in place.
class WholeFileWriter {
 public:
  // Resolves dos_path; refuses (IoError 5) a target that exists and may not
  // be written, before anything is written; other failures are the I/O error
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
  // Prepare() when not done yet, then the rename into place.
  void Commit();

  const std::filesystem::path& TargetHostPath() const { return target_; }
  // Where the content goes first (the target itself for a special file).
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
  bool in_place_ = false;  // a special file, written directly
  bool prepared_ = false;
  bool committed_ = false;
};

// Whether a host file name is the temporary of a whole-file writer.
bool IsWholeFileTemporary(std::string_view host_name);

}  // namespace pc

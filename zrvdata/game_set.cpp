/*
 * Works out where the game's files lie from the configured folders, and reads them within a size
 * limit. DOS paths become host paths through pc::Dos, and GameFileReader owns the opened
 * descriptor from then on. Opening a file that is absent, or whose path does not resolve, gives an
 * empty optional, while other failures are thrown as pc::IoError; OpenRequired turns absence into
 * an error too. ReadWholeFile and ForEachRecord sit on top of the reader and accept a file that
 * turns out shorter than its size at opening.
 */
#include "zrvdata/game_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>

#include "gamedata/records.h"
#include "pc/base/cp437.h"
#include "gamedata/game_files.h"
#include "pc/base/io_error.h"
#include "pc/dos/dos.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;
using gamedata::GameDirectory;
using gamedata::GameFileKind;

// The table is held as a function pointer, so the array can be constexpr and a table is built only
// when FixedGameFiles calls for it.
struct FixedFile {
  std::string_view name;
  GameFileKind kind;
  const RecordTable& (*table)();
};

// The scan's order; the fort file's other name is handled apart.
constexpr FixedFile kFixedFiles[] = {
    {"Users.Dat", GameFileKind::Users, PlayerRecordTable},
    {"Forts.Dat", GameFileKind::Forts, FortRecordTable},
    {"Env.Dat", GameFileKind::Env, EnvRecordTable},
    {"Trading.Dat", GameFileKind::Trading, TradingRecordTable},
    {"Items.Dat", GameFileKind::Items, ItemRecordTable},
    {"Corps.Dat", GameFileKind::Corps, CorpRecordTable},
    {"MsgBases.Dat", GameFileKind::MsgBases, MsgBaseRecordTable},
    {"Time.Log", GameFileKind::TimeLog, TimeLogRecordTable},
    {"EMail.Mes", GameFileKind::Message, MessageRecordTable},
};
constexpr std::string_view kOtherFortName = "Bases.Dat";

}  // namespace

// Returns an entry for each row, in row order, whether or not the file exists; the caller has to
// look.
std::vector<GameFile> FixedGameFiles(const pc::Dos& dos, const gamedata::GameConfig& config) {
  std::vector<GameFile> files;
  for (const FixedFile& fixed : kFixedFiles) {
    const gamedata::GameFileInfo& info = gamedata::GameFileInfoOf(fixed.kind);
    // Folder and name are joined without a separator, so the folder must already end with one.
    const std::string folder = gamedata::DirectoryPath(config, info.directory);
    GameFile file{std::string(fixed.name), folder + std::string(fixed.name), &fixed.table(),
                  info.last_slot, true};
    // The other name is used only when Forts.Dat is absent and Bases.Dat is there. With both
    // present Forts.Dat wins; with neither the entry keeps the name Forts.Dat.
    if (fixed.kind == GameFileKind::Forts && !GameFileExists(dos, file.dos_path) &&
        GameFileExists(dos, folder + std::string(kOtherFortName))) {
      file.name = kOtherFortName;
      file.dos_path = folder + file.name;
    }
    // The time log is required only when the configuration switches it on; the other entries stay
    // required.
    if (fixed.kind == GameFileKind::TimeLog) {
      file.required = config.Get(gamedata::GameConfig::kTimeLogOn);
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::string AreaFileName(int base) { return "Area" + std::to_string(base) + ".Mes"; }

// The slot number is the base number, so slot 0 is passed over. A slot that is not complete ends
// the scan and keeps what was found: three slots' worth of bytes covers bases 1 and 2.
std::vector<int> MessageBasesInUse(std::span<const std::uint8_t> msg_bases) {
  constexpr std::size_t kSize = gamedata::MsgBaseRecord::kSize;
  std::vector<int> in_use;
  for (int base = 1; base <= kMessageBaseCount; ++base) {
    const std::size_t at = static_cast<std::size_t>(base) * kSize;
    if (msg_bases.size() < at + kSize) break;
    gamedata::MsgBaseRecord record;
    std::copy_n(msg_bases.begin() + static_cast<std::ptrdiff_t>(at), kSize, record.bytes.begin());
    if (record.Get(gamedata::MsgBaseRecord::kInUse) == gamedata::InUseMarker) in_use.push_back(base);
  }
  return in_use;
}

// An absent or unreadable file gives an empty list, which a caller cannot tell from a file with no
// base in use.
std::vector<int> MessageBasesInUse(const pc::Dos& dos, std::string_view msg_bases_path) {
  try {
    auto reader = GameFileReader::Open(dos, msg_bases_path);
    if (!reader) return {};
    // One slot more than there are bases, because slot 0 comes first in the file.
    std::vector<std::uint8_t> slots((kMessageBaseCount + 1) * gamedata::MsgBaseRecord::kSize);
    // Cut to what was really read, so that the scan stops at the file's end instead of going on
    // through zero filler.
    slots.resize(reader->Read(slots));
    return MessageBasesInUse(slots);
  } catch (const pc::IoError&) {
    return {};
  }
}

GameFile AreaFile(const gamedata::GameConfig& config, int base) {
  const std::string name = AreaFileName(base);
  return {name, gamedata::DirectoryPath(config, GameDirectory::Message) + name,
          &MessageRecordTable(), gamedata::GameFileInfoOf(GameFileKind::Message).last_slot, true};
}

// Symbolic links are resolved where the path exists, giving a form that LiesInside can compare; if
// that fails, the path is only tidied as text.
fs::path GameFolderOf(const pc::Dos& dos) {
  const fs::path folder = dos.Resolve(".").path;
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(folder, error);
  return error ? folder.lexically_normal() : canonical;
}

// Compares whole components, so "/x/ab" is not inside "/x/a" although the text begins the same.
// The folder counts as inside itself. Nothing is looked up on disk, so both paths should come in
// the same form, with links already resolved.
bool LiesInside(const fs::path& path, const fs::path& folder) {
  auto inside = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part) {
    if (part->empty()) continue;  // the trailing separator of "/x/"
    if (inside == path.end() || *inside != *part) return false;
    ++inside;
  }
  return true;
}

std::optional<fs::path> HostPathOf(const pc::Dos& dos, std::string_view dos_path) {
  const pc::HostPath host = dos.Resolve(dos_path);
  if (host.error != pc::DosError::kNone) return std::nullopt;
  return host.path;
}

// False also for a folder, or when the host cannot tell; the error code overload keeps such
// failures from throwing.
bool GameFileExists(const pc::Dos& dos, std::string_view dos_path) {
  const auto host = HostPathOf(dos, dos_path);
  std::error_code error;
  return host && fs::is_regular_file(*host, error);
}

GameFileReader::GameFileReader(int fd, std::string dos_path, fs::path host_path, std::uint64_t size)
    : fd_(fd), dos_path_(std::move(dos_path)), host_path_(std::move(host_path)), size_(size) {}

// Leaves -1 in the source, so just one of the two destructors closes the descriptor.
GameFileReader::GameFileReader(GameFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      dos_path_(std::move(other.dos_path_)),
      host_path_(std::move(other.host_path_)),
      size_(other.size_) {}

GameFileReader& GameFileReader::operator=(GameFileReader&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number as if it
  // were open.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    size_ = other.size_;
  }
  return *this;
}

GameFileReader::~GameFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<GameFileReader> GameFileReader::Open(const pc::Dos& dos, std::string_view dos_path) {
  const auto host = HostPathOf(dos, dos_path);
  if (!host) return std::nullopt;
  // Builds the exception and leaves the throw to the caller, so each exit below stays visible.
  const auto fail = [&](pc::DosError code, const std::string& why) -> pc::IoError {
    return pc::IoError(code, Shown(dos_path), host->string(), why);
  };
  // Without blocking: a FIFO in a file's place has no writer to wait for.
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Only ENOENT counts as absence; a refused permission, for example, is thrown.
    if (errno == ENOENT) return std::nullopt;
    throw fail(pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), std::strerror(errno));
  }
  // The reader takes the descriptor before the checks, so each throw below closes it through the
  // destructor. The size 0 holds only until the checks have passed.
  GameFileReader reader(fd, std::string(dos_path), *host, 0);
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file examined is the one that will be
  // read even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) throw fail(pc::DosError::kReadPastEnd, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    throw fail(pc::DosError::kAccessDenied, "it is " + pc::SpecialFileKind(st.st_mode) + ", not a regular file");
  }
  // Checked before anything is read: memory stays bounded whatever its length.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A file of exactly the largest size is still accepted.
  if (size > gamedata::kLargestGameFile) {
    throw fail(pc::DosError::kReadPastEnd, "the file has " + std::to_string(size) +
                                               " bytes, more than any game file (" +
                                               std::to_string(gamedata::kLargestGameFile) + "); it is not read");
  }
  reader.size_ = size;
  return reader;
}

void GameFileReader::Fail(int host_errno) const {
  throw pc::IoError(pc::DosErrorFromErrno(host_errno, pc::DosError::kReadPastEnd), Shown(dos_path_),
                    host_path_.string(), std::strerror(host_errno));
}

// The system may deliver fewer bytes than asked, so this loops until the buffer is full. A count
// below the buffer's size therefore means the end of the file, which ForEachRecord relies on. Each
// call goes on where the last one stopped.
std::size_t GameFileReader::Read(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno);
    if (got == 0) break;  // the end, or cut short since the open: what is there
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// pread does not move the file position, so calls can be mixed with Read without disturbing its
// progress.
std::size_t GameFileReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Passes each complete record with its slot number, counted from 0, and returns the bytes read,
// including an incomplete tail that is not passed on. A 250-byte file of 100-byte records, if a
// piece has room for three, gets a 300-byte buffer: slots 0 and 1 are passed and 250 is returned.
// The span handed to each is valid only during that call, as the buffer is reused. record_size
// must not be 0.
std::uint64_t ForEachRecord(GameFileReader& reader, std::size_t record_size,
                            const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& each) {
  // A small file is read whole; a piece is never filled before it is read into.
  const std::uint64_t records = std::min<std::uint64_t>(std::max<std::size_t>(1, kPieceBytes / record_size),
                                                        reader.Size() / record_size + 1);
  // A whole number of records, so none is split between two pieces.
  const std::size_t piece_size = static_cast<std::size_t>(records) * record_size;
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(piece_size);
  std::uint64_t total = 0;
  std::uint32_t slot = 0;
  for (;;) {
    const std::size_t got = reader.Read(std::span(piece.get(), piece_size));
    total += got;
    const std::span<const std::uint8_t> bytes(piece.get(), got);
    for (std::size_t at = 0; at + record_size <= got; at += record_size) each(slot++, bytes.subspan(at, record_size));
    // A short piece means the end. The one extra record allowed for above makes a small file's
    // first read short, which saves a second one.
    if (got < piece_size) return total;
  }
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const pc::Dos& dos, std::string_view dos_path) {
  auto reader = GameFileReader::Open(dos, dos_path);
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(reader->Size()));
  // Shortens the result if the file lost bytes after the open; bytes added since then are not
  // read.
  bytes.resize(reader->Read(bytes));
  return bytes;
}

// Open gives the same empty result for a bad path and a missing file, so the path is resolved
// again to tell them apart. That reason appears only in the text; the exception's code is
// kFileNotOpen either way.
GameFileReader OpenRequired(const pc::Dos& dos, std::string_view dos_path) {
  if (auto reader = GameFileReader::Open(dos, dos_path)) return std::move(*reader);
  const pc::HostPath host = dos.Resolve(dos_path);
  const bool folder_missing = host.error != pc::DosError::kNone;
  const pc::DosError why = folder_missing ? pc::DosError::kPathNotFound : pc::DosError::kFileNotFound;
  throw pc::IoError(pc::DosError::kFileNotOpen, Shown(dos_path), host.path.string(),
                    "cannot be opened (DOS error " + std::to_string(static_cast<int>(why)) + ": " +
                        (folder_missing ? host.problem : std::strerror(ENOENT)) + ")");
}

std::string Shown(std::string_view cp437) { return pc::Cp437GlyphsToUtf8(cp437); }

// Returns only when the configuration was loaded; otherwise the hint goes to err and an exception
// follows, so callers need no check of their own.
gamedata::GameConfig LoadConfigOrReport(pc::Dos& dos, std::ostream& err) {
  gamedata::GameConfigFile file(dos);
  if (!file.LoadGameConfig()) {
    err << "\nPlease load Config.Exe and configure this system.\n";
    // As ZrvScan reports it: the file that could not be opened is not open.
    const pc::IoError failure = file.OpenFailure();
    // The path is resolved afresh for the message; if that fails, the one recorded with the
    // failure is shown.
    const auto host = HostPathOf(dos, gamedata::kGameConfigFileName);
    throw pc::IoError(pc::DosError::kFileNotOpen, failure.DosPath(), host ? host->string() : failure.HostPath(),
                      "cannot be opened (DOS error " + std::to_string(failure.Code()) +
                          (failure.Detail().empty() ? "" : ": " + failure.Detail()) + ")");
  }
  return file.Config();
}

}  // namespace zrvdata

#include "zrvdata/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/io_error.h"
#include "pc/dos/ascii_case.h"
#include "pc/dos/host_write.h"
#include "pc/dos/landing.h"
#include "pc/dos/whole_file.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;
using gamedata::GameConfig;
using gamedata::GameDirectory;
using Json = nlohmann::ordered_json;

constexpr std::string_view kManifestFormat = "zrvdata backup 1";
// The game folder a backup was made from (the host folder of its
// ZORVANE.CFG, absolute); manifests made before it was kept lack it.
constexpr std::string_view kGameFolderKey = "game_folder";
// A manifest is a few kilobytes; anything far longer is no manifest.
constexpr std::uint64_t kLongestManifest = 1024 * 1024;

// Where a file of the backup belongs: a sub-folder of the backup for each
// folder of the game, and the game directory itself for the two .CFG files.
enum class Place : std::uint8_t { kGame, kData, kMessages, kLog };

struct PlaceInfo {
  Place place;
  std::string_view folder;  // in the backup; empty for the game directory
};
constexpr PlaceInfo kPlaces[] = {
    {Place::kGame, ""}, {Place::kData, "Data"}, {Place::kMessages, "Messages"}, {Place::kLog, "Log"}};

// Every name a backup may hold, by place. Anything else in a manifest is
// refused, so a manifest can never name a file outside the game.
std::vector<std::pair<Place, std::string>> KnownFiles() {
  std::vector<std::pair<Place, std::string>> files{
      {Place::kGame, std::string(gamedata::kGameConfigFileName)},
      {Place::kGame, std::string(kTermConfigName)}};
  for (const char* name : {"Users.Dat", "Forts.Dat", "Bases.Dat", "Env.Dat", "Trading.Dat",
                           "Items.Dat", "Corps.Dat", "MsgBases.Dat"}) {
    files.emplace_back(Place::kData, name);
  }
  files.emplace_back(Place::kMessages, "EMail.Mes");
  for (int base = 1; base <= kMessageBaseCount; ++base) files.emplace_back(Place::kMessages, AreaFileName(base));
  files.emplace_back(Place::kLog, "Time.Log");
  return files;
}

std::string BackupName(Place place, const std::string& name) {
  for (const PlaceInfo& info : kPlaces) {
    if (info.place == place && !info.folder.empty()) return std::string(info.folder) + "/" + name;
  }
  return name;
}

// The DOS folder text of a place under config ("" for the game directory).
std::string DosFolder(const GameConfig& config, Place place) {
  switch (place) {
    case Place::kGame: return "";
    case Place::kData: return gamedata::DirectoryPath(config, GameDirectory::Data);
    case Place::kMessages: return gamedata::DirectoryPath(config, GameDirectory::Message);
    case Place::kLog: return gamedata::DirectoryPath(config, GameDirectory::Log);
  }
  return "";
}

[[noreturn]] void HostFailure(const fs::path& path, pc::DosError error, int host_errno) {
  throw pc::IoError(error, path.string(), path.string(),
                    host_errno ? std::generic_category().message(host_errno) : std::string());
}

// fsync of fd through the Dos's fault seam: 0, or the host errno.
int SyncToDisk(const pc::Dos& dos, int fd) {
  if (const int fault = dos.Faults().BeforeSync(); fault != 0) return fault;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A file of a new backup: created (never over a name that exists), written
// in pieces, then flushed to disk. Every write and the flush count on the
// Dos's fault seam, as the kit's writes into the game do.
class NewHostFile {
 public:
  NewHostFile(const pc::Dos& dos, fs::path path)
      : dos_(dos), path_(std::move(path)),
        fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666)) {
    if (fd_ < 0) HostFailure(path_, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
  }
  NewHostFile(const NewHostFile&) = delete;
  NewHostFile& operator=(const NewHostFile&) = delete;
  ~NewHostFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  void Write(std::span<const std::uint8_t> bytes) {
    int error = dos_.Faults().BeforeBlockWrite();
    if (error == 0) error = pc::WriteAllToHost(fd_, bytes);
    if (error != 0) HostFailure(path_, pc::DosErrorFromErrno(error, pc::DosError::kDiskWriteError), error);
  }
  // On disk, and closed.
  void Finish() {
    const int error = SyncToDisk(dos_, fd_);
    const int closed = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) {
      HostFailure(path_, pc::DosError::kDiskWriteError, error != 0 ? error : closed);
    }
  }

 private:
  const pc::Dos& dos_;
  fs::path path_;
  int fd_;
};

// Flushes the names in a folder to disk: the files' own flushes do not
// cover their entries in it.
void SyncFolder(const pc::Dos& dos, const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) HostFailure(folder, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
  const int error = SyncToDisk(dos, fd);
  ::close(fd);
  if (error != 0) HostFailure(folder, pc::DosError::kDiskWriteError, error);
}

std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

fs::path GameDirectoryHost(const pc::Dos& dos) { return dos.Resolve(".").path; }

std::string DefaultFolderName(pc::Clock& clock) {
  const pc::DateTime now = clock.Now();
  char text[40];
  std::snprintf(text, sizeof text, "Backups/%04d%02d%02d-%02d%02d%02d", now.year, now.month,
                now.day, now.hour, now.minute, now.second);
  return text;
}

// Removes a backup folder that did not come out whole.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (!kept_) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }
  void Keep() { kept_ = true; }

 private:
  fs::path folder_;
  bool kept_ = false;
};

// The folder fields of ZORVANE.CFG. A restore keeps this game's, whatever
// the backup holds: they say where this game's own files are.
struct FolderField {
  std::string_view name;
  decltype(GameConfig::kDataPath) field;
};
constexpr FolderField kFolderFields[] = {
    {"TextPath", GameConfig::kTextPath}, {"DataPath", GameConfig::kDataPath},
    {"MessagePath", GameConfig::kMessagePath}, {"MapPath", GameConfig::kMapPath},
    {"GamePath", GameConfig::kGamePath}, {"LogPath", GameConfig::kLogPath},
    {"MenuPath", GameConfig::kMenuPath}};

// The folder fields that name another folder in `other` than in `ours`
// (DOS names: letter case does not count).
std::vector<std::string_view> DifferingFolders(const GameConfig& ours, const GameConfig& other) {
  std::vector<std::string_view> names;
  for (const FolderField& folder : kFolderFields) {
    if (!pc::EqualIgnoringAsciiCase(ours.Get(folder.field), other.Get(folder.field))) {
      names.push_back(folder.name);
    }
  }
  return names;
}

std::string JoinedNames(const std::vector<std::string_view>& names) {
  std::string text;
  for (const std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// The piece of a ZORVANE.CFG that starts at byte `at` of the file, with the
// folder fields of its configuration record set to this game's.
void KeepFolderFields(const GameConfig& ours, std::uint64_t at, std::span<std::uint8_t> piece) {
  for (const FolderField& field : kFolderFields) {
    const std::uint64_t begin = GameConfig::kSize + field.field.offset;
    for (std::size_t i = 0; i < field.field.Size(); ++i) {
      if (begin + i >= at && begin + i < at + piece.size()) {
        piece[static_cast<std::size_t>(begin + i - at)] = ours.bytes[field.field.offset + i];
      }
    }
  }
}

// A host file descriptor, closed when it goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

// What a name in the backup is, when it is no regular file.
std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a file";
}

// A file of the backup, open, or why it is not taken.
struct BackupFile {
  std::optional<OwnedFd> fd;
  std::uint64_t size = 0;
  std::string refusal;
  bool missing = false;  // no such name in the backup
};

// The backup folder, opened once. Only regular files inside it are read: no
// symbolic link below it is followed (a file or a sub-folder such as Data
// that is a link is refused), and a FIFO, device or socket is refused without
// blocking. The folder itself is the one the SysOp named, link or not.
class BackupFolder {
 public:
  explicit BackupFolder(fs::path path)
      : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        open_errno_(fd_.Get() < 0 ? errno : 0) {}

  const fs::path& Path() const { return path_; }
  // The host's reason when the folder could not be opened, else 0.
  int OpenErrno() const { return open_errno_; }

  // name is "manifest.json" or "Data/USERS.DAT". With exact_size, a file of
  // another length is refused before it is read; without, one longer than a
  // manifest can be.
  BackupFile Open(const std::string& name, std::optional<std::uint64_t> exact_size) const {
    const auto refused = [&](const std::string& why) { return BackupFile{std::nullopt, 0, name + " " + why, false}; };
    // Why `part` in `folder` could not be opened, other than being absent
    // (last: the file itself).
    const auto why_not = [&](int folder, const std::string& part, int host_errno, bool last) -> std::string {
      struct stat st {};
      const bool seen = ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (seen && (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))) {
        return "is not taken: " + (last ? std::string("it") : "its folder " + part) + " is " +
               KindOf(st.st_mode) + ", and a backup holds only regular files inside its folder";
      }
      return "cannot be read: " + std::string(std::strerror(host_errno));
    };
    const auto missing = [&] { return BackupFile{std::nullopt, 0, name + " is missing from the backup", true}; };
    OwnedFd folder(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
    std::string_view rest = name;
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
      const std::string part(rest.substr(0, slash));
      rest.remove_prefix(slash + 1);
      OwnedFd next(::openat(folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Get() < 0 && errno == ENOENT) return missing();
      if (next.Get() < 0) return refused(why_not(folder.Get(), part, errno, false));
      folder = std::move(next);
    }
    const std::string last(rest);
    OwnedFd file(::openat(folder.Get(), last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0 && errno == ENOENT) return missing();
    if (file.Get() < 0) return refused(why_not(folder.Get(), last, errno, true));
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) return refused("cannot be read: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) {
      return refused("is not taken: it is " + KindOf(st.st_mode) +
                     ", and a backup holds only regular files inside its folder");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (exact_size && size != *exact_size) {
      return refused("has " + std::to_string(size) + " bytes, the manifest says " +
                     std::to_string(*exact_size));
    }
    if (!exact_size && size > kLongestManifest) return refused("is far longer than a manifest");
    if (size > gamedata::kLargestGameFile) {
      return refused("has " + std::to_string(size) + " bytes, more than any game file");
    }
    return {std::move(file), size, {}, false};
  }

 private:
  fs::path path_;
  OwnedFd fd_;
  int open_errno_ = 0;
};

// The buffer files are copied through: as long as the longest of them, and
// at most a piece; never filled before it is read into.
template <class Files, class SizeOf>
std::span<std::uint8_t> PieceFor(std::unique_ptr<std::uint8_t[]>& memory, const Files& files, SizeOf size_of) {
  std::uint64_t longest = 1;
  for (const auto& file : files) longest = std::max(longest, size_of(file));
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(longest, kPieceBytes));
  memory = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  return {memory.get(), size};
}

// Fills buffer from fd as far as the file goes: the count, or -1 with errno.
ssize_t ReadFull(int fd, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Whether the game folder a manifest records is this game's folder.
bool SameGameFolder(const std::string& recorded, const fs::path& game) {
  if (fs::path(recorded).lexically_normal() == game) return true;
  std::error_code error;
  return fs::equivalent(recorded, game, error);
}

// A file of the restore, prepared under its temporary, waiting to land.
struct PreparedFile {
  std::unique_ptr<pc::WholeFileWriter> writer;
  std::string shown;  // as the backup names it: "Data/USERS.DAT"
  std::size_t size = 0;
};

// The one step of a restore that changes the game: every prepared file is
// renamed into place, then the Area files of this game that the backup lacks
// are deleted. Everything it needs was checked, and every file written in
// full, before it starts.
//
// All or nothing, even across a kill: the renames and deletions go through
// the commit journal, which the next kit program finishes should this one
// stop half way; a file the game holds open stops it before the first.
void LandRestore(pc::Dos& dos, std::vector<PreparedFile>& files, const std::vector<GameFile>& areas_to_delete,
                 std::ostream& out) {
  pc::Landing landing(dos, GameDirectoryHost(dos));
  for (PreparedFile& file : files) landing.Add(*file.writer);
  for (const GameFile& area : areas_to_delete) landing.AddErase(area.dos_path);
  landing.Commit();
  for (const PreparedFile& file : files) out << "Restored " << file.shown << " (" << file.size << " bytes)\n";
  for (const GameFile& area : areas_to_delete) out << "Deleted " << area.name << " (not in the backup)\n";
}

}  // namespace

Sha256::Sha256() { sha256_init(&context_); }

void Sha256::Update(std::span<const std::uint8_t> bytes) { sha256_update(&context_, bytes.size(), bytes.data()); }

std::string Sha256::Hex() {
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context_, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.Update(bytes);
  return digest.Hex();
}

int Backup(pc::Dos& dos, pc::Clock& clock, const std::optional<std::string>& folder,
           std::ostream& out, std::ostream& err) {
  const GameConfig config = LoadConfigOrReport(dos, err);
  const fs::path target = GameDirectoryHost(dos) / (folder ? *folder : DefaultFolderName(clock));
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) {
    err << "zrvdata: " << target.string() << " exists already; a backup goes into a new folder\n";
    return 2;
  }
  // Every file opened first: the backup folder is made only for a game whose
  // files are all there and readable. Then each is copied in pieces.
  std::vector<std::string> problems;
  std::set<std::string> reported;  // folded DOS paths of the files in problems
  const auto problem = [&](const std::string& dos_path, const std::string& what) {
    const pc::HostPath host = dos.Resolve(dos_path);
    std::string line = Shown(dos_path);
    if (!host.path.empty()) line += " (" + host.path.string() + ")";
    line += ": " + what;
    if (host.error != pc::DosError::kNone) line += "; " + host.problem;
    problems.push_back(line);
    reported.insert(Folded(dos_path));
  };
  struct Source {
    std::string name;  // in the backup: "Data/USERS.DAT"
    GameFileReader reader;
  };
  std::vector<Source> sources;
  std::vector<int> bases_in_use;
  for (const auto& [place, name] : KnownFiles()) {
    const std::string dos_path = DosFolder(config, place) + name;
    try {
      auto reader = GameFileReader::Open(dos, dos_path);
      if (!reader) continue;
      if (place == Place::kData && name == "MsgBases.Dat") bases_in_use = MessageBasesInUse(dos, dos_path);
      // Kept under the name the host has it, so a restore gives the same name.
      sources.push_back({BackupName(place, reader->HostPath().filename().string()), std::move(*reader)});
    } catch (const pc::IoError& failure) {
      problem(dos_path, "cannot be read (DOS error " + std::to_string(failure.Code()) +
                            (failure.Detail().empty() ? "" : ": " + failure.Detail()) + ")");
    }
  }
  // A file the game has that the backup would lack: the fixed files, and the
  // Area file of every message base in use.
  std::vector<std::string> needed;
  for (const GameFile& file : FixedGameFiles(dos, config)) {
    if (file.required) needed.push_back(file.dos_path);
  }
  for (const int base : bases_in_use) needed.push_back(AreaFile(config, base).dos_path);
  for (const std::string& dos_path : needed) {
    if (!reported.contains(Folded(dos_path)) && !GameFileExists(dos, dos_path)) problem(dos_path, "missing");
  }
  if (!problems.empty()) {
    err << "zrvdata: backup refused, nothing written: a backup holds every file of the game, and "
        << (problems.size() == 1 ? "this one" : "these") << " cannot be taken:\n";
    for (const std::string& line : problems) err << line << "\n";
    return 1;
  }

  if (!fs::create_directories(target, error) && error) {
    HostFailure(target, pc::DosErrorFromErrno(error.value(), pc::DosError::kAccessDenied), error.value());
  }
  FolderGuard guard(target);
  std::unique_ptr<std::uint8_t[]> piece_memory;
  std::vector<fs::path> folders{target};
  for (const PlaceInfo& info : kPlaces) {
    if (info.folder.empty()) continue;
    fs::create_directory(target / info.folder, error);
    folders.push_back(target / info.folder);
  }
  Json list = Json::array();
  const std::span<std::uint8_t> piece = PieceFor(piece_memory, sources, [](const Source& s) { return s.reader.Size(); });
  for (Source& source : sources) {
    NewHostFile copy(dos, target / source.name);
    Sha256 digest;
    std::uint64_t size = 0;
    for (std::size_t got = piece.size(); got == piece.size();) {
      got = source.reader.Read(piece);
      const std::span<const std::uint8_t> bytes(piece.data(), got);
      digest.Update(bytes);
      if (got > 0) copy.Write(bytes);
      size += got;
    }
    copy.Finish();
    list.push_back(Json{{"name", source.name}, {"size", size}, {"sha256", digest.Hex()}});
  }
  const Json manifest_json{{"format", kManifestFormat},
                           {kGameFolderKey, GameFolderOf(dos).string()},
                           {"files", list}};
  const std::string manifest = manifest_json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  NewHostFile manifest_file(dos, target / kManifestName);
  manifest_file.Write(std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
  manifest_file.Finish();
  // The names on disk too, each folder once, and the backup's own in its parent.
  for (const fs::path& written : folders) SyncFolder(dos, written);
  SyncFolder(dos, target.parent_path());
  guard.Keep();
  out << "Backed up " << sources.size() << " files to " << target.string() << "\n";
  return 0;
}

int Restore(pc::Dos& dos, const std::string& folder, const RestoreOptions& options, std::ostream& out,
            std::ostream& err) {
  // This game: its own ZORVANE.CFG says where its files are, and only there
  // does a restore write.
  const GameConfig config = LoadConfigOrReport(dos, err);
  const fs::path game = GameFolderOf(dos);
  const BackupFolder source(GameDirectoryHost(dos) / folder);
  const auto refuse = [&](const std::string& why) {
    err << "zrvdata: restore refused, nothing changed: " << why << "\n";
    return 1;
  };
  const std::string no_manifest = "no " + std::string(kManifestName) + " in " + source.Path().string();
  if (source.OpenErrno() == ENOENT) return refuse(no_manifest);
  if (source.OpenErrno() != 0) {
    return refuse("the backup folder " + source.Path().string() + " cannot be opened: " +
                  std::strerror(source.OpenErrno()));
  }
  BackupFile manifest_file = source.Open(std::string(kManifestName), std::nullopt);
  if (!manifest_file.fd) return refuse(manifest_file.missing ? no_manifest : manifest_file.refusal);
  std::vector<std::uint8_t> manifest_bytes(static_cast<std::size_t>(manifest_file.size));
  const ssize_t manifest_read = ReadFull(manifest_file.fd->Get(), manifest_bytes);
  if (manifest_read < 0) {
    return refuse(std::string(kManifestName) + " cannot be read: " + std::strerror(errno));
  }
  manifest_bytes.resize(static_cast<std::size_t>(manifest_read));
  const Json manifest = Json::parse(manifest_bytes.begin(), manifest_bytes.end(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() || manifest.value("format", "") != kManifestFormat ||
      !manifest.contains("files") || !manifest["files"].is_array() ||
      (manifest.contains(kGameFolderKey) && !manifest[kGameFolderKey].is_string())) {
    return refuse(std::string(kManifestName) + " is not a zrvdata backup manifest");
  }
  // A backup of another game folder goes here only when the SysOp says so.
  const std::optional<std::string> origin =
      manifest.contains(kGameFolderKey) ? std::optional(manifest[kGameFolderKey].get<std::string>()) : std::nullopt;
  const bool foreign = origin && !SameGameFolder(*origin, game);
  if (foreign && !options.into_this_game) {
    return refuse("the backup was made from the game in " + *origin + ", not from this one in " +
                  game.string() + " (give --into-this-game to restore it here)");
  }

  // Names are matched without regard to letter case, as DOS matches them.
  std::map<std::string, std::pair<Place, std::string>> known;
  for (const auto& [place, name] : KnownFiles()) known[Folded(BackupName(place, name))] = {place, name};

  // Every file of the backup opened, and its length checked, before any is
  // read; their bytes are checked against the manifest as they are copied.
  struct Entry {
    Place place;
    std::string name;  // as the backup spells it: "Data/USERS.DAT"
    OwnedFd fd;
    std::uint64_t size;
    std::string sha256;
  };
  std::vector<Entry> entries;
  std::set<std::string> seen;
  for (const Json& entry : manifest["files"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("size") || !entry["size"].is_number_unsigned() ||
        !entry.contains("sha256") || !entry["sha256"].is_string()) {
      return refuse("a manifest entry is malformed");
    }
    const std::string name = entry["name"];
    const auto found = known.find(Folded(name));
    if (found == known.end()) return refuse("the manifest names " + name + ", which is no file of a game");
    if (!seen.insert(Folded(name)).second) return refuse("the manifest names " + name + " twice");
    BackupFile file = source.Open(name, entry["size"].get<std::uint64_t>());
    if (!file.fd) return refuse(file.refusal);
    entries.push_back({found->second.first, name, std::move(*file.fd), file.size, entry["sha256"].get<std::string>()});
  }
  const std::string config_name(gamedata::kGameConfigFileName);
  const auto config_entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.place == Place::kGame && Folded(e.name) == Folded(config_name);
  });
  if (config_entry == entries.end() || config_entry->size < 2 * GameConfig::kSize) {
    return refuse("the backup has no whole " + config_name);
  }
  GameConfig backup_config;
  if (::pread(config_entry->fd.Get(), backup_config.bytes.data(), GameConfig::kSize,
              static_cast<off_t>(GameConfig::kSize)) != static_cast<ssize_t>(GameConfig::kSize)) {
    return refuse(config_entry->name + " cannot be read");
  }
  const std::vector<std::string_view> differing = DifferingFolders(config, backup_config);
  // A manifest that does not say where the backup came from: a ZORVANE.CFG
  // that names other folders is another game's.
  if (!origin && !differing.empty() && !options.into_this_game) {
    return refuse("the manifest does not say which game folder the backup was made from, and the "
                  "backup's " + config_name + " names other folders than this game's (" +
                  JoinedNames(differing) + "); give --into-this-game to restore it here");
  }
  for (const Place place : {Place::kData, Place::kMessages, Place::kLog}) {
    const std::string dos_folder = DosFolder(config, place);
    const auto host = HostPathOf(dos, dos_folder);
    std::error_code error;
    if (!host || !fs::is_directory(*host, error)) {
      return refuse("the folder " + Shown(dos_folder) + " of this game's " + config_name + " does not exist");
    }
  }
  // The Area files this game has and the backup lacks; one that may not be
  // erased stops the restore here, before anything changed.
  std::vector<GameFile> areas_to_delete;
  for (int base = 1; base <= kMessageBaseCount; ++base) {
    const GameFile area = AreaFile(config, base);
    if (seen.contains(Folded(BackupName(Place::kMessages, area.name)))) continue;
    if (!GameFileExists(dos, area.dos_path)) continue;
    const fs::path host = *HostPathOf(dos, area.dos_path);
    if (const auto refusal = pc::RefusalToWrite(host)) {
      throw pc::IoError(refusal->error, Shown(area.dos_path), host.string(), refusal->reason);
    }
    areas_to_delete.push_back(area);
  }

  // Every file copied to its temporary, its digest taken on the way; one
  // that does not match refuses the restore, and the temporaries go.
  std::vector<PreparedFile> prepared;
  std::unique_ptr<std::uint8_t[]> piece_memory;
  const std::span<std::uint8_t> piece = PieceFor(piece_memory, entries, [](const Entry& e) { return e.size; });
  for (Entry& entry : entries) {
    const std::string host_name = entry.name.substr(entry.name.find('/') + 1);  // the spelling backed up
    auto writer = std::make_unique<pc::WholeFileWriter>(dos, DosFolder(config, entry.place) + host_name);
    const bool is_config = &entry == &*config_entry;
    Sha256 digest;
    std::uint64_t done = 0;
    while (done < entry.size) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), entry.size - done));
      const ssize_t got = ReadFull(entry.fd.Get(), std::span(piece.data(), want));
      if (got < 0) return refuse(entry.name + " cannot be read: " + std::strerror(errno));
      if (static_cast<std::size_t>(got) < want) return refuse(entry.name + " grew shorter while it was read");
      const std::span<std::uint8_t> bytes(piece.data(), want);
      digest.Update(bytes);
      // The restored ZORVANE.CFG keeps this game's folders.
      if (is_config) KeepFolderFields(config, done, bytes);
      writer->Write(bytes);
      done += want;
    }
    if (digest.Hex() != entry.sha256) return refuse(entry.name + " does not match its SHA-256 digest");
    writer->Prepare();
    prepared.push_back({std::move(writer), entry.name, static_cast<std::size_t>(entry.size)});
  }
  if (foreign) out << "The backup comes from the game in " << *origin << "; restored into this game.\n";
  if (!differing.empty()) {
    out << config_name << " keeps this game's folders; the backup's named others (" << JoinedNames(differing)
        << ").\n";
  }
  LandRestore(dos, prepared, areas_to_delete, out);
  out << "Restored " << entries.size() << " files from " << source.Path().string() << "\n";
  return 0;
}

}  // namespace zrvdata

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

#include "backups/backup_set.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/cp437.h"
#include "pc/base/io_error.h"
#include "pc/dos/ascii_case.h"
#include "pc/dos/host_write.h"
#include "pc/dos/landing.h"
#include "pc/dos/open_elsewhere.h"
#include "pc/dos/whole_file.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;
using backups::kManifestName;
using backups::Sha256;
using gamedata::GameConfig;
using gamedata::GameDirectory;
using Json = nlohmann::ordered_json;

// The game folder a backup was made from (the host folder of its
// ZORVANE.CFG, absolute); manifests made before it was kept lack it.
constexpr std::string_view kGameFolderKey = "game_folder";
// A manifest is a few kilobytes; anything far longer is no manifest.
constexpr std::uint64_t kLongestManifest = 16 * 1024 * 1024;

std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

fs::path GameDirectoryHost(const pc::Dos& dos) { return dos.Resolve(".").path; }

// The DOS folder text of a place of the backup under config ("" for the
// game directory).
std::string PlaceFolder(const GameConfig& config, std::string_view place) {
  for (const backups::Place& candidate : backups::PlacesOf(config)) {
    if (pc::EqualIgnoringAsciiCase(candidate.name, place)) return candidate.dos_folder;
  }
  return "";
}

// The files a game cannot be without: the fixed files and the Area file of
// every message base in use. Each one missing or unreadable is a line of
// problems.
std::vector<std::string> MissingGameFiles(const pc::Dos& dos, const GameConfig& config) {
  std::vector<std::string> problems;
  const auto problem = [&](const std::string& dos_path, const std::string& what) {
    const pc::HostPath host = dos.Resolve(dos_path);
    std::string line = Shown(dos_path);
    if (!host.path.empty()) line += " (" + host.path.string() + ")";
    line += ": " + what;
    if (host.error != pc::DosError::kNone) line += "; " + host.problem;
    problems.push_back(line);
  };
  std::vector<std::string> needed;
  std::vector<int> bases_in_use;
  for (const GameFile& file : FixedGameFiles(dos, config)) {
    if (file.required) needed.push_back(file.dos_path);
    if (Folded(file.name) == "msgbases.dat") bases_in_use = MessageBasesInUse(dos, file.dos_path);
  }
  for (const int base : bases_in_use) needed.push_back(AreaFile(config, base).dos_path);
  for (const std::string& dos_path : needed) {
    try {
      if (!GameFileReader::Open(dos, dos_path)) problem(dos_path, "missing");
    } catch (const pc::IoError& failure) {
      problem(dos_path, "cannot be read (DOS error " + std::to_string(failure.Code()) +
                            (failure.Detail().empty() ? "" : ": " + failure.Detail()) + ")");
    }
  }
  return problems;
}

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

// A sub-folder of a place made for files a restore brings back; removed
// again unless the restore lands.
class MadeFolders {
 public:
  explicit MadeFolders(pc::Dos& dos) : dos_(dos) {}
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    if (kept_) return;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::error_code ignored;
      fs::remove(*it, ignored);  // only while still empty
    }
  }
  // Makes every missing folder of the DOS path's folders, outermost first.
  void MakeFor(const std::string& dos_path) {
    for (std::size_t slash = dos_path.find('\\'); slash != std::string::npos;
         slash = dos_path.find('\\', slash + 1)) {
      const std::string folder = dos_path.substr(0, slash);
      if (folder.empty() || folder.back() == ':') continue;
      const pc::HostPath host = dos_.Resolve(folder);
      std::error_code error;
      if (host.error == pc::DosError::kNone && fs::is_directory(host.path, error)) continue;
      const pc::DosError made = dos_.MakeDirectory(folder);
      if (made != pc::DosError::kNone) {
        throw pc::IoError(made, Shown(folder), host.path.string(), "the folder cannot be made");
      }
      made_.push_back(dos_.Resolve(folder).path);
    }
  }
  void Keep() { kept_ = true; }

 private:
  pc::Dos& dos_;
  std::vector<fs::path> made_;
  bool kept_ = false;
};

// What a dry run says of one file: its digest as it would land, against the
// file that is there.
std::string CurrentDigest(const pc::Dos& dos, const std::string& dos_path) {
  const auto bytes = ReadWholeFile(dos, dos_path);
  return bytes ? backups::Sha256Hex(*bytes) : std::string();
}

// The table's time, to the second ("2026-03-07 06:14:30"), so the columns
// stay in line; --json keeps the manifest's microseconds.
std::string TableTime(const std::string& created) {
  if (created.empty()) return "-";
  if (created.size() >= 19 && created[10] == 'T') return created.substr(0, 10) + " " + created.substr(11, 8);
  return created;
}

}  // namespace

int Backup(pc::Dos& dos, pc::Clock& clock, const BackupOptions& options, std::ostream& out, std::ostream& err) {
  const GameConfig config = LoadConfigOrReport(dos, err);
  if (options.folder) {
    const fs::path target = GameDirectoryHost(dos) / *options.folder;
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
      err << "zrvdata: " << target.string() << " exists already; a backup goes into a new folder\n";
      return 2;
    }
  }
  // The game is checked whole first: the backup folder is made only for a
  // game whose files are all there and readable.
  const std::vector<std::string> problems = MissingGameFiles(dos, config);
  if (!problems.empty()) {
    err << "zrvdata: backup refused, nothing written: a backup holds every file of the game, and "
        << (problems.size() == 1 ? "this one" : "these") << " cannot be taken:\n";
    for (const std::string& line : problems) err << line << "\n";
    return 1;
  }
  backups::MadeBackup made;
  try {
    made = backups::MakeBackup(dos, clock, config, {options.folder.value_or(""), ""});
  } catch (const backups::FolderExists& exists) {
    err << "zrvdata: " << exists.what() << "\n";
    return 2;
  }
  out << "Backed up " << made.files << " files to " << made.folder.string() << "\n";
  if (options.keep) {
    for (const fs::path& removed :
         backups::Prune(made.folder.parent_path(), *options.keep, backups::Kind::kOwn, {made.folder})) {
      out << "Removed the old backup " << removed.string() << "\n";
    }
  }
  return 0;
}

int ListBackupFolders(pc::Dos& dos, const std::optional<std::string>& folder, bool json, std::ostream& out) {
  const fs::path parent = GameDirectoryHost(dos) / folder.value_or(std::string(backups::kBackupsFolder));
  const std::vector<backups::BackupSummary> list = backups::ListBackups(parent);
  bool all_verify = true;
  if (json) {
    Json items = Json::array();
    for (const backups::BackupSummary& backup : list) {
      all_verify = all_verify && backup.verifies;
      Json item{{"folder", backup.folder.string()}};
      item["created"] = backup.created.empty() ? Json(nullptr) : Json(backup.created);
      item["reason"] = backup.reason.empty() ? Json(nullptr) : Json(backup.reason);
      item["files"] = backup.files;
      item["bytes"] = backup.bytes;
      item["verifies"] = backup.verifies;
      item["problem"] = backup.problem.empty() ? Json(nullptr) : Json(backup.problem);
      items.push_back(std::move(item));
    }
    out << Json{{"backups", items}, {"count", list.size()}}.dump(2, ' ', false, Json::error_handler_t::replace)
        << "\n";
    return all_verify ? 0 : kBackupProblemStatus;
  }
  out << "CREATED (UTC)        FILES       BYTES  VERIFIES  FOLDER\n";
  for (const backups::BackupSummary& backup : list) {
    all_verify = all_verify && backup.verifies;
    char line[80];
    std::snprintf(line, sizeof line, "%-19s  %5zu  %10llu  %-8s  ", TableTime(backup.created).c_str(), backup.files,
                  static_cast<unsigned long long>(backup.bytes), backup.verifies ? "yes" : "NO");
    out << line << backup.folder.filename().string();
    if (!backup.reason.empty()) out << " (safety backup " << backup.reason << ")";
    if (!backup.verifies) out << ": " << backup.problem;
    out << "\n";
  }
  out << list.size() << (list.size() == 1 ? " backup in " : " backups in ") << parent.string() << "\n";
  return all_verify ? 0 : kBackupProblemStatus;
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
  const ssize_t manifest_read = pc::ReadFullFromHost(manifest_file.fd->Get(), manifest_bytes);
  if (manifest_read < 0) {
    return refuse(std::string(kManifestName) + " cannot be read: " + std::strerror(errno));
  }
  manifest_bytes.resize(static_cast<std::size_t>(manifest_read));
  const Json manifest = Json::parse(manifest_bytes.begin(), manifest_bytes.end(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() ||
      manifest.value("format", "") != backups::kManifestFormat || !manifest.contains("files") ||
      !manifest["files"].is_array() || (manifest.contains(kGameFolderKey) && !manifest[kGameFolderKey].is_string())) {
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

  // Every file of the backup opened, and its length checked, before any is
  // read; their bytes are checked against the manifest as they are copied.
  // Names are matched without regard to letter case, as DOS matches them.
  struct Entry {
    std::string place;  // "" for the game directory, "Data", "Text", ...
    std::string name;   // as the backup spells it: "Data/USERS.DAT"
    std::string dos_path;
    OwnedFd fd;
    std::uint64_t size;
    std::string sha256;
  };
  std::vector<Entry> entries;
  std::set<std::string> seen;
  std::set<std::string> places_used;
  for (const Json& entry : manifest["files"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("size") || !entry["size"].is_number_unsigned() ||
        !entry.contains("sha256") || !entry["sha256"].is_string()) {
      return refuse("a manifest entry is malformed");
    }
    const std::string name = entry["name"];
    std::string_view place;
    std::string_view rest;
    if (!backups::SplitName(name, place, rest)) {
      return refuse("the manifest names " + name + ", which is no file of a game");
    }
    // The DOS name under this game's folder of the place: the spelling
    // backed up, in code page 437.
    std::string rest_dos(rest);
    std::replace(rest_dos.begin(), rest_dos.end(), '/', '\\');
    const std::optional<std::string> rest_cp437 = pc::Utf8ToCp437(rest_dos);
    if (!rest_cp437) return refuse("the manifest names " + name + ", which has no DOS name");
    if (!seen.insert(Folded(name)).second) return refuse("the manifest names " + name + " twice");
    BackupFile file = source.Open(name, entry["size"].get<std::uint64_t>());
    if (!file.fd) return refuse(file.refusal);
    const std::string place_name = [&] {
      for (const backups::Place& known : backups::PlacesOf(config)) {
        if (pc::EqualIgnoringAsciiCase(known.name, place)) return std::string(known.name);
      }
      return std::string();
    }();
    places_used.insert(place_name);
    entries.push_back({place_name, name, PlaceFolder(config, place_name) + *rest_cp437, std::move(*file.fd),
                       file.size, entry["sha256"].get<std::string>()});
  }
  const std::string config_name(gamedata::kGameConfigFileName);
  const auto config_entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.place.empty() && Folded(e.name) == Folded(config_name);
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
  for (const std::string& place : places_used) {
    if (place.empty()) continue;
    const std::string dos_folder = PlaceFolder(config, place);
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
    bool backed_up = false;
    for (const Entry& entry : entries) {
      backed_up = backed_up || pc::EqualIgnoringAsciiCase(entry.dos_path, area.dos_path);
    }
    if (backed_up || !GameFileExists(dos, area.dos_path)) continue;
    const fs::path host = *HostPathOf(dos, area.dos_path);
    if (!options.dry_run) {
      if (const auto refusal = pc::RefusalToWrite(host)) {
        throw pc::IoError(refusal->error, Shown(area.dos_path), host.string(), refusal->reason);
      }
    }
    areas_to_delete.push_back(area);
  }

  // Every file copied to its temporary (or, in a dry run, only read), its
  // digest taken on the way; one that does not match refuses the restore,
  // and the temporaries go.
  std::vector<PreparedFile> prepared;
  MadeFolders made_folders(dos);
  std::vector<std::string> dry_lines;
  std::size_t unchanged = 0;
  std::unique_ptr<std::uint8_t[]> piece_memory;
  const std::span<std::uint8_t> piece = PieceFor(piece_memory, entries, [](const Entry& e) { return e.size; });
  for (Entry& entry : entries) {
    std::unique_ptr<pc::WholeFileWriter> writer;
    if (!options.dry_run) {
      made_folders.MakeFor(entry.dos_path);
      writer = std::make_unique<pc::WholeFileWriter>(dos, entry.dos_path);
    }
    const bool is_config = &entry == &*config_entry;
    Sha256 digest;
    Sha256 landing_digest;  // of the bytes as they land
    std::uint64_t done = 0;
    while (done < entry.size) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), entry.size - done));
      const ssize_t got = pc::ReadFullFromHost(entry.fd.Get(), std::span(piece.data(), want));
      if (got < 0) return refuse(entry.name + " cannot be read: " + std::strerror(errno));
      if (static_cast<std::size_t>(got) < want) return refuse(entry.name + " grew shorter while it was read");
      const std::span<std::uint8_t> bytes(piece.data(), want);
      digest.Update(bytes);
      // The restored ZORVANE.CFG keeps this game's folders.
      if (is_config) KeepFolderFields(config, done, bytes);
      landing_digest.Update(bytes);
      if (writer) writer->Write(bytes);
      done += want;
    }
    if (digest.Hex() != entry.sha256) return refuse(entry.name + " does not match its SHA-256 digest");
    if (options.dry_run) {
      const pc::HostPath host = dos.Resolve(entry.dos_path);
      const std::string current = CurrentDigest(dos, entry.dos_path);
      if (current == landing_digest.Hex()) {
        ++unchanged;
      } else {
        dry_lines.push_back(std::string(current.empty() ? "Would create " : "Would replace ") + entry.name +
                            " (" + host.path.string() + ")");
      }
      continue;
    }
    writer->Prepare();
    prepared.push_back({std::move(writer), entry.name, static_cast<std::size_t>(entry.size)});
  }
  if (foreign) out << "The backup comes from the game in " << *origin << "; restored into this game.\n";
  if (!differing.empty()) {
    out << config_name << " keeps this game's folders; the backup's named others (" << JoinedNames(differing)
        << ").\n";
  }
  if (options.dry_run) {
    for (const GameFile& area : areas_to_delete) {
      dry_lines.push_back("Would erase " + area.name + " (" + HostPathOf(dos, area.dos_path)->string() +
                          ", not in the backup)");
    }
    for (const std::string& line : dry_lines) out << line << "\n";
    out << unchanged << (unchanged == 1 ? " file is" : " files are") << " as the backup has it already.\n"
        << "Dry run: nothing was changed (" << source.Path().string() << " checked whole).\n";
    return 0;
  }
  if (options.safety_backup_clock != nullptr) {
    // A restore the game would refuse makes no safety backup either.
    std::vector<fs::path> replaced;
    for (const PreparedFile& file : prepared) replaced.push_back(file.writer->TargetHostPath());
    for (const GameFile& area : areas_to_delete) {
      if (auto host = HostPathOf(dos, area.dos_path)) replaced.push_back(*host);
    }
    pc::RefuseWhileOpenElsewhere(replaced);
    err << backups::MakeSafetyBackup(dos, *options.safety_backup_clock, config, "zrvdata", "before restore",
                                     source.Path())
        << "\n";
  }
  LandRestore(dos, prepared, areas_to_delete, out);
  made_folders.Keep();
  out << "Restored " << entries.size() << " files from " << source.Path().string() << "\n";
  return 0;
}

}  // namespace zrvdata

/*
 * Copies a game's files into a new folder with a manifest of sizes and SHA-256 digests, checks
 * such folders against their manifests, and removes old ones. MakeBackup claims the folder, lists
 * the sources, hashes each file while copying it, and writes the manifest last, so its presence
 * means that the copies were finished. Until the final flush succeeds, a guard deletes the folder
 * when an exception passes. Inspect reads the files back, ListBackups orders its results by age,
 * and Prune counts only those that verify. MakeSafetyBackup joins making and pruning, and turns a
 * failure into a refusal.
 */
#include "backups/backup_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "gamedata/game_files.h"
#include "pc/base/io_error.h"
#include "pc/dos/game_lock.h"
#include "pc/dos/host_write.h"
#include "pc/dos/landing.h"
#include "pc/dos/whole_file.h"

namespace backups {
namespace {

namespace fs = std::filesystem;
using gamedata::GameConfig;
using Json = nlohmann::ordered_json;

// The game folder a backup was made from (the host folder of its
// ZORVANE.CFG, absolute).
constexpr std::string_view kGameFolderKey = "game_folder";
// A manifest is a few kilobytes; anything far longer is no manifest.
constexpr std::uint64_t kLongestManifest = 16 * 1024 * 1024;
constexpr std::size_t kPieceBytes = 1 << 20;

// The two files of the game directory a backup holds.
constexpr std::string_view kGameDirectoryFiles[] = {gamedata::kGameConfigFileName, "ZRVTERM.CFG"};

struct PlaceField {
  std::string_view name;
  decltype(GameConfig::kDataPath) field;
};
// In this order: a folder two fields share is kept under the first name.
constexpr PlaceField kPlaceFields[] = {{"Data", GameConfig::kDataPath},   {"Messages", GameConfig::kMessagePath},
                                       {"Log", GameConfig::kLogPath},     {"Text", GameConfig::kTextPath},
                                       {"Menus", GameConfig::kMenuPath}, {"Maps", GameConfig::kMapPath}};

bool EqualFolded(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return fold(x) == fold(y);
  });
}

// Names of the kit's own that are never part of a game.
bool KitOwnName(std::string_view name) {
  // Used on both sides: GameSources leaves such files out, and SplitName rejects a manifest entry
  // with such a name in its path.
  return name == pc::GameLock::kFileName || name == pc::kJournalName || name == pc::kDriveMapFileName ||
         pc::IsWholeFileTemporary(name);
}

// A host_errno of 0 leaves the detail text empty; MakeSafetyBackup then reports the DOS error
// number instead.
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
  // Throws when the name is taken or the file cannot be made; O_EXCL makes the check and the
  // creation one step. The destructor does not run then, and there is no descriptor to close.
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
    // The close runs even after a failed flush, and fd_ becomes -1 first, which keeps the
    // destructor from closing the same number again. The flush's error wins when both fail.
    const int closed = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) {
      HostFailure(path_, pc::DosError::kDiskWriteError, error != 0 ? error : closed);
    }
  }

 private:
  const pc::Dos& dos_;
  // Stays declared before fd_, whose initializer opens path_: members are initialized in the order
  // of declaration.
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

// Removes a backup folder that did not come out whole.
class FolderGuard {
 public:
  // made_parent: the folder that holds it was made for it, and goes too.
  FolderGuard(fs::path folder, bool made_parent) : folder_(std::move(folder)), made_parent_(made_parent) {}
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  ~FolderGuard() {
    // Uses the error_code forms because a throw from here during another exception would end the
    // program. The parent goes by remove, not remove_all, so it stays when another run has put a
    // backup into it.
    if (!kept_) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
      if (made_parent_) fs::remove(folder_.parent_path(), ignored);
    }
  }
  void Keep() { kept_ = true; }

 private:
  fs::path folder_;
  bool made_parent_;
  bool kept_ = false;
};

// A host file open for reading, closed when it goes.
class ReadFd {
 public:
  explicit ReadFd(int fd) : fd_(fd) {}
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// A regular file opened for reading without blocking on a FIFO; -1 with
// errno, ENOENT when not there. A game's file may be a link to one (the
// kit's writers keep such links); a file inside a backup may not.
enum class Links : std::uint8_t { kFollow, kRefuse };
int OpenRegular(const fs::path& path, Links links) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                          (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno. Callers tell ENOENT (missing) from other values
    // (present but unusable), such as ELOOP for a refused link.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

// Compares whole components and not text, so "/g/data2" is not inside "/g/data"; a path lies
// inside itself. Both arguments should come from Canonical, or a link could hide a match. A
// trailing slash on folder yields an empty last component, which is skipped because it would match
// nothing.
bool LiesInside(const fs::path& path, const fs::path& folder) {
  auto inside = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part) {
    if (part->empty()) continue;
    if (inside == path.end() || *inside != *part) return false;
    ++inside;
  }
  return true;
}

// A file to copy: where it is, and its name in the backup.
struct Source {
  fs::path host;
  std::string name;  // "Text/Sub/LOGO.ANS"
};

// Every file a backup of the game takes, in a stable order.
std::vector<Source> GameSources(const pc::Dos& dos, const GameConfig& config, const fs::path& game,
                                const fs::path& target) {
  std::vector<Source> sources;
  std::error_code error;
  for (const std::string_view name : kGameDirectoryFiles) {
    const pc::HostPath host = dos.Resolve(name);
    // Asks about the entry itself and not its target, so a broken link is listed and then fails
    // the backup when it is opened, where fs::exists on the path would leave it out without a
    // word.
    if (host.error == pc::DosError::kNone && fs::exists(fs::symlink_status(host.path, error))) {
      sources.push_back({host.path, host.path.filename().string()});
    }
  }
  const fs::path backups = Canonical(target.parent_path());
  std::set<fs::path> taken;  // each host folder once
  for (const Place& place : PlacesOf(config)) {
    if (place.name.empty()) continue;
    const pc::HostPath host = dos.Resolve(place.dos_folder);
    if (host.error != pc::DosError::kNone || !fs::is_directory(host.path, error)) continue;
    const fs::path folder = Canonical(host.path);
    if (!taken.insert(folder).second) continue;
    // A place that holds the game directory gives its own files only: the
    // game and its backups are never taken twice over.
    const bool whole_tree = !LiesInside(game, folder);
    std::vector<Source> found;
    // LiesInside also holds for equal paths: with Data set to the game directory itself,
    // whole_tree is false and game_directory true, so only the files directly in it are taken.
    const bool game_directory = folder == game;
    const auto take = [&](const fs::directory_entry& entry) {
      const std::string leaf = entry.path().filename().string();
      // A regular file, or a link to one.
      if (KitOwnName(leaf) || !entry.is_regular_file(error)) return;
      // The .CFG files of a place that is the game directory are taken once,
      // as the game directory's.
      if (game_directory && std::any_of(std::begin(kGameDirectoryFiles), std::end(kGameDirectoryFiles),
                                        [&](std::string_view file) { return EqualFolded(file, leaf); })) {
        return;
      }
      found.push_back({entry.path(), std::string(place.name) + "/" +
                                         entry.path().lexically_relative(host.path).generic_string()});
    };
    if (whole_tree) {
      for (auto it = fs::recursive_directory_iterator(host.path); it != fs::recursive_directory_iterator();
           ++it) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
          const fs::path sub = Canonical(it->path());
          // LiesInside covers a folder that holds the backups as well as the backups' folder
          // itself. The canonical form is needed because backups and game are canonical too.
          if (sub == backups || LiesInside(backups, sub) || sub == game) it.disable_recursion_pending();
          continue;
        }
        take(*it);
      }
    } else {
      for (const fs::directory_entry& entry : fs::directory_iterator(host.path)) take(entry);
    }
    std::sort(found.begin(), found.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
    sources.insert(sources.end(), found.begin(), found.end());
  }
  return sources;
}

std::string DefaultFolderName(pc::Clock& clock) {
  const pc::DateTime now = clock.Now();
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

// To the microsecond, so that backups made in the same second still sort in
// the order they were made.
std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[40];
  // The fraction goes in at the returned length. It is padded to six digits, so 42 microseconds
  // give ".000042Z", and ListBackups can compare these texts as plain strings and get time order.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%06lldZ", static_cast<long long>(micros));
  return text;
}

// Makes a new folder for a backup: the given one, which must not exist, or
// the default name with the first free suffix. mkdir is the claim, so two
// runs in the same second each get a folder of their own.
// made_parent: whether the default backups' folder was made for it.
fs::path ClaimFolder(const fs::path& game, pc::Clock& clock, const std::string& folder, bool& made_parent) {
  made_parent = false;
  std::error_code error;
  if (!folder.empty()) {
    const fs::path target = game / folder;
    if (fs::exists(fs::symlink_status(target, error))) {
      throw FolderExists(target.string() + " exists already; a backup goes into a new folder");
    }
    // An error here is not looked at, since mkdir then fails and reports it. made_parent stays
    // false, so the guard leaves parents made for a named folder in place.
    fs::create_directories(target.parent_path(), error);
    if (::mkdir(target.c_str(), 0777) != 0) {
      if (errno == EEXIST) throw FolderExists(target.string() + " exists already; a backup goes into a new folder");
      HostFailure(target, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
    }
    return target;
  }
  const fs::path parent = game / kBackupsFolder;
  made_parent = fs::create_directories(parent, error);
  // create_directories returns false without an error when the folder is there already, so both
  // have to be tested.
  if (!made_parent && error) {
    HostFailure(parent, pc::DosErrorFromErrno(error.value(), pc::DosError::kAccessDenied), error.value());
  }
  const std::string base = DefaultFolderName(clock);
  // Tries base, base-2, base-3 and so on. Only EEXIST moves on to the next name; another error
  // would likely come back for each of them and keep the loop running.
  for (int suffix = 1;; ++suffix) {
    const fs::path target = parent / (suffix == 1 ? base : base + "-" + std::to_string(suffix));
    if (::mkdir(target.c_str(), 0777) == 0) return target;
    if (errno != EEXIST) HostFailure(target, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
  }
}

// "20260307-061430-12" → ("20260307-061430", 12); no suffix is 1.
std::pair<std::string, long> NameAndSuffix(const std::string& name) {
  const std::size_t dash = name.rfind('-');
  // The tail must be one to three digits: in "20260307-061430" dash is 8 and the size 15, and 8 +
  // 4 falls short of 15, so the time is not taken for a suffix. That limit also keeps std::stol in
  // range.
  if (dash != std::string::npos && dash + 1 < name.size() && dash + 4 >= name.size() &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    const std::string base = name.substr(0, dash);
    // "20260307-061430" itself ends in six digits: only a short tail is a suffix.
    if (base.find('-') != std::string::npos) return {base, std::stol(name.substr(dash + 1))};
  }
  return {name, 1};
}

Json ReadManifest(const fs::path& folder, std::string& problem) {
  const ReadFd fd(OpenRegular(folder / kManifestName, Links::kRefuse));
  if (fd.Get() < 0) {
    problem = errno == ENOENT ? "no " + std::string(kManifestName) : std::string(kManifestName) + " cannot be read";
    return Json();
  }
  struct stat st {};
  ::fstat(fd.Get(), &st);
  if (static_cast<std::uint64_t>(st.st_size) > kLongestManifest) {
    problem = std::string(kManifestName) + " is far longer than a manifest";
    return Json();
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  const ssize_t got = pc::ReadFullFromHost(fd.Get(), bytes);
  if (got < 0) {
    problem = std::string(kManifestName) + " cannot be read";
    return Json();
  }
  bytes.resize(static_cast<std::size_t>(got));
  Json manifest = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // The order matters: value throws on anything but an object. With the last argument of parse
  // false, bad JSON comes back as discarded instead of throwing.
  if (manifest.is_discarded() || !manifest.is_object() || manifest.value("format", "") != kManifestFormat ||
      !manifest.contains("files") || !manifest["files"].is_array()) {
    problem = std::string(kManifestName) + " is not a backup manifest";
    return Json();
  }
  return manifest;
}

// A field that is missing or not a string reads as empty, so a backup without a reason counts as
// an ordinary one in Prune.
std::string TextField(const Json& manifest, std::string_view key) {
  const auto found = manifest.find(key);
  return found != manifest.end() && found->is_string() ? found->get<std::string>() : std::string();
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
    // High half first: A7h becomes "a7". Inspect compares these texts exactly, so the lower-case
    // digits are part of the manifest format.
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

std::vector<Place> PlacesOf(const GameConfig& config) {
  std::vector<Place> places{{"", ""}};
  for (const PlaceField& field : kPlaceFields) places.push_back({field.name, config.Get(field.field)});
  return places;
}

// Splits at the first slash: "Text/Sub/LOGO.ANS" gives "Text" and "Sub/LOGO.ANS". A name without a
// slash must be one of the two game directory files. place and rest point into name, so they live
// no longer than its text, and they are set even when the answer is false.
bool SplitName(std::string_view name, std::string_view& place, std::string_view& rest) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) {
    place = "";
    rest = name;
    return std::any_of(std::begin(kGameDirectoryFiles), std::end(kGameDirectoryFiles),
                       [&](std::string_view file) { return EqualFolded(file, name); });
  }
  place = name.substr(0, slash);
  rest = name.substr(slash + 1);
  const bool known = std::any_of(std::begin(kPlaceFields), std::end(kPlaceFields),
                                 [&](const PlaceField& field) { return EqualFolded(field.name, place); });
  if (!known || rest.empty()) return false;
  for (std::string_view left = rest; !left.empty();) {
    const std::size_t end = left.find('/');
    const std::string_view part = left.substr(0, end);
    // A ".." or an empty part would let a name lead out of its place or spell one file in two
    // ways, so "Text/../X" and "Text//X" are refused.
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos || KitOwnName(part)) {
      return false;
    }
    left = end == std::string_view::npos ? std::string_view() : left.substr(end + 1);
    // Without this, "Text/Sub/" would leave nothing to check, end the loop and pass as a file
    // name.
    if (end != std::string_view::npos && left.empty()) return false;  // a trailing slash
  }
  return true;
}

MadeBackup MakeBackup(pc::Dos& dos, pc::Clock& clock, const GameConfig& config, const NewBackup& request) {
  const fs::path game_directory = dos.Resolve(".").path;
  const fs::path game = Canonical(game_directory);
  bool made_parent = false;
  const fs::path target = ClaimFolder(game_directory, clock, request.folder, made_parent);
  // From here on a throw removes the claimed folder. The guard stands after ClaimFolder so that a
  // folder which was there before is not touched.
  FolderGuard guard(target, made_parent);
  MadeBackup made{target, 0, 0};
  Json list = Json::array();
  std::set<fs::path> folders{target};
  auto piece_memory = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
  const std::span<std::uint8_t> piece(piece_memory.get(), kPieceBytes);
  for (const Source& source : GameSources(dos, config, game, target)) {
    const ReadFd in(OpenRegular(source.host, Links::kFollow));
    if (in.Get() < 0) HostFailure(source.host, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
    const fs::path copy_path = target / fs::path(source.name);
    // Climbs from the file's folder up to target: "Text/Sub/LOGO.ANS" adds Text/Sub and Text, a
    // file at the top adds none. The loop ends because source.name is relative and so copy_path
    // lies under target.
    for (fs::path folder = copy_path.parent_path(); folder != target; folder = folder.parent_path()) {
      folders.insert(folder);
    }
    std::error_code error;
    if (!fs::create_directories(copy_path.parent_path(), error) && error) {
      HostFailure(copy_path.parent_path(), pc::DosErrorFromErrno(error.value(), pc::DosError::kAccessDenied),
                  error.value());
    }
    NewHostFile copy(dos, copy_path);
    Sha256 digest;
    std::uint64_t size = 0;
    for (;;) {
      const ssize_t got = pc::ReadFullFromHost(in.Get(), piece);
      if (got < 0) HostFailure(source.host, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
      const std::span<const std::uint8_t> bytes(piece.data(), static_cast<std::size_t>(got));
      digest.Update(bytes);
      // An empty file, or one whose size is a multiple of the piece, ends on a read of 0 bytes,
      // which needs no write. A file of 2.5 MiB takes three reads, and the short third one ends
      // the loop.
      if (got > 0) copy.Write(bytes);
      size += bytes.size();
      if (static_cast<std::size_t>(got) < piece.size()) break;
    }
    copy.Finish();
    list.push_back(Json{{"name", source.name}, {"size", size}, {"sha256", digest.Hex()}});
    ++made.files;
    made.bytes += size;
  }
  Json manifest_json{{"format", kManifestFormat},
                     {"created", UtcNow()},
                     {"kit_version", ZORVANE_VERSION},
                     {kGameFolderKey, game.string()}};
  // Left out when empty: a reason in the manifest is what marks a safety backup for Prune.
  if (!request.reason.empty()) manifest_json["reason"] = request.reason;
  manifest_json["files"] = list;
  const std::string manifest = manifest_json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  // The manifest is what makes the folder a backup: it appears whole or not
  // at all.
  const fs::path temporary = target / ("." + std::string(kManifestName) + ".tmp");
  NewHostFile manifest_file(dos, temporary);
  manifest_file.Write(std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
  manifest_file.Finish();
  // The temporary lies in the same folder, so the rename is one step on one file system. Its bytes
  // were flushed before, so the final name does not appear ahead of its content.
  if (::rename(temporary.c_str(), (target / kManifestName).c_str()) != 0) {
    HostFailure(target / kManifestName, pc::DosError::kDiskWriteError, errno);
  }
  // These flushes come after the rename, so they cover the manifest's final name too. The parent
  // follows because the entry of target itself is in it.
  for (const fs::path& written : folders) SyncFolder(dos, written);
  SyncFolder(dos, target.parent_path());
  guard.Keep();
  return made;
}

BackupSummary Inspect(const fs::path& folder) {
  BackupSummary summary;
  summary.folder = folder;
  const Json manifest = ReadManifest(folder, summary.problem);
  if (manifest.is_null()) return summary;
  summary.has_manifest = true;
  summary.created = TextField(manifest, "created");
  summary.reason = TextField(manifest, "reason");
  auto piece_memory = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
  const std::span<std::uint8_t> piece(piece_memory.get(), kPieceBytes);
  std::string problem;
  for (const Json& entry : manifest["files"]) {
    // Each key is tested before it is read, because operator[] on a const object has undefined
    // behaviour for a missing key. A malformed entry ends the inspection, with files and bytes
    // counting only the entries before it.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("size") ||
        !entry["size"].is_number_unsigned() || !entry.contains("sha256") || !entry["sha256"].is_string()) {
      summary.problem = "a manifest entry is malformed";
      return summary;
    }
    const std::string name = entry["name"];
    const auto size = entry["size"].get<std::uint64_t>();
    ++summary.files;
    summary.bytes += size;
    // After the first problem the loop goes on just to complete files and bytes; later entries are
    // not opened and cannot replace the message.
    if (!problem.empty()) continue;
    std::string_view place;
    std::string_view rest;
    if (!SplitName(name, place, rest)) {
      problem = "the manifest names " + name + ", which is no file of a game";
      continue;
    }
    const ReadFd fd(OpenRegular(folder / fs::path(name), Links::kRefuse));
    if (fd.Get() < 0) {
      problem = name + (errno == ENOENT ? " is missing" : " is no regular file that can be read");
      continue;
    }
    Sha256 digest;
    std::uint64_t done = 0;
    for (ssize_t got = 0; (got = pc::ReadFullFromHost(fd.Get(), piece)) > 0;) {
      digest.Update(std::span(piece.data(), static_cast<std::size_t>(got)));
      done += static_cast<std::uint64_t>(got);
      if (static_cast<std::size_t>(got) < piece.size()) break;
    }
    if (done != size) {
      problem = name + " has " + std::to_string(done) + " bytes, the manifest says " + std::to_string(size);
    } else if (digest.Hex() != entry["sha256"].get<std::string>()) {
      problem = name + " does not match its SHA-256 digest";
    }
  }
  summary.problem = problem;
  summary.verifies = problem.empty();
  return summary;
}

std::vector<BackupSummary> ListBackups(const fs::path& parent) {
  std::vector<BackupSummary> list;
  std::error_code error;
  // A missing parent gives an empty list, not an exception. Folders without a usable manifest are
  // listed too, with their problem; their empty created text sorts them first.
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) list.push_back(Inspect(it->path()));
  }
  std::sort(list.begin(), list.end(), [](const BackupSummary& a, const BackupSummary& b) {
    if (a.created != b.created) return a.created < b.created;
    // The suffix is compared as a number, so "-10" comes after "-9" when created is equal.
    return NameAndSuffix(a.folder.filename().string()) < NameAndSuffix(b.folder.filename().string());
  });
  return list;
}

std::vector<fs::path> Prune(const fs::path& parent, std::size_t keep, Kind kind, const std::vector<fs::path>& spare) {
  std::vector<fs::path> counted;
  for (const BackupSummary& backup : ListBackups(parent)) {
    // Backups that do not verify are neither counted nor removed. The comparison skips the other
    // kind: a safety backup has a reason, an ordinary one has none.
    if (!backup.verifies || (kind == Kind::kSafety) != !backup.reason.empty()) continue;
    counted.push_back(backup.folder);
  }
  std::vector<fs::path> removed;
  std::error_code error;
  std::set<fs::path> kept;
  for (const fs::path& folder : spare) kept.insert(Canonical(folder));
  // The list is oldest first, so the front goes: with 7 counted and keep 5, i is 0 and 1. Adding
  // keep to i avoids subtracting from an unsigned size, which would wrap when fewer than keep
  // exist.
  for (std::size_t i = 0; i + keep < counted.size(); ++i) {
    // A spared backup still fills a place in the count, so one in the old part leaves more than
    // keep behind.
    if (kept.contains(Canonical(counted[i]))) continue;
    if (fs::remove_all(counted[i], error) != static_cast<std::uintmax_t>(-1) && !error) {
      removed.push_back(counted[i]);
    }
  }
  return removed;
}

bool SafetyBackupsWanted(const char* setting) { return setting == nullptr || std::string_view(setting) != "0"; }

std::string MakeSafetyBackup(pc::Dos& dos, pc::Clock& clock, const GameConfig& config, std::string_view program,
                             std::string_view reason, const fs::path& also_spare) {
  const std::string prefix = program.empty() ? std::string() : std::string(program) + ": ";
  const auto refuse = [&](const std::string& why) {
    return pc::Refusal({prefix + "nothing changed: the safety backup " + std::string(reason) +
                        " could not be made (" + why + "); " + kSafetySetting + "=0 goes on without one"});
  };
  MadeBackup made;
  try {
    made = MakeBackup(dos, clock, config, {"", std::string(reason)});
  } catch (const pc::IoError& error) {
    throw refuse(error.HostPath() + ": " +
                 (error.Detail().empty() ? "DOS error " + std::to_string(error.Code()) : error.Detail()));
  } catch (const fs::filesystem_error& error) {
    throw refuse(error.what());
  }
  // Runs only after the new backup is complete, so a failed one costs no older backup. The kind
  // given here keeps ordinary backups out of the count and the removal.
  Prune(made.folder.parent_path(), kSafetyBackupsKept, Kind::kSafety, {made.folder, also_spare});
  return prefix + "safety backup " + std::string(reason) + " made in " + made.folder.string();
}

}  // namespace backups

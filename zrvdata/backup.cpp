#include "zrvdata/backup.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/io_error.h"
#include "pc/dos/whole_file.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;
using gamedata::GameConfig;
using gamedata::GameDirectory;
using Json = nlohmann::ordered_json;

constexpr std::string_view kManifestFormat = "zrvdata backup 1";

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

void WriteHostFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) HostFailure(path, pc::DosErrorFromErrno(errno, pc::DosError::kAccessDenied), errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                       std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const int saved = errno;
  if (std::fclose(file) != 0 || !written) HostFailure(path, pc::DosError::kDiskWriteError, saved);
}

std::optional<std::vector<std::uint8_t>> ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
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

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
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
  // Read everything first: a game file that cannot be read stops the backup
  // before the folder is made.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& [place, name] : KnownFiles()) {
    const std::string dos_path = DosFolder(config, place) + name;
    auto bytes = ReadWholeFile(dos, dos_path);
    if (!bytes) continue;
    // Kept under the name the host has it, so a restore gives the same name.
    const std::string host_name = HostPathOf(dos, dos_path)->filename().string();
    files.emplace_back(BackupName(place, host_name), std::move(*bytes));
  }
  if (!fs::create_directories(target, error) && error) {
    HostFailure(target, pc::DosErrorFromErrno(error.value(), pc::DosError::kAccessDenied), error.value());
  }
  FolderGuard guard(target);
  Json list = Json::array();
  for (const PlaceInfo& info : kPlaces) {
    if (!info.folder.empty()) fs::create_directory(target / info.folder, error);
  }
  for (const auto& [name, bytes] : files) {
    WriteHostFile(target / name, bytes);
    list.push_back(Json{{"name", name}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
  }
  const std::string manifest = Json{{"format", kManifestFormat}, {"files", list}}.dump(2) + "\n";
  WriteHostFile(target / kManifestName,
                std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
  guard.Keep();
  out << "Backed up " << files.size() << " files to " << target.string() << "\n";
  return 0;
}

int Restore(pc::Dos& dos, const std::string& folder, std::ostream& out, std::ostream& err) {
  const fs::path source = GameDirectoryHost(dos) / folder;
  const auto refuse = [&](const std::string& why) {
    err << "zrvdata: restore refused, nothing changed: " << why << "\n";
    return 1;
  };
  const auto manifest_bytes = ReadHostFile(source / kManifestName);
  if (!manifest_bytes) return refuse("no " + std::string(kManifestName) + " in " + source.string());
  const Json manifest = Json::parse(manifest_bytes->begin(), manifest_bytes->end(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() || manifest.value("format", "") != kManifestFormat ||
      !manifest.contains("files") || !manifest["files"].is_array()) {
    return refuse(std::string(kManifestName) + " is not a zrvdata backup manifest");
  }
  // Names are matched without regard to letter case, as DOS matches them.
  std::map<std::string, std::pair<Place, std::string>> known;
  for (const auto& [place, name] : KnownFiles()) known[Folded(BackupName(place, name))] = {place, name};

  // Every file checked, and held in memory, before anything is written.
  struct Held {
    Place place;
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Held> held;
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
    auto bytes = ReadHostFile(source / name);
    if (!bytes) return refuse(name + " is missing from the backup");
    if (bytes->size() != entry["size"].get<std::uint64_t>()) {
      return refuse(name + " has " + std::to_string(bytes->size()) + " bytes, the manifest says " +
                    std::to_string(entry["size"].get<std::uint64_t>()));
    }
    if (Sha256Hex(*bytes) != entry["sha256"].get<std::string>()) {
      return refuse(name + " does not match its SHA-256 digest");
    }
    // Put back under the spelling it was backed up with.
    held.push_back({found->second.first, name.substr(name.find('/') + 1), std::move(*bytes)});
  }
  const std::string config_name(gamedata::kGameConfigFileName);
  const auto config_file = std::find_if(held.begin(), held.end(),
                                        [&](const Held& h) { return h.place == Place::kGame && Folded(h.name) == Folded(config_name); });
  if (config_file == held.end() || config_file->bytes.size() < 2 * GameConfig::kSize) {
    return refuse("the backup has no whole " + config_name);
  }
  // The folders the restored ZORVANE.CFG names are where the files go back.
  GameConfig config;
  std::copy_n(config_file->bytes.begin() + GameConfig::kSize, GameConfig::kSize, config.bytes.begin());
  for (const Place place : {Place::kData, Place::kMessages, Place::kLog}) {
    const std::string dos_folder = DosFolder(config, place);
    const auto host = HostPathOf(dos, dos_folder);
    std::error_code error;
    if (!host || !fs::is_directory(*host, error)) {
      return refuse("the folder " + Shown(dos_folder) + " of the backup's " + config_name +
                    " does not exist");
    }
  }

  // Every file prepared under its temporary, then all renamed into place.
  std::vector<std::unique_ptr<pc::WholeFileWriter>> writers;
  for (const Held& file : held) {
    auto writer = std::make_unique<pc::WholeFileWriter>(dos, DosFolder(config, file.place) + file.name);
    writer->Write(file.bytes);
    writer->Prepare();
    writers.push_back(std::move(writer));
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    writers[i]->Commit();
    out << "Restored " << BackupName(held[i].place, held[i].name) << " (" << held[i].bytes.size()
        << " bytes)\n";
  }
  for (int base = 1; base <= kMessageBaseCount; ++base) {
    const std::string name = AreaFileName(base);
    if (seen.contains(Folded(BackupName(Place::kMessages, name)))) continue;
    const std::string dos_path = DosFolder(config, Place::kMessages) + name;
    if (!GameFileExists(dos, dos_path)) continue;
    dos.Erase(dos_path);
    out << "Deleted " << name << " (not in the backup)\n";
  }
  out << "Restored " << held.size() << " files from " << source.string() << "\n";
  return 0;
}

}  // namespace zrvdata

/*
 * Builds servable files in memory from embedded resources or from disk, giving each its bytes,
 * MIME type, date, CRC and, where worthwhile, a gzip copy. TMemFileTable keeps them by exact name
 * under a shared mutex. TWebFiles fills the admin tables once at construction and the client
 * tables on each LoadClient, which first empties them through FreeClient. LoadClient then lets the
 * operator's settings override embedded images, names table graphics by their CRC, and publishes
 * the checksums and avatar count to TGlobalVar. TableImageFor later adds per-table graphics on
 * demand and caches the result per path.
 */
#include "core/helpers/strings.h"
#include "web/http/mem_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "core/helpers/amount.h"
#include "core/helpers/gzip.h"
#include "core/helpers/hash.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "web/embedded/embedded_files.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// A null mime is passed on as an empty string, so MakeResourceFile takes the embedded resource's
// own type.
struct TNamed {
  const char* name;
  const char* resource;  // nullptr: the name in capitals
  const char* mime;
};

// With a null resource, each name is looked up as its capitals, so "ClientHtm" needs the resource
// "CLIENTHTM".
const TNamed kClientSources[] = {
    {"ClientHtm", nullptr, "text/html"},
    {"JQueryMinJs", nullptr, "application/javascript"},
    {"PokerMinCss", nullptr, "text/css"},
    {"PokerMinJs", nullptr, "application/javascript"},
    {"Manifest", nullptr, "application/manifest+json"},
};

const TNamed kAdminSources[] = {
    {"AdminHtm", nullptr, "text/html"},
    {"AJQueryMinJs", nullptr, "application/javascript"},
    {"AdminMinCss", nullptr, "text/css"},
    {"AdminMinJs", nullptr, "application/javascript"},
    {"AManifest", nullptr, "application/manifest+json"},
};

// The images every client gets; the table image is added under its own name.
const TNamed kImages[] = {
    {"Block", nullptr, "image/png"},        {"ChatStats", nullptr, "image/png"},
    {"Checked", nullptr, "image/png"},      {"Chop", nullptr, "image/png"},
    {"Close", nullptr, "image/png"},        {"CloseHover", nullptr, "image/png"},
    {"Grad16H", nullptr, "image/png"},      {"Grad32H", nullptr, "image/png"},
    {"Grad16", nullptr, "image/png"},       {"Grad20", nullptr, "image/png"},
    {"Grad25", nullptr, "image/png"},       {"Grad30", nullptr, "image/png"},
    {"Grad35", nullptr, "image/png"},       {"Grad40", nullptr, "image/png"},
    {"Max", nullptr, "image/png"},          {"MaxHover", nullptr, "image/png"},
    {"Min", nullptr, "image/png"},          {"MinHover", nullptr, "image/png"},
    {"VLLogo", nullptr, "image/png"},       {"Rabbit", nullptr, "image/png"},
    {"RadioChecked", nullptr, "image/png"}, {"Resize", nullptr, "image/png"},
    {"RunTwice", nullptr, "image/png"},     {"Seat", nullptr, "image/png"},
    {"SeatEmpty", nullptr, "image/png"},    {"TableIcons", nullptr, "image/png"},
    {"TotalPlate", nullptr, "image/png"},   {"Unchecked", nullptr, "image/png"},
    {"Logo", nullptr, "image/png"},         {"MobileIcon", nullptr, "image/png"},
    {"Loader", nullptr, "image/gif"},       {"Cards1", nullptr, "image/png"},
    {"Cards2", nullptr, "image/png"},       {"Cards3", nullptr, "image/png"},
    {"Cards4", nullptr, "image/png"},       {"Chips", nullptr, "image/png"},
    {"Avatars", nullptr, "image/png"},
};

// These are served under file names with a dot and an extension, so each gives its resource name
// explicitly instead of the name in capitals.
const TNamed kSounds[] = {
    {"beep.ogg", "BEEPOGG", "audio/ogg"},   {"bet.ogg", "BETOGG", "audio/ogg"},
    {"card.ogg", "CARDOGG", "audio/ogg"},   {"check.ogg", "CHECKOGG", "audio/ogg"},
    {"login.ogg", "LOGINOGG", "audio/ogg"}, {"pot.ogg", "POTOGG", "audio/ogg"},
    {"beep.mp3", "BEEPMP3", "audio/mpeg"},  {"bet.mp3", "BETMP3", "audio/mpeg"},
    {"card.mp3", "CARDMP3", "audio/mpeg"},  {"check.mp3", "CHECKMP3", "audio/mpeg"},
    {"login.mp3", "LOGINMP3", "audio/mpeg"}, {"pot.mp3", "POTMP3", "audio/mpeg"},
};

// The admin loader is the same animation as the client's, so it keeps the
// resource's own type.
const TNamed kAdminImages[] = {
    {"Checked", nullptr, "image/png"},  {"Close", nullptr, "image/png"},   {"CloseHover", nullptr, "image/png"},
    {"Drive", nullptr, "image/png"},    {"Folder", nullptr, "image/png"},  {"Grad16H", nullptr, "image/png"},
    {"Grad32H", nullptr, "image/png"},  {"Grad16", nullptr, "image/png"},  {"Grad20", nullptr, "image/png"},
    {"Grad25", nullptr, "image/png"},   {"Grad30", nullptr, "image/png"},  {"Grad35", nullptr, "image/png"},
    {"Grad40", nullptr, "image/png"},   {"Loader", nullptr, nullptr},      {"MobileIcon", nullptr, "image/png"},
    {"RadioChecked", nullptr, "image/png"}, {"Resize", nullptr, "image/png"}, {"Unchecked", nullptr, "image/png"},
};

// Add replaces any file of the same name. A missing resource throws out of the loop, leaving the
// entries before it already added.
void AddAll(TMemFileTable& table, std::span<const TNamed> entries) {
  for (const auto& e : entries)
    table.Add(MakeResourceFile(e.name, e.resource ? std::string_view(e.resource) : AsciiUpper(e.name),
                               e.mime ? e.mime : ""));
}

// The name comes from the content's CRC, so two different graphics get different names and the
// same bytes always get the same name.
std::string TableImageName(const TMemFile& file) { return "Table" + FormatHex8(file.FCrc); }

// The operator's replacement for an embedded image, or null when none is set
// or it cannot be read (logged; the embedded image stays).
TMemFilePtr CustomImage(TVarType setting, const std::string& name) {
  // An empty setting means no replacement and logs nothing.
  const std::string path = SysVar(setting).GetsValue();
  if (path.empty()) return nullptr;
  // Every read failure from MakeDiskFile is caught here, so a bad operator path never stops the
  // load.
  try {
    return MakeDiskFile(name, path);
  } catch (const std::exception& e) {
    LogData().AddError("Error loading image file " + path + ": " + e.what());
    return nullptr;
  }
}

// Text compresses to a fraction; images and sounds are compressed already.
bool Compressible(std::string_view mime) {
  // Only these types are tried; every image other than SVG and every sound is skipped.
  return mime.starts_with("text/") || mime == "application/javascript" || mime == "application/json" ||
         mime == "application/manifest+json" || mime == "image/svg+xml";
}

// The gzip copy is kept only when it saves at least an eighth of the size.
void AddGzip(TMemFile& file) {
  // Below a kilobyte the saving is smaller than a packet.
  if (file.FSize < 1024 || !Compressible(file.FMime)) return;
  auto gz = std::make_shared<const std::string>(GzipCompress(file.Bytes()));
  // Example: an 8000-byte file gives a limit of 8000 - 1000 = 7000, so a 6900-byte gzip is kept
  // and a 7100-byte one is dropped, leaving FGzip null.
  if (gz->size() < file.FSize - file.FSize / 8) file.FGzip = std::move(gz);
}

}  // namespace

// The bytes are not copied: FMem points into the embedded data, and FStream stays null.
TMemFilePtr MakeResourceFile(std::string name, std::string_view resourceName, std::string mime) {
  const TEmbeddedFile* res = FindEmbeddedFile(resourceName);
  if (!res) throw std::runtime_error("Resource not found: " + std::string(resourceName));
  auto file = std::make_shared<TMemFile>();
  file->FSource = "Resource";
  file->FName = std::move(name);
  file->FMem = res->bytes.data();
  file->FSize = res->bytes.size();
  // Every resource carries the program file's date, the same for all of them.
  file->FDate = ProgramFileDate();
  if (mime.empty()) mime = res->mime.empty() ? "application/octet-stream" : std::string(res->mime);
  file->FMime = std::move(mime);
  file->FCrc = Crc32(file->FMem, file->FSize);
  AddGzip(*file);
  return file;
}

// The file is read whole into memory; a failure to stat, open or read throws with a short reason
// that callers add to their log line.
TMemFilePtr MakeDiskFile(std::string name, const std::string& path, std::string mime) {
  std::error_code ec;
  // An error from the status check counts as "file not found" too.
  if (!fs::is_regular_file(path, ec)) throw std::runtime_error("file not found");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open file");
  auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read file");
  auto file = std::make_shared<TMemFile>();
  file->FSource = "File";
  file->FName = std::move(name);
  // FMem points into the string that FStream owns, so any copy of this TMemFile shares the buffer
  // and its FMem stays valid.
  file->FMem = reinterpret_cast<const unsigned char*>(bytes->data());
  file->FSize = bytes->size();
  file->FStream = std::move(bytes);
  const auto time = fs::last_write_time(path, ec);
  // An unreadable modification time falls back to the current time.
  file->FDate = ec ? NowLocal() : FileTimeToLocal(time);
  file->FMime = mime.empty() ? MimeTypeForFile(path) : std::move(mime);
  file->FCrc = Crc32(file->FMem, file->FSize);
  AddGzip(*file);
  return file;
}

// Only the part after the last '/' is searched for the extension, so a dot in a directory name is
// ignored, and the extension is lowercased before the lookup.
std::string MimeTypeForFile(std::string_view fileName) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {"css", "text/css"},
      {"csv", "text/csv"},
      {"gif", "image/gif"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"ico", "image/x-icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "application/javascript"},
      {"json", "application/json"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"ogg", "audio/ogg"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"wav", "audio/wav"},
      {"webm", "video/webm"},
      {"webmanifest", "application/manifest+json"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"xml", "text/xml"},
      {"zip", "application/zip"},
  };
  const auto slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  // Example: "img/Cards.PNG" gives "png" and "image/png"; "data.tar.gz" gives "gz", which is not
  // listed, and "noext" has no dot; both give "application/octet-stream".
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto it = kTypes.find(AsciiLower(base.substr(dot + 1)));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// The file clock is turned into system time, then into milliseconds since the epoch for
// UtcToLocal.
TDateTime FileTimeToLocal(std::filesystem::file_time_type time) {
  const auto sys = std::chrono::file_clock::to_sys(time);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return UtcToLocal(ms);
}

TDateTime ProgramFileDate() {
  // Worked out once, on the first call; the static's initialization is thread-safe, and later
  // calls return the same value.
  static const TDateTime date = [] {
    std::error_code ec;
    // This path exists only on Linux; elsewhere, or on any error, the date is the time of the
    // first call.
    const auto time = fs::last_write_time("/proc/self/exe", ec);
    return ec ? NowLocal() : FileTimeToLocal(time);
  }();
  return date;
}

// A file with the same name replaces the one already there; the lock is exclusive while the map
// changes.
void TMemFileTable::Add(TMemFilePtr file) {
  std::unique_lock lock(lock_);
  files_[file->FName] = std::move(file);
}

// The pointer returned keeps the file alive even if the table is cleared afterwards.
TMemFilePtr TMemFileTable::Find(std::string_view name) const {
  std::shared_lock lock(lock_);
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second;
}

// Unsigned addition wraps, and the sum does not depend on order, so the checksum changes whenever
// any file's content changes.
std::uint32_t TMemFileTable::CrcSum() const {
  std::shared_lock lock(lock_);
  std::uint32_t sum = 0;
  for (const auto& [name, file] : files_) sum += file->FCrc;
  return sum;
}

// The names come out in the map's sorted order.
std::vector<std::string> TMemFileTable::Names() const {
  std::shared_lock lock(lock_);
  std::vector<std::string> names;
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

std::size_t TMemFileTable::Count() const {
  std::shared_lock lock(lock_);
  return files_.size();
}

void TMemFileTable::Clear() {
  std::unique_lock lock(lock_);
  files_.clear();
}

// The admin tables load at construction, so a missing admin resource makes the constructor throw.
TWebFiles::TWebFiles() { LoadAdmin(); }

void TWebFiles::LoadAdmin() {
  AddAll(adminSources_, kAdminSources);
  AddAll(adminImages_, kAdminImages);
}

void TWebFiles::LoadClient() {
  // Emptying first drops the previous start's images, including per-table graphics added by
  // TableImageFor.
  FreeClient();
  AddAll(clientSources_, kClientSources);
  AddAll(sounds_, kSounds);

  // Embedded images first; the operator's own files replace them by role.
  AddAll(images_, kImages);
  const std::pair<TVarType, const char*> replacements[] = {
      {vtCardGraphic1, "Cards1"}, {vtCardGraphic2, "Cards2"},   {vtCardGraphic3, "Cards3"},
      {vtCardGraphic4, "Cards4"}, {vtChipGraphic, "Chips"},     {vtLoaderGraphic, "Loader"},
      {vtMobileIcon, "MobileIcon"}, {vtBGLogoFile, "Logo"},
  };
  // The replacement is added under the embedded image's name, so Add overwrites it.
  for (const auto& [setting, name] : replacements)
    if (auto custom = CustomImage(setting, name)) images_.Add(std::move(custom));

  // 64 applies to the embedded avatar image; a custom one takes the configured count, raised to at
  // least 1.
  int avatars = 64;
  if (auto custom = CustomImage(vtAvatarGraphic, "Avatars")) {
    images_.Add(std::move(custom));
    avatars = std::max(1, SysVar(vtAvatarCount).GetiValue());
  }

  // The table graphic is loaded with an empty name and only added under its CRC name below.
  TMemFilePtr table = CustomImage(vtTableGraphic, "");
  if (!table) table = MakeResourceFile("", "VLTABLE", "image/png");
  // Copying shares FStream and FGzip through their shared pointers, so the bytes are not
  // duplicated.
  auto named = std::make_shared<TMemFile>(*table);
  named->FName = TableImageName(*table);
  images_.Add(named);
  // Without a final-table graphic, the final ID is the same as the normal one.
  std::string finalID = named->FName;
  if (auto final = CustomImage(vtTableGraphicFinal, "")) {
    auto finalNamed = std::make_shared<TMemFile>(*final);
    finalNamed->FName = TableImageName(*final);
    finalID = finalNamed->FName;
    images_.Add(std::move(finalNamed));
  }

  {
    // These two names are read from other threads through TableID and TableFinalID, so they change
    // together under the lock.
    std::lock_guard guard(tableIdLock_);
    tableID_ = named->FName;
    tableFinalID_ = finalID;
  }
  TGlobalVar& globals = GlobalVar();
  globals.SetAvatarCount(avatars);
  // The checksums cover the files present at this point; graphics that TableImageFor adds later
  // are not in them.
  globals.SetImageCheckSum(images_.CrcSum());
  globals.SetAudioCheckSum(sounds_.CrcSum());
}

std::string TWebFiles::TableID() const {
  std::lock_guard guard(tableIdLock_);
  return tableID_;
}

std::string TWebFiles::TableFinalID() const {
  std::lock_guard guard(tableIdLock_);
  return tableFinalID_;
}

std::string TWebFiles::TableImageFor(const std::string& path) {
  // Only the blank check uses the trimmed path; the cache key is the path as given.
  if (Trim(path).empty()) return TableID();
  {
    std::lock_guard guard(tableIdLock_);
    // A cached empty name marks a file that failed before, so it is neither read nor logged again
    // until FreeClient clears the cache.
    if (auto it = tableImages_.find(path); it != tableImages_.end()) return it->second.empty() ? tableID_ : it->second;
  }
  // Read outside the lock; two first uses at once both add the same file.
  std::string name;
  try {
    // The disk file is copied so it can be renamed; the bytes stay shared through FStream.
    auto file = std::make_shared<TMemFile>(*MakeDiskFile("", path));
    file->FName = TableImageName(*file);
    name = file->FName;
    images_.Add(std::move(file));
  } catch (const std::exception& e) {
    LogData().AddError("Error loading image file " + path + ": " + e.what());
  }
  std::lock_guard guard(tableIdLock_);
  // emplace does not overwrite, so when two callers race, the first entry stays; both added the
  // same CRC name, so the result agrees.
  tableImages_.emplace(path, name);
  return name.empty() ? tableID_ : name;
}

// The table IDs are kept; the next LoadClient sets them again.
void TWebFiles::FreeClient() {
  clientSources_.Clear();
  images_.Clear();
  sounds_.Clear();
  std::lock_guard guard(tableIdLock_);
  tableImages_.clear();
}

}  // namespace vl

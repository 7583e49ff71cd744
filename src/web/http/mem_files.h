#pragma once
// The servable files held in memory: the client sources, images and sounds
// (loaded while the game server is online) and the admin sources and images
// (for the whole process). Each table maps an exact name to a TMemFile.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vl {

// One servable file. Resource bytes live for the whole process; a file read
// from disk owns its bytes, and whoever sends it keeps the TMemFile alive.
struct TMemFile {
  std::string FSource;  // "Resource" or "File"; also the event category when served
  std::string FName;
  std::shared_ptr<const std::string> FStream;  // owned bytes (files only)
  const unsigned char* FMem = nullptr;
  std::size_t FSize = 0;
  TDateTime FDate = 0;  // local time
  std::string FMime;
  std::uint32_t FCrc = 0;
  // The bytes gzip-compressed when loaded, for text types where that saves
  // something; null otherwise.
  std::shared_ptr<const std::string> FGzip;

  std::span<const unsigned char> Bytes() const { return {FMem, FSize}; }
};
using TMemFilePtr = std::shared_ptr<const TMemFile>;

// An embedded resource under a servable name. mime empty takes the
// resource's own type, else "application/octet-stream". Throws when the
// resource is missing.
TMemFilePtr MakeResourceFile(std::string name, std::string_view resourceName, std::string mime = {});
// A file read from disk; mime empty is looked up from the extension. Throws
// with the reason when it cannot be read.
TMemFilePtr MakeDiskFile(std::string name, const std::string& path, std::string mime = {});

// The MIME type for a file name's extension; "application/octet-stream"
// when unknown.
std::string MimeTypeForFile(std::string_view fileName);

// A file's modification time as local time.
TDateTime FileTimeToLocal(std::filesystem::file_time_type time);

// The program file's modification time (local): the date of every resource.
TDateTime ProgramFileDate();

// A name -> file table, read under a multi-reader lock.
class TMemFileTable {
 public:
  void Add(TMemFilePtr file);
  TMemFilePtr Find(std::string_view name) const;
  // The sum of the files' CRCs (wrapping), the table's checksum.
  std::uint32_t CrcSum() const;
  std::vector<std::string> Names() const;
  std::size_t Count() const;
  void Clear();

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, TMemFilePtr, std::less<>> files_;
};

// The five tables.
class TWebFiles {
 public:
  TWebFiles();
  TWebFiles(const TWebFiles&) = delete;
  TWebFiles& operator=(const TWebFiles&) = delete;

  // Client sources, images (with the operator's replacement images) and
  // sounds; sets the table image names here and the checksums and avatar
  // count in TGlobalVar. Done at each game-server start.
  void LoadClient();
  void FreeClient();

  const TMemFileTable& ClientSources() const { return clientSources_; }
  const TMemFileTable& Images() const { return images_; }
  const TMemFileTable& Sounds() const { return sounds_; }
  const TMemFileTable& AdminSources() const { return adminSources_; }
  const TMemFileTable& AdminImages() const { return adminImages_; }

  // The sum of the source CRCs, carried by every source link of a page.
  std::uint32_t ClientVersionCrc() const { return clientSources_.CrcSum(); }
  std::uint32_t AdminVersionCrc() const { return adminSources_.CrcSum(); }

  // The image names of the table graphic and of the final table's graphic
  // (the same unless the operator gave one), as LoadClient set them.
  std::string TableID() const;
  std::string TableFinalID() const;
  // The image name of a table's own graphic file (a ring game's
  // TableGraphic), entered into the images on first use; TableID() when
  // the path is blank or the file cannot be read (logged once per file
  // until the next start).
  std::string TableImageFor(const std::string& path);

 private:
  void LoadAdmin();

  TMemFileTable clientSources_, images_, sounds_, adminSources_, adminImages_;
  mutable std::mutex tableIdLock_;
  std::string tableID_, tableFinalID_;
  std::map<std::string, std::string> tableImages_;  // path -> image name ("" unreadable)
};

}  // namespace vl

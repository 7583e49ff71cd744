// The server file browser of the settings and import/export dialogs, and
// the one-time download of a file it found. Without the all-folders right
// an operator stays inside the data folder: paths are compared in their
// canonical form, so neither ".." nor a symbolic link leads out.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/settings/global_var.h"
#include "web/http/http_hooks.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// weakly_canonical resolves the existing part of the path, symbolic links included, and normalises
// the rest, so "data/../x" becomes the real parent's x. On error the path is empty, which Inside
// treats as outside and AdminFileRefusal reports as an invalid name.
fs::path Canonical(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? fs::path() : out;
}

fs::path DataFolder() { return Canonical(GlobalVar().DataFolder()); }

// True when path (canonical) is the folder or lies below it.
bool Inside(const fs::path& path, const fs::path& folder) {
  // Compares path elements, not characters: with folder /srv/data, the path /srv/data2/x fails at
  // "data" against "data2", which a plain string-prefix test would let through. An empty path or
  // folder counts as outside.
  if (folder.empty() || path.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// The folder a listing shows: the data folder for a missing path, and for a
// path outside it without the all-folders right.
fs::path ListedFolder(const TAdminSession& s, const std::string& path) {
  const fs::path data = DataFolder();
  if (path.empty()) return data;
  const fs::path canonical = Canonical(path);
  std::error_code ec;
  // A path that cannot be resolved or is not a folder, such as a file name, falls back to the data
  // folder rather than failing.
  if (canonical.empty() || !fs::is_directory(canonical, ec)) return data;
  if (!s.CanRead("sysAllFolders") && !Inside(canonical, data)) return data;
  return canonical;
}

void SendListing(TAdminSession& s, const std::string& title, const std::string& type, const fs::path& folder) {
  std::vector<std::string> names, sizes, dates;
  // The root entry is offered only with the all-folders right and only when the folder is not
  // already a root; has_relative_path is false for "/" or "C:\".
  if (s.CanRead("sysAllFolders") && folder.has_relative_path()) {
    names.push_back("\\");
    sizes.push_back("<root>");
    dates.emplace_back();
  }
  // ".." is always listed; if it would lead out of the data folder, EditBrowse's call to
  // ListedFolder brings the operator back to the data folder.
  names.push_back("..");
  sizes.push_back("<parent>");
  dates.emplace_back();
  std::vector<fs::directory_entry> folders, files;
  std::error_code ec;
  // The error_code overload and skip_permission_denied keep an unreadable folder from throwing;
  // the listing then holds only the navigation entries.
  for (const auto& entry : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec)) {
    std::error_code kind;
    if (entry.is_directory(kind)) {
      folders.push_back(entry);
    } else if (type != "Folder" && entry.is_regular_file(kind)) {
      files.push_back(entry);
    }
  }
  // Folders and files are sorted by name separately, and all folders are listed before any file.
  auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  for (const auto& f : folders) {
    names.push_back(f.path().filename().string());
    sizes.push_back("<folder>");
    dates.emplace_back();
  }
  for (const auto& f : files) {
    std::error_code e;
    names.push_back(f.path().filename().string());
    sizes.push_back(std::to_string(f.file_size(e)));
    const auto written = f.last_write_time(e);
    // The file clock is converted to the system clock to get UTC milliseconds, which are then
    // shown in local time.
    const auto utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::file_clock::to_sys(written).time_since_epoch())
                           .count();
    // A date that cannot be read is sent blank instead of failing the listing.
    dates.push_back(e ? std::string() : FormatDateTime(16, UtcToLocal(utcMs)));
  }
  // Name, Size and Date are parallel arrays of Count entries, navigation entries first, then
  // folders, then files.
  s.Send(TAdminOut("SystemBrowse")
             .Str("Title", title)
             .Str("Path", folder.string())
             .Str("Select", "")
             .Str("Type", type)
             .Num("Count", static_cast<std::int64_t>(names.size()))
             .Arr("Name", names)
             .Arr("Size", sizes)
             .Arr("Date", dates));
}

bool MayBrowse(TAdminSession& s) {
  if (s.CanRead("sysAllFolders") || s.CanRead("sysDataFolder")) return true;
  s.SendMessage("You do not have folder browse rights on the server");
  return false;
}

void BrowseStart(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!MayBrowse(s)) return;
  SendListing(s, call.Arg("Title"), call.Arg("Type"), ListedFolder(s, call.Arg("Path")));
}

void EditBrowse(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!MayBrowse(s)) return;
  const fs::path current = ListedFolder(s, call.Arg("Path"));
  const std::string name = call.Arg("Name");
  fs::path next;
  if (name == "..") {
    // The chosen entry is joined to the current folder, and the result is checked again by
    // ListedFolder below, so no name can move an operator without the all-folders right out of the
    // data folder.
    next = current.parent_path();
  } else if (name == "\\" || name == "/") {
    next = current.root_path();
  } else {
    next = current / name;
  }
  SendListing(s, call.Arg("Title"), call.Arg("Type"), ListedFolder(s, next.string()));
}

void BrowseDownload(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.CanRead("sysDownload")) return s.SendMessage("You do not have download rights on the server");
  if (!MayBrowse(s)) return;
  const std::string path = call.Arg("Path"), name = call.Arg("Name");
  // Any ".." and any separator in the name are refused without a message, so the name can only be
  // one entry of the listed folder.
  if (path.empty() || name.empty() || path.find("..") != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('/') != std::string::npos)
    return;
  const fs::path file = Canonical(fs::path(path) / name);
  // The canonical check follows symbolic links; a file outside the data folder is refused without
  // a message.
  if (!s.CanRead("sysAllFolders") && !Inside(file, DataFolder())) return;
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) return s.SendMessage("File not found: " + (fs::path(path) / name).string());
  // The session keeps the path and returns a key; the download URL carries only that key, never
  // the path.
  const std::string key = s.SetDownload(file.string());
  s.Send(TAdminOut("SystemBrowseDownload").Str("HRef", "AdminDownload?Key=" + key).Str("Name", name));
}

// The HTTP front serves each ticket once.
class TConsoleDownloads final : public IAdminDownloads {
 public:
  // Asks each session in turn; an empty path means the key is not that session's, and the first
  // match ends the search.
  std::optional<TAdminDownload> TakeDownload(std::string_view key) override {
    for (const TAdminSessionPtr& s : AdminSessionList().All()) {
      std::string path = s->TakeDownload(key);
      if (!path.empty()) return TAdminDownload{s->UserName(), std::move(path), nullptr};
    }
    return std::nullopt;
  }
};

}  // namespace

// The raw path is checked for emptiness as well as the canonical one, so an empty argument is
// refused too.
std::string AdminFileRefusal(const TAdminSession& s, const std::string& path) {
  const fs::path file = Canonical(path);
  if (path.empty() || file.empty()) return "Invalid file name: " + path;
  if (!s.CanRead("sysAllFolders") && !Inside(file, DataFolder()))
    return "Files outside the data folder need the all folders right: " + path;
  return {};
}

std::string WriteAdminFile(const TAdminSession& s, const std::string& path, bool overwrite,
                           const std::vector<std::string>& lines) {
  if (std::string refusal = AdminFileRefusal(s, path); !refusal.empty()) return refusal;
  const fs::path file = Canonical(path);
  std::error_code ec;
  // The extension is lowered first, so "Data.DB" is refused just as "data.db" is. A new file needs
  // neither check.
  if (fs::exists(file, ec)) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".db") return "Cannot overwrite database (.db) files";
    if (!overwrite) return "You did not give permission to overwrite existing file";
  }
  // The UTF-8 byte-order mark comes first, and every line, the last one included, ends with CR LF.
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) text += line + "\r\n";
  // Written beside the target and moved over it: a failed write leaves the
  // old file whole.
  const fs::path temp = file.string() + ".tmp";
  {
    // The stream is flushed and then checked, so an error in the final buffered write is caught
    // before the rename; a failed temp file is removed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return "Error saving " + path;
    }
  }
  // The rename replaces an existing target. On failure the temp file is removed and the old file
  // stays as it was.
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return "Error saving " + path;
  }
  return {};
}

std::optional<std::vector<std::string>> ReadAdminFile(const TAdminSession& s, const std::string& path) {
  // Unlike ReadDefinitionFile, no message is sent here: a refused or unreadable path gives only
  // nullopt.
  if (!AdminFileRefusal(s, path).empty()) return std::nullopt;
  std::ifstream in(Canonical(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on LF, so a trailing line end adds no empty last line: "a\r\nb\r\n" gives "a" and "b",
  // but "a\n\nb" keeps its empty middle line.
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

std::string WriteDefinitionFile(const TAdminSession& s, const std::string& path, bool overwrite,
                                std::string_view type, const std::vector<std::string>& objects,
                                std::string_view extraHeader) {
  std::vector<std::string> lines;
  lines.reserve(objects.size() + 1);
  // The type is quoted, but extraHeader is pasted in as raw JSON members; for example, extraHeader
  // "\"K\":1" gives {"FileType":"T","Version":"7.31","K":1}.
  std::string header = "{\"FileType\":" + JsonQuote(type) + ",\"Version\":\"7.31\"";
  if (!extraHeader.empty()) header += "," + std::string(extraHeader);
  lines.push_back(header + "}");
  lines.insert(lines.end(), objects.begin(), objects.end());
  return WriteAdminFile(s, path, overwrite, lines);
}

std::optional<TDefinitionFile> ReadDefinitionFile(TAdminSession& s, const std::string& path, std::string_view type,
                                                  std::string_view invalidType) {
  // The refusal is checked here first so the operator gets its specific text; ReadAdminFile alone
  // would only return nullopt.
  if (std::string refusal = AdminFileRefusal(s, path); !refusal.empty()) {
    s.SendMessage(refusal);
    return std::nullopt;
  }
  const auto lines = ReadAdminFile(s, path);
  if (!lines) {
    s.SendMessage("Error loading " + path);
    return std::nullopt;
  }
  // An empty file, a first line that is not a JSON object, and a header with another FileType all
  // get the caller's invalidType message.
  if (lines->empty() || ReadJsonObject(lines->front()).Value("FileType") != type) {
    s.SendMessage(invalidType);
    return std::nullopt;
  }
  TDefinitionFile file{lines->front(), {}};
  for (std::size_t i = 1; i < lines->size(); ++i) {
    // Lines that hold only whitespace are dropped, so a trailing blank line makes no empty object.
    if (!Trim((*lines)[i]).empty()) file.objects.push_back((*lines)[i]);
  }
  return file;
}

// Each call registers the three browser commands with the given registry.
void AddFileCommands(TAdminSessions& list) {
  list.AddCommand("SystemBrowseStart", BrowseStart);
  list.AddCommand("SystemEditBrowse", EditBrowse);
  list.AddCommand("SystemBrowseDownload", BrowseDownload);
}

std::shared_ptr<IAdminDownloads> MakeConsoleDownloads() { return std::make_shared<TConsoleDownloads>(); }

}  // namespace vl

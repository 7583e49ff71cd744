#include "core/logs/log_data.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/settings_view.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace vl {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::int64_t kDefaultMaxItems = 10000;
constexpr std::int64_t kDefaultErrorDupes = 60;
// A description longer than this is cut: much of it comes from outside (a
// client's texts, a request), and one line must not cost the logbook more
// than a few kilobytes.
constexpr std::size_t kMaxDescriptionChars = 2000;
// Each in-memory list also stops at this many bytes, whatever LogMaxItems
// allows, so that long lines cannot grow the process without limit.
constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;
// The duplicate check keeps the distinct texts of its window; a storm of
// distinct errors (a client's names in them) would hold every one of them
// for LogErrorDupes seconds, so the oldest are let go beyond this budget:
// one of those, repeated, is logged again.
constexpr std::size_t kMaxDupeBytes = 1024 * 1024;
// What one remembered text costs besides its characters: the map's node and
// the deque's entry.
constexpr std::size_t kDupeEntryBytes = 96;

struct TCategory {
  std::string_view name;
  std::string_view setting;  // empty: always on
  bool fallback;
};

constexpr TCategory kCategories[] = {
    {"Account", "LogAccount", true}, {"Admin", "LogAdmin", true},   {"API", "LogAPI", true},
    {"Audit", "", true},             {"Connect", "LogConnect", true}, {"File", "LogFile", false},
    {"Listing", "LogListing", true}, {"Login", "LogLogin", true},   {"Logout", "LogLogout", true},
    {"House", "LogHouse", true},     {"Resource", "LogResource", false},
    {"System", "LogSystem", true},   {"Table", "LogTable", true},
};

bool CategoryEnabled(std::string_view category) {
  for (const auto& c : kCategories) {
    if (AsciiEqualsNoCase(c.name, category)) {
      return c.setting.empty() || SettingFlag(c.setting, c.fallback);
    }
  }
  return false;
}

std::int64_t MaxItems() { return std::max<std::int64_t>(0, SettingInt("LogMaxItems", kDefaultMaxItems)); }

std::int64_t ErrorDupesSeconds() { return SettingInt("LogErrorDupes", kDefaultErrorDupes); }

std::string LogText(std::string_view text) { return JoinLogLines(ClipText(text, kMaxDescriptionChars)); }

}  // namespace

void TLogData::TLogList::Push(std::string line, std::int64_t maxItems) {
  bytes += line.size();
  lines.push_back(std::move(line));
  while (!lines.empty() &&
         (static_cast<std::int64_t>(lines.size()) > maxItems || bytes > kMaxListBytes)) {
    bytes -= lines.front().size();
    lines.pop_front();
  }
}

void TLogData::TLogList::Clear() {
  lines.clear();
  bytes = 0;
}

namespace {

std::string Join(const std::deque<std::string>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += '\n';
    out += list[i];
  }
  return out;
}

// The callback file is named by a date the caller gives, so only a plain
// "YYYY-MM-DD" may become part of a path.
bool IsDateText(std::string_view date) {
  if (date.size() != 10) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

// "{"name":"value",...}" in the fields' order. Every CR and LF inside a
// value is escaped, so an entry stays one line and the line count holds.
std::string CallbackJson(const TNameValues& fields) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += ',';
    first = false;
    AppendJsonQuote(out, name);
    out += ':';
    AppendJsonQuote(out, value);
  }
  out += '}';
  return out;
}

int CountCarriageReturns(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  int count = 0;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    count += static_cast<int>(std::count(buf, buf + n, '\r'));
  }
  std::fclose(f);
  return count;
}

std::runtime_error FileError(const std::filesystem::path& path) {
  return std::runtime_error(path.string() + ": " + std::strerror(errno));
}

// True for prefix + "????-??-??.txt".
bool IsDatedLogName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 14 || name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  return rest[4] == '-' && rest[7] == '-' && rest.substr(10) == ".txt";
}

}  // namespace

std::string JoinLogLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  return out;
}

TLogData::TLogData(std::filesystem::path dataFolder, bool startWriter) {
  files_[kEventFile].prefix = "EventLog";
  files_[kErrorFile].prefix = "ErrorLog";
  files_[kChatFile].prefix = "LobbyChat";
  files_[kCallbackFile].prefix = "Callback";
  if (!dataFolder.empty()) logsFolder_ = dataFolder / "Logs";
  if (startWriter) writer_ = std::thread([this] { WriterLoop(); });
}

TLogData::~TLogData() {
  StopWriter();
  CloseLogFiles();
}

void TLogData::SetDataFolder(const std::filesystem::path& dataFolder) {
  std::unique_lock lock(lock_);
  for (auto& f : files_) CloseLocked(f);
  logsFolder_ = dataFolder.empty() ? std::filesystem::path() : dataFolder / "Logs";
  std::error_code ec;
  if (!logsFolder_.empty()) std::filesystem::create_directories(logsFolder_, ec);
}

std::filesystem::path TLogData::LogsFolder() const {
  std::shared_lock lock(lock_);
  return logsFolder_;
}

void TLogData::SetListener(TLogListener listener) {
  auto shared = listener ? std::make_shared<const TLogListener>(std::move(listener)) : nullptr;
  std::unique_lock lock(lock_);
  listener_ = std::move(shared);
}

void TLogData::Notify(std::string_view command, const std::string& line) const {
  std::shared_ptr<const TLogListener> listener;
  {
    std::shared_lock lock(lock_);
    listener = listener_;
  }
  if (!listener) return;
  try {
    (*listener)(command, line);
  } catch (...) {
    // A console that fails to take a line must not break logging.
  }
}

// ---- Entries ----

void TLogData::AddEvent(std::string_view category, std::string_view description) {
  try {
    // Settings are read before the lock: the settings table may log while
    // holding its own lock.
    const std::int64_t maxItems = MaxItems();
    const bool save = SettingFlag("LogSave", true);
    if (maxItems == 0 && !save) return;
    if (!CategoryEnabled(category)) return;
    const TDateTime now = NowLocal();
    std::string line = FormatDateTime(19, now);
    line += '|';
    line += JoinLogLines(category);
    line += '|';
    line += LogText(description);
    {
      std::unique_lock lock(lock_);
      eventList_.Push(line, maxItems);
      if (save) AppendLocked(files_[kEventFile], FormatDateTime(10, now), line);
    }
    Notify("EventLogAdd", line);
  } catch (...) {
    // Logging never raises into its caller.
  }
}

void TLogData::AddError(std::string_view description) {
  try {
    const std::int64_t maxItems = MaxItems();
    const std::int64_t window = ErrorDupesSeconds();
    std::string text = LogText(description);
    const TDateTime now = NowLocal();
    std::string line = FormatDateTime(19, now) + "|" + text;
    {
      std::unique_lock lock(lock_);
      if (window > 0) {
        const std::uint64_t tick = TickCount();
        ExpireDupesLocked(tick, static_cast<std::uint64_t>(window) * 1000);
        if (dupeTicks_.contains(text)) return;
        dupeBytes_ += text.size() + kDupeEntryBytes;
        const auto added = dupeTicks_.emplace(std::move(text), tick).first;
        errorDupes_.emplace_back(tick, &added->first);
        while (dupeBytes_ > kMaxDupeBytes && errorDupes_.size() > 1) {
          const auto oldest = dupeTicks_.find(*errorDupes_.front().second);
          dupeBytes_ -= oldest->first.size() + kDupeEntryBytes;
          dupeTicks_.erase(oldest);
          errorDupes_.pop_front();
        }
      }
      errorList_.Push(line, maxItems);
      AppendLocked(files_[kErrorFile], FormatDateTime(10, now), line);
    }
    Notify("ErrorLogAdd", line);
  } catch (...) {
  }
}

void TLogData::ExpireDupesLocked(std::uint64_t tick, std::uint64_t windowMs) {
  while (!errorDupes_.empty() && tick - errorDupes_.front().first > windowMs) {
    const auto oldest = dupeTicks_.find(*errorDupes_.front().second);
    dupeBytes_ -= oldest->first.size() + kDupeEntryBytes;
    dupeTicks_.erase(oldest);
    errorDupes_.pop_front();
  }
}

void TLogData::ExpireDupes() {
  try {
    const std::int64_t window = std::max<std::int64_t>(0, ErrorDupesSeconds());
    std::unique_lock lock(lock_);
    ExpireDupesLocked(TickCount(), static_cast<std::uint64_t>(window) * 1000);
  } catch (...) {
  }
}

void TLogData::AddChat(std::string_view title, std::string_view player, std::string_view chat) {
  std::string failure;
  try {
    const TDateTime now = NowLocal();
    std::string line = FormatDateTime(19, now) + " ";
    if (!title.empty()) line += "[" + LogText(title) + "] ";
    line += LogText(player);
    line += ": ";
    line += LogText(chat);
    std::unique_lock lock(lock_);
    AppendLocked(files_[kChatFile], FormatDateTime(10, now), line);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) AddError("Error saving lobby chat (" + failure + ")");
}

int TLogData::AddCallback(std::string_view date, const TNameValues& fields) {
  std::string failure;
  try {
    if (!IsDateText(date)) throw std::runtime_error("Invalid date: " + std::string(date));
    std::string line = CallbackJson(fields);
    std::unique_lock lock(lock_);
    if (logsFolder_.empty()) return 0;
    AppendLocked(files_[kCallbackFile], date, line);
    return cbIndex_ - 1;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  AddError("Error saving callback log (" + failure + ")");
  return 0;
}

// ---- Reading ----

std::string TLogData::GetAllEvents() const {
  std::shared_lock lock(lock_);
  return Join(eventList_.lines);
}

std::string TLogData::GetAllErrors() const {
  std::shared_lock lock(lock_);
  return Join(errorList_.lines);
}

std::vector<std::string> TLogData::EventLines() const {
  std::shared_lock lock(lock_);
  return {eventList_.lines.begin(), eventList_.lines.end()};
}

std::vector<std::string> TLogData::ErrorLines() const {
  std::shared_lock lock(lock_);
  return {errorList_.lines.begin(), errorList_.lines.end()};
}

std::string TLogData::GetEvent(int index) const {
  std::shared_lock lock(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= eventList_.lines.size()) return {};
  return eventList_.lines[static_cast<std::size_t>(index)];
}

std::string TLogData::GetError(int index) const {
  std::shared_lock lock(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= errorList_.lines.size()) return {};
  return errorList_.lines[static_cast<std::size_t>(index)];
}

int TLogData::EventCount() const {
  std::shared_lock lock(lock_);
  return static_cast<int>(eventList_.lines.size());
}

int TLogData::ErrorCount() const {
  std::shared_lock lock(lock_);
  return static_cast<int>(errorList_.lines.size());
}

void TLogData::ClearEventLog() {
  std::unique_lock lock(lock_);
  eventList_.Clear();
}

void TLogData::ClearErrorLog() {
  std::unique_lock lock(lock_);
  errorList_.Clear();
}

// ---- Files ----

void TLogData::OpenLocked(TLogFile& file, const std::string& name) {
  std::filesystem::create_directories(logsFolder_);
  const auto path = logsFolder_ / name;
  const bool isCallback = &file == &files_[kCallbackFile];
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::unique_ptr<std::FILE, TFileCloser> created(std::fopen(path.c_str(), "wb"));
    if (!created || std::fwrite(kUtf8Mark.data(), 1, kUtf8Mark.size(), created.get()) != kUtf8Mark.size()) {
      throw FileError(path);
    }
    if (isCallback) cbIndex_ = 0;
  } else if (isCallback) {
    cbIndex_ = CountCarriageReturns(path);
  }
  file.handle.reset(std::fopen(path.c_str(), "ab"));
  if (!file.handle) throw FileError(path);
  file.openName = name;
}

void TLogData::AppendLocked(TLogFile& file, std::string_view date, std::string_view line) {
  if (logsFolder_.empty()) return;
  std::string name = file.prefix + std::string(date) + ".txt";
  // Any change of name switches files: the new day's file, or an older date
  // the callback log was asked for.
  if (!file.handle || file.openName != name) {
    CloseLocked(file);
    OpenLocked(file, name);
  }
  file.buffer += line;
  file.buffer += "\r\n";
  if (&file == &files_[kCallbackFile]) ++cbIndex_;
}

void TLogData::FlushLocked(TLogFile& file) {
  if (file.buffer.empty()) return;
  std::string bytes = std::move(file.buffer);
  file.buffer.clear();
  if (!file.handle) return;
  try {
    const auto path = logsFolder_ / file.openName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      // Someone removed the open file: start it again rather than write into
      // the void.
      file.handle.reset(std::fopen(path.c_str(), "wb"));
      if (!file.handle) return;
      std::fwrite(kUtf8Mark.data(), 1, kUtf8Mark.size(), file.handle.get());
      if (&file == &files_[kCallbackFile]) cbIndex_ = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file.handle.get());
    std::fflush(file.handle.get());
  } catch (...) {
    // The bytes of a failed flush are lost; the in-memory lists are not.
  }
}

void TLogData::CloseLocked(TLogFile& file) {
  FlushLocked(file);
  file.handle.reset();
  file.openName.clear();
}

void TLogData::Flush(TFileKind kind) {
  try {
    std::unique_lock lock(lock_);
    FlushLocked(files_[kind]);
  } catch (...) {
  }
}

void TLogData::FlushEventLog() { Flush(kEventFile); }
void TLogData::FlushErrorLog() { Flush(kErrorFile); }
void TLogData::FlushChatLog() { Flush(kChatFile); }
void TLogData::FlushCallbackLog() { Flush(kCallbackFile); }

void TLogData::FlushAll() {
  FlushEventLog();
  FlushErrorLog();
  FlushChatLog();
  FlushCallbackLog();
}

void TLogData::CloseLogFiles() {
  std::unique_lock lock(lock_);
  for (auto& f : files_) CloseLocked(f);
}

// ---- Expiry ----

void TLogData::DeleteExpiredLocked(std::span<TLogFile* const> files, std::int64_t days) {
  if (days <= 0 || logsFolder_.empty()) return;
  const std::string cutoff = FormatDateTime(10, DateOf(NowLocal()) - days * kMsPerDay);
  std::error_code ec;
  std::filesystem::directory_iterator it(logsFolder_, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (TLogFile* file : files) {
      if (!IsDatedLogName(name, file->prefix) || name > file->prefix + cutoff + ".txt") continue;
      // An expired file that is still open is closed first, so that a later
      // flush does not bring it back.
      if (file->handle && file->openName == name) CloseLocked(*file);
      std::error_code removeEc;
      std::filesystem::remove(it->path(), removeEc);
    }
  }
}

void TLogData::DeleteExpiredLogs() {
  const std::int64_t days = SettingInt("LogDays", 0);
  std::unique_lock lock(lock_);
  TLogFile* const files[] = {&files_[kEventFile], &files_[kErrorFile]};
  DeleteExpiredLocked(files, days);
}

void TLogData::DeleteExpiredChat() {
  const std::int64_t days = SettingInt("LobbyChatDays", 0);
  std::unique_lock lock(lock_);
  TLogFile* const files[] = {&files_[kChatFile]};
  DeleteExpiredLocked(files, days);
}

void TLogData::DeleteExpiredCallbacks() {
  const std::int64_t days = SettingInt("CallbackFileDays", 0);
  std::unique_lock lock(lock_);
  TLogFile* const files[] = {&files_[kCallbackFile]};
  DeleteExpiredLocked(files, days);
}

// ---- Writer thread ----

void TLogData::WriterLoop() {
  SetThreadName("VL_Log");
  std::unique_lock wait(writerMutex_);
  for (;;) {
    // A stop wakes the wait at once; the buffers get one last flush.
    const bool stop = writerWake_.wait_for(wait, std::chrono::seconds(1), [this] { return writerStop_; });
    wait.unlock();
    FlushAll();
    // An idle logbook lets go of the texts a burst of errors left behind.
    ExpireDupes();
    wait.lock();
    if (stop) break;
  }
}

void TLogData::StopWriter() {
  {
    std::lock_guard guard(writerMutex_);
    writerStop_ = true;
  }
  writerWake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

TLogData& LogData() {
  static TLogData logData;
  return logData;
}

}  // namespace vl

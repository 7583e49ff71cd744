/*
 * Appends a finished run's formatted results to a per-day file in a folder and also stores the
 * text in a cache. AppendTourneyResults first tries to create the file exclusively, writing the
 * byte order mark plus the text and unlinking the file if that write fails. When the file already
 * exists it appends and truncates back to the earlier size on failure. KeepTourneyResults formats
 * once, attempts the file unless the folder is empty, and logs failures.
 */
#include "tables/tourney_results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One write call for the whole text; false (errno set) when not all of it
// reached the file.
bool WriteAll(int fd, std::string_view text) {
  // EINTR retries the whole write, but a short write is not continued: any count below the full
  // size is reported as ENOSPC so the caller rolls back.
  for (;;) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == static_cast<ssize_t>(text.size())) return true;
    if (n >= 0) errno = ENOSPC;
    return false;
  }
}

// Closes the descriptor when the scope ends; a negative value from a failed open is skipped, and
// copying is deleted so it is never closed twice.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

TStatus AppendTourneyResults(const std::filesystem::path& folder, const TTourneyResultsRecord& record,
                             const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return TStatus::Refused(ec.message());
  // The file of the day the run ended.
  const std::filesystem::path path = folder / TourneyResultsFileName(record.stop.substr(0, 10), record.name);
  // O_EXCL separates "created here" from "already there", so only the creating call writes the
  // byte order mark; EEXIST falls through to the append path.
  TFd created(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (created.Get() >= 0) {
    std::string whole(kByteOrderMark);
    whole += text;
    if (WriteAll(created.Get(), whole)) return {};
    // Read before unlink, which may change errno.
    const std::string reason = std::strerror(errno);
    ::unlink(path.c_str());
    return TStatus::Refused(reason);
  }
  if (errno != EEXIST) return TStatus::Refused(std::strerror(errno));
  TFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.Get() < 0) return TStatus::Refused(std::strerror(errno));
  struct stat before {};
  // If fstat fails there is no size to cut back to, so a torn append is left in place.
  const bool sized = ::fstat(fd.Get(), &before) == 0;
  if (WriteAll(fd.Get(), text)) return {};
  const std::string reason = std::strerror(errno);
  // A torn run would run into the next one's lines.
  if (sized) (void)::ftruncate(fd.Get(), before.st_size);
  return TStatus::Refused(reason);
}

void KeepTourneyResults(const TTourneyResultsRecord& record, const std::filesystem::path& folder,
                        TTourneyResultsCache& cache, TLogData& log) {
  std::string text = FormatTourneyResults(record);
  if (!folder.empty())
    if (const TStatus s = AppendTourneyResults(folder, record, text); !s.Ok())
      log.AddError("Error saving tournament results for " + record.name + " (" + s.Error() + ")");
  // Runs after the file attempt, so the cache holds the text even when saving failed.
  cache.Store(record.number, std::move(text));
}

}  // namespace vl

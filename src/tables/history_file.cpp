#include "tables/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/helpers/escape.h"

namespace vl {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// One write call for the whole text; false (errno set) when not all of it
// reached the file.
bool WriteAll(int fd, std::string_view text) {
  for (;;) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == static_cast<ssize_t>(text.size())) return true;
    if (n >= 0) errno = ENOSPC;
    return false;
  }
}

}  // namespace

THistoryFile::THistoryFile(std::filesystem::path folder, std::string table, std::string date, TLogData& log)
    : folder_(std::move(folder)), table_(std::move(table)), date_(std::move(date)), log_(log) {}

THistoryFile::~THistoryFile() { Close(); }

std::filesystem::path THistoryFile::Path() const {
  return folder_ / ("HH" + date_ + " " + FileNameEscape(table_) + ".txt");
}

void THistoryFile::SetDate(std::string date) {
  if (date == date_) return;
  Close();
  date_ = std::move(date);
}

void THistoryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool THistoryFile::Open(std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  const std::filesystem::path path = Path();
  // Created here: it gets the byte order mark. Already there: appended to.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (!WriteAll(fd, std::string_view(kByteOrderMark, 3))) {
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

void THistoryFile::Fail(const std::string& reason) {
  log_.AddError("Error writing to hand history file for " + table_ + " (" + reason + ")");
}

void THistoryFile::Write(std::string_view line) {
  std::string error;
  if (fd_ < 0 && !Open(error)) {
    Fail(error);
    return;
  }
  std::string text;
  text.reserve(line.size() + 2);
  text.append(line).append("\r\n");
  struct stat before {};
  const bool sized = ::fstat(fd_, &before) == 0;
  if (WriteAll(fd_, text)) return;
  const std::string reason = std::strerror(errno);
  // Cut a torn line off again so that the next line starts clean; when even
  // that fails, close the file so the next line starts on a fresh handle.
  if (!sized || ::ftruncate(fd_, before.st_size) != 0) Close();
  Fail(reason);
}

}  // namespace vl

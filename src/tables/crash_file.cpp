/*
 * Builds crash file names and writes line lists through a temporary file that is fsynced and then
 * renamed. An empty list deletes the file instead. Each failed step throws with the step, the path
 * and the errno text.
 */
#include "tables/crash_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/helpers/escape.h"

namespace vl {

std::string CrashFileName(std::string_view kind, bool primary, std::string_view game) {
  // The game name is escaped, so "Ring", primary and a game give "Ring-P-" plus the escaped name
  // plus ".dat".
  return std::string(kind) + (primary ? "-P-" : "-S-") + FileNameEscape(game) + ".dat";
}

namespace {
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& p) {
  // Reads errno at throw time, so it describes the last failed system call.
  throw std::runtime_error(what + " " + p.string() + ": " + std::strerror(errno));
}
}  // namespace

void WriteCrashFile(const std::filesystem::path& file, const std::vector<std::pair<std::string, TAmount>>& entries) {
  std::vector<std::string> lines;
  for (const auto& [player, chips] : entries)
    if (chips > 0) lines.push_back(player + "=" + FormatAmount(chips));
  WriteCrashLines(file, lines);
}

void WriteCrashLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends with CR LF.
  for (const auto& line : lines) text += line + "\r\n";
  if (text.empty()) {
    DeleteCrashFile(file);
    return;
  }
  // The temporary file sits beside the target, so the rename stays within one directory.
  const std::filesystem::path tmp = file.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create", tmp);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // An interrupted write is retried, and a partial write continues from done.
      if (errno == EINTR) continue;
      ::close(fd);
      Fail("cannot write", tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    Fail("cannot sync", tmp);
  }
  ::close(fd);
  // The rename replaces the old file in one step.
  if (::rename(tmp.c_str(), file.c_str()) != 0) Fail("cannot rename", tmp);
  // The rename itself must survive a power loss too.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the directory is best effort; a failure to open or sync it is ignored.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void DeleteCrashFile(const std::filesystem::path& file) {
  std::error_code ec;
  // Removing a file that does not exist is not an error, so deleting twice does not throw.
  std::filesystem::remove(file, ec);
  if (ec) throw std::runtime_error("cannot delete " + file.string() + ": " + ec.message());
}

}  // namespace vl

/*
 * Gives each test its own directory, named from the process id and a counter, plus helpers that
 * read and write a file's bytes in binary mode.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

namespace vl::testing {

class TempFolder {
 public:
  TempFolder() {
    // One static atomic counter serves every instance, so folders made within a process never
    // share a name.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vl_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears anything already at the path, such as a folder left by an earlier process with the
    // same id.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace vl::testing

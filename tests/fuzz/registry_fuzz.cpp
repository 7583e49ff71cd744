// The registry file reader against any file: what is read is saved and
// read back the same, and a value survives its escaping.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "service/registry_file.h"

using namespace vl;

namespace {

std::string Folder() {
  static const std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / ("vl-registry-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const std::string first = Folder() + "/first.conf", second = Folder() + "/second.conf";
  std::ofstream(first, std::ios::binary | std::ios::trunc).write(in.data(), static_cast<std::streamsize>(in.size()));

  TRegistryFile file(first);
  file.Load();
  for (const auto& [name, value] : file.Values()) {
    FUZZ_CHECK(!name.empty() && name.find('=') == std::string::npos && name.find('\n') == std::string::npos);
    FUZZ_CHECK(name.front() != '#');
    FUZZ_CHECK(TRegistryFile::Unescape(TRegistryFile::Escape(value)) == value);
    FUZZ_CHECK(file.Get(name) == value);
  }
  TRegistryFile copy(second);
  for (const auto& [name, value] : file.Values()) copy.Set(name, value);
  copy.Save();
  TRegistryFile reread(second);
  reread.Load();
  FUZZ_CHECK(reread.Values() == file.Values());
  // The manager settings always read, whatever the file holds.
  (void)file.ReadManagerSettings();
  return 0;
}

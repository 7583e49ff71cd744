/*
 * Builds, on first use, a name-sorted copy of the generated resource table and finds names in it
 * by case-insensitive binary search.
 */
#include "web/embedded/embedded_files.h"

#include "core/helpers/strings.h"

#include <algorithm>
#include <vector>

namespace vl {
namespace {

const std::vector<TEmbeddedFile>& Table() {
  // The function-local static is built once even when threads race on first use; after that the
  // table is only read.
  static const std::vector<TEmbeddedFile> table = [] {
    std::vector<TEmbeddedFile> files;
    files.reserve(embedded_detail::kRawFileCount);
    for (std::size_t i = 0; i < embedded_detail::kRawFileCount; ++i) {
      const auto& raw = embedded_detail::kRawFiles[i];
      files.push_back({raw.name, raw.mime,
                       {raw.begin, static_cast<std::size_t>(raw.end - raw.begin)}});
    }
    std::sort(files.begin(), files.end(),
              [](const TEmbeddedFile& a, const TEmbeddedFile& b) { return AsciiLessNoCase(a.name, b.name); });
    return files;
  }();
  return table;
}

}  // namespace

const TEmbeddedFile* FindEmbeddedFile(std::string_view resourceName) {
  const auto& files = Table();
  auto it = std::lower_bound(files.begin(), files.end(), resourceName,
                             [](const TEmbeddedFile& f, std::string_view n) { return AsciiLessNoCase(f.name, n); });
  // lower_bound gives the first entry not below the name; unless the name is also not below that
  // entry, the two differ and there is no match, e.g. "beepog" lands on BEEPOGG and is refused.
  if (it == files.end() || AsciiLessNoCase(resourceName, it->name)) return nullptr;
  return &*it;
}

std::span<const TEmbeddedFile> EmbeddedFiles() { return Table(); }

}  // namespace vl

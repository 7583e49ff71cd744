#include "web/embedded/embedded_files.h"

#include <algorithm>
#include <vector>

namespace vl {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

const std::vector<TEmbeddedFile>& Table() {
  static const std::vector<TEmbeddedFile> table = [] {
    std::vector<TEmbeddedFile> files;
    files.reserve(embedded_detail::kRawFileCount);
    for (std::size_t i = 0; i < embedded_detail::kRawFileCount; ++i) {
      const auto& raw = embedded_detail::kRawFiles[i];
      files.push_back({raw.name, raw.mime,
                       {raw.begin, static_cast<std::size_t>(raw.end - raw.begin)}});
    }
    std::sort(files.begin(), files.end(),
              [](const TEmbeddedFile& a, const TEmbeddedFile& b) { return LessNoCase(a.name, b.name); });
    return files;
  }();
  return table;
}

}  // namespace

const TEmbeddedFile* FindEmbeddedFile(std::string_view resourceName) {
  const auto& files = Table();
  auto it = std::lower_bound(files.begin(), files.end(), resourceName,
                             [](const TEmbeddedFile& f, std::string_view n) { return LessNoCase(f.name, n); });
  if (it == files.end() || LessNoCase(resourceName, it->name)) return nullptr;
  return &*it;
}

std::span<const TEmbeddedFile> EmbeddedFiles() { return Table(); }

}  // namespace vl

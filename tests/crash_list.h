#pragma once
// A tournament's crash list as the tests read it back: name -> {share, fees}
// from its "name=share+fees" lines (a byte-order mark, CR LF line ends).

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "core/helpers/amount.h"

namespace vl::testing {

inline std::map<std::string, std::pair<TAmount, TAmount>> ReadCrashList(const std::filesystem::path& file) {
  std::map<std::string, std::pair<TAmount, TAmount>> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('='), plus = line.find('+');
    if (eq == std::string::npos || plus == std::string::npos) continue;
    out[line.substr(0, eq)] = {ParseAmount(line.substr(eq + 1, plus - eq - 1)), ParseAmount(line.substr(plus + 1))};
  }
  return out;
}

}  // namespace vl::testing

#pragma once
// The generated pages: the client page, the admin page and the site password
// form. Settings and language strings are read at each call.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/helpers/json.h"

namespace vl {

// The program version the pages and the client check.
inline constexpr std::string_view kServerVersion = "7.31";

// The value of a request parameter, names compared without regard to ASCII
// letter case; the first occurrence counts. Empty when absent.
std::string ParamValue(const TNameValues& params, std::string_view name);
bool HasParam(const TNameValues& params, std::string_view name);

// The page language: the "Language" parameter when that language is
// enabled, else 0.
int PageLanguage(const TNameValues& params);

// The WebSocket port a page tells its script to use.
int PacketPort(bool securePage);

// A stable identifier of this installation (derived from the data folder).
std::string SiteID();

// "?Name=" + name + "&amp;Ver=7.31&amp;Crc=" + crc, the query of every source link.
std::string SourceQuery(std::string_view name, std::uint32_t versionCrc);

std::string SitePasswordForm(int language);
class TWebFiles;
// The pages link the sources of `files` with their version checksum.
std::string ClientPage(const TWebFiles& files, const TNameValues& params, bool securePage);
std::string AdminPage(const TWebFiles& files, bool securePage);

}  // namespace vl

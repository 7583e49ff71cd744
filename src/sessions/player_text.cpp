#include "sessions/player_text.h"

#include "core/helpers/utf8.h"

namespace vl {

namespace {

bool NeedsCleaning(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Any non-ASCII byte may start an ill-formed sequence or a C1 control.
    if (b < 0x20 || b >= 0x7F) return true;
  }
  return false;
}

}  // namespace

std::string CleanPlayerText(std::string_view text) {
  if (!NeedsCleaning(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : DecodeUtf8(text)) {
    if (cp >= 0x09 && cp <= 0x0D) {
      out += ' ';
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      // Marked, not dropped: "nu\0l" must not pass a check as "nul".
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

TNameValues CleanPlayerPacket(const TNameValues& packet) {
  TNameValues out;
  out.reserve(packet.size());
  for (const auto& [name, value] : packet) out.Add(name, CleanPlayerText(value));
  return out;
}

}  // namespace vl

/*
 * Keeps the reference count and dying flag of a shared object, each step under the object's own CS
 * mutex, and lower-cases registry keys for case-blind comparison.
 */
#include "core/objects/vl_object.h"

#include "core/helpers/utf8.h"

namespace vl {

bool VLObject::OpenObj() {
  std::lock_guard guard(CS);
  if (Kill) return false;
  ++AccessCount;
  return true;
}

bool VLObject::ReleaseAndFree() {
  std::lock_guard guard(CS);
  --AccessCount;
  return AccessCount <= 0 && Kill;
}

bool VLObject::FreeNow() {
  std::lock_guard guard(CS);
  Kill = true;
  return AccessCount <= 0;
}

int VLObject::GetAccessCount() const {
  std::lock_guard guard(CS);
  return AccessCount;
}

bool VLObject::Dying() const {
  std::lock_guard guard(CS);
  return Kill;
}

std::string FoldKey(std::string_view key) {
  bool ascii = true;
  for (unsigned char c : key) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  // An ASCII-only key is lowered byte by byte without decoding. Any byte of 0x80 or more sends the
  // whole key through UTF-8 decoding and per-character lowering, so "ABC" gives "abc" either way.
  if (ascii) {
    std::string out(key);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return EncodeUtf8(ToLowerChars(DecodeUtf8(key)));
}

}  // namespace vl

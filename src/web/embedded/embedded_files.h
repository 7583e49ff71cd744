// Files compiled into the program: the two browser apps, images and sounds.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vl {

// One embedded resource. `name` is the resource name in capitals (CLIENTHTM,
// POKERMINJS, VLTABLE, BEEPOGG, ...); the bytes stay valid for the whole process
// and are followed by a NUL byte that is not part of them.
struct TEmbeddedFile {
  std::string_view name;
  std::string_view mime;
  std::span<const unsigned char> bytes;

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

// Looks a resource up by name; letter case is ignored, as resource names are
// case-insensitive. Null when there is no such resource.
const TEmbeddedFile* FindEmbeddedFile(std::string_view resourceName);

// Every embedded resource, sorted by name.
std::span<const TEmbeddedFile> EmbeddedFiles();

namespace embedded_detail {

// The generated table: constant-initialised, so it is usable before main().
struct TRawEmbeddedFile {
  const char* name;
  const char* mime;
  const unsigned char* begin;
  const unsigned char* end;
};

extern const TRawEmbeddedFile kRawFiles[];
extern const std::size_t kRawFileCount;

}  // namespace embedded_detail
}  // namespace vl

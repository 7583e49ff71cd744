#pragma once
// gzip for the web server's text files: compressed once when a file is
// loaded, so a request never pays for it.
//
// GzipCompress gives a complete gzip member (header, deflate at the best
// level, CRC and length); it throws std::runtime_error only when the
// compressor cannot be set up (out of memory). AcceptsGzip reads a request's
// Accept-Encoding header as HTTP defines it: "gzip" (or "x-gzip", or "*")
// listed with a weight above zero.

#include <span>
#include <string>
#include <string_view>

namespace vl {

std::string GzipCompress(std::span<const unsigned char> bytes);

bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace vl

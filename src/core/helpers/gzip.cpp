/*
 * Compresses a whole buffer to gzip in a single deflate call, and decides from an Accept-Encoding
 * header whether a gzip reply may be sent.
 */
#include "core/helpers/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "core/helpers/strings.h"

namespace vl {

std::string GzipCompress(std::span<const unsigned char> bytes) {
  // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator;
  // memory level 9 below is zlib's largest.
  z_stream z{};
  // 15 window bits + 16: a gzip wrapper instead of zlib's.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start the compressor");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  // Read before deflateEnd frees the stream; ending the stream before the throw below means a
  // failure does not leak it.
  const std::size_t written = z.total_out;
  deflateEnd(&z);
  // deflateBound is an upper bound, so one call always finishes.
  if (status != Z_STREAM_END) throw std::runtime_error("gzip: compressor did not finish");
  out.resize(written);
  return out;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  bool gzip = false, star = false, gzipNamed = false;
  std::size_t start = 0;
  // The <= makes an empty header or a trailing comma still yield one empty item, which matches no
  // coding.
  while (start <= acceptEncoding.size()) {
    const std::size_t comma = std::min(acceptEncoding.find(',', start), acceptEncoding.size());
    const std::string_view item = acceptEncoding.substr(start, comma - start);
    start = comma + 1;
    const std::size_t semi = item.find(';');
    const std::string coding = AsciiLower(Trim(item.substr(0, semi)));
    // A weight of zero (q=0, q=0.0, q=0.000) refuses the coding.
    bool refused = false;
    if (semi != std::string_view::npos) {
      // Everything after the first ";" counts as the parameter, so only a weight given first is
      // read.
      const std::string param = AsciiLower(Trim(item.substr(semi + 1)));
      if (param.rfind("q=", 0) == 0) {
        const std::string_view q = std::string_view(param).substr(2);
        // Only zeros and dots refuse: "q=0.5" keeps the coding, "q=0.0" refuses it, and an empty
        // "q=" does not refuse.
        refused = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
      }
    }
    if (coding == "gzip" || coding == "x-gzip") {
      gzipNamed = true;
      gzip = !refused;
    } else if (coding == "*") {
      star = !refused;
    }
  }
  // A later gzip entry overrides an earlier one, and a named gzip beats "*", so "gzip;q=0, *"
  // gives false.
  return gzip || (!gzipNamed && star);
}

}  // namespace vl

#pragma once
// A compiled Perl-compatible regular expression (PCRE2, 8-bit code units,
// JIT-compiled where the machine supports it) for searching texts.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vl {

class TRegExError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegEx {
 public:
  // Compiles the pattern: case-sensitive, no options. Raises TRegExError
  // with PCRE2's message and the offset when it does not compile.
  explicit TRegEx(std::string_view pattern);
  ~TRegEx();
  TRegEx(const TRegEx&) = delete;
  TRegEx& operator=(const TRegEx&) = delete;

  // True when the pattern matches anywhere in the text. A match that fails
  // for any reason (a limit reached) counts as no match. Not safe to call
  // from two threads at once: the match data is reused.
  bool Search(std::string_view text);
  bool Jit() const { return jit_; }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  bool jit_ = false;
};

}  // namespace vl

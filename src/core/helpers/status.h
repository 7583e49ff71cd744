#pragma once
// The outcome of an operation that may be refused: ok, or the reason why
// not. [[nodiscard]] so that a refusal is handled (logged or told to the
// player) where it comes back, never dropped by a bare call.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vl {

class [[nodiscard]] TStatus {
 public:
  TStatus() = default;  // ok
  static TStatus Refused(std::string why) {
    TStatus s;
    s.why_ = why.empty() ? std::string("refused") : std::move(why);
    return s;
  }
  bool Ok() const { return why_.empty(); }
  explicit operator bool() const { return Ok(); }
  // "" when ok.
  const std::string& Error() const { return why_; }
  // Compares the reason ("" for ok), as callers compared the reason text.
  friend bool operator==(const TStatus& s, std::string_view why) { return s.why_ == why; }
  friend std::ostream& operator<<(std::ostream& out, const TStatus& s) {
    return out << (s.Ok() ? std::string_view("ok") : std::string_view(s.why_));
  }

 private:
  std::string why_;
};

}  // namespace vl

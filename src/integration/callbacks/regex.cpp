/*
 * Wraps the PCRE2 8-bit API. The constructor compiles the pattern, tries JIT, and allocates match
 * data sized for the pattern; Search runs pcre2_match with that reused block. Both handles sit in
 * unique_ptrs with custom deleters inside the pimpl. A throw after compiling therefore still frees
 * what was allocated.
 */
#include "integration/callbacks/regex.h"

// Must come before pcre2.h to select the 8-bit function names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vl {

namespace {

struct TCodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means an unknown code or a buffer too small; the number is reported instead.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct TRegEx::TImpl {
  std::unique_ptr<pcre2_code, TCodeFree> code;
  std::unique_ptr<pcre2_match_data, TMatchDataFree> match;
};

TRegEx::TRegEx(std::string_view pattern) : impl_(std::make_unique<TImpl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The length is passed explicitly, so the pattern need not be NUL-terminated.
  impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error, &offset,
                                  nullptr));
  if (!impl_->code) {
    throw TRegExError(ErrorText(error) + " at offset " + std::to_string(offset));
  }
  // Without JIT support pcre2_match interprets the pattern; same answers.
  jit_ = pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE) == 0;
  // Sized from the pattern's capture groups, once, and reused by every Search.
  impl_->match.reset(pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
  if (!impl_->match) throw TRegExError("out of memory");
}

TRegEx::~TRegEx() = default;

bool TRegEx::Search(std::string_view text) {
  // An empty view may carry no pointer, which pcre2_match refuses.
  const char* subject = text.data() != nullptr ? text.data() : "";
  const int rc = pcre2_match(impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0,
                             impl_->match.get(), nullptr);
  // Negative codes cover both "no match" and matching errors.
  return rc >= 0;
}

}  // namespace vl

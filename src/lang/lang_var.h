#pragma once
// One language string: a key with its built-in English default (slot 0) and
// the operator's translations (slots 1 to 5).

#include <array>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace vl {

constexpr int kLanguageCount = 5;  // custom languages 1..5; 0 is the built-in default

class TLangVar {
 public:
  // An empty key makes a group heading: desc is the group name, help its text.
  TLangVar(std::string key, bool send, std::string english, std::string desc, std::string help);
  TLangVar(const TLangVar&) = delete;
  TLangVar& operator=(const TLangVar&) = delete;

  // The text for a language. A language outside 1..5 gives the default.
  // Without exact, a translation blank after trimming falls back to the
  // default and "%blank%" stands for an empty text; exact returns the slot
  // as stored (for saving and editing).
  std::string Value(int language, bool exact = false) const;
  // Sets slot 0..5; any other language number throws std::out_of_range.
  void SetValue(int language, std::string text);

  // Set at creation and never changed, so read without the lock.
  const std::string& GetKey() const { return key_; }
  const std::string& GetDesc() const { return desc_; }
  const std::string& GetHelp() const { return help_; }
  bool GetSend() const { return send_; }
  bool IsHeading() const { return key_.empty(); }

 private:
  mutable std::shared_mutex lock_;
  const std::string key_;
  const std::string desc_;
  const std::string help_;
  const bool send_;
  std::array<std::string, kLanguageCount + 1> value_;
};

// Grows whenever any language text is set, so a reader that keeps copies of
// texts knows when to read them again.
std::uint64_t LanguageTextsVersion();

}  // namespace vl

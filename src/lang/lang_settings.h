#pragma once
// Which languages are in use, read from the settings "Language1" .. "Language5"
// at each call.

#include <string>

namespace vl {

// n = 1..5: the setting "Language<n>". n = 0: true only when none of the five
// is on. Any other n: false.
bool LanguageEnabled(int n);
// How many of the five are on.
int EnabledLanguageCount();
// 1 when "Language1" is on, else 0: the language of texts without a session.
int DefaultLanguage();
// The language a session asks for when it is in use, else the default.
int ResolveLanguage(int requested);
// Language n may be on only when n - 1 is. Checked from 5 down; the first
// broken link gives the refusal, an empty text means the chain is sound.
std::string LanguageChainError();

}  // namespace vl

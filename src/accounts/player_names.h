#pragma once
// Player names that look alike. A new name is refused when it shows the same
// as a reserved name or an existing player's name, though its characters
// differ: another script's lookalike letters ("Dеaler" with a Cyrillic е),
// fullwidth or other compatibility forms ("ａｌｉｃｅ１"), letter case. And a
// name must show every character it holds: fillers and invisible characters
// (U+3164 HANGUL FILLER, zero-width joiners) are refused.
//
// Names are compared on their skeleton: NFKC with case folding, then the
// confusable mapping of Unicode's security mechanisms as ICU's spoof
// checker keeps it, then case folding again. The skeleton is a comparison
// key only; names are stored and shown as typed. Existing accounts are never
// checked, so a name accepted before stays valid.
//
// Every function is safe from any thread (the ICU objects are immutable once
// made) and never throws for bad input: text that is not UTF-8 is compared
// with U+FFFD in place of each bad sequence.

#include <string>
#include <string_view>

#include "core/objects/vl_object.h"

namespace vl {

class TAccountData;

// The comparison key: two names that look alike give the same skeleton.
std::string NameSkeleton(std::string_view name);

// True when the name holds a character that shows nothing or stands for a
// blank: default-ignorable code points (fillers, joiners, variation
// selectors), white space of any script, and format characters.
bool HasHiddenChar(std::string_view name);

// An existing account whose name looks like this one (the same skeleton),
// the account of this very name included; empty when none.
VLRef<TAccountData> FindLookalikeAccount(std::string_view name);

}  // namespace vl

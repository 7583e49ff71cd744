/*
 * Builds the lookalike comparison key for player names and runs the checks that use it.
 * NameSkeleton folds a name with ICU's NFKC case-fold normaliser, takes the spoof checker's
 * skeleton of the result and folds that again. FindLookalikeAccount compares this key with the key
 * of each account in a snapshot of the account list. HasHiddenChar walks the UTF-8 code points on
 * its own. The normaliser and the spoof checker are made on first use by function-local statics
 * and then shared by every call.
 */
#include "accounts/player_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <memory>
#include <utility>
#include <stdexcept>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"

namespace vl {

namespace {

// The normaliser instance belongs to ICU and is not freed here. If getting it fails, the first
// call throws, and because the static initialiser threw, the next call tries again.
const icu::Normalizer2& NfkcCaseFold() {
  static const icu::Normalizer2* normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || n == nullptr)
      throw std::runtime_error(std::string("ICU normaliser unavailable: ") + u_errorName(status));
    return n;
  }();
  return *normalizer;
}

// Made once and only read afterwards, which ICU allows from any thread.
const USpoofChecker* SpoofChecker() {
  static const USpoofChecker* checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* c = uspoof_open(&status);
    // The thrown text carries ICU's error name, so a missing data file shows in the message.
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker unavailable: ") + u_errorName(status));
    return c;
  }();
  return checker;
}

icu::UnicodeString Fold(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = NfkcCaseFold().normalize(text, status);
  // On a normalising error the unfolded text is returned, so a caller still gets a key instead of
  // a failure.
  return U_FAILURE(status) ? text : out;
}

}  // namespace

std::string NameSkeleton(std::string_view name) {
  const icu::UnicodeString folded =
      Fold(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size()))));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(SpoofChecker(), 0, folded, skeleton, &status);
  // If the skeleton cannot be made, the folded text is the key, so lookalike letters of other
  // scripts then compare unequal.
  if (U_FAILURE(status)) skeleton = folded;
  std::string out;
  // The mapping may give capitals ("0" becomes "O"): fold once more.
  Fold(skeleton).toUTF8String(out);
  return out;
}

bool HasHiddenChar(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 cp;
    // U8_NEXT moves i past one code point, or past a whole bad sequence while giving a negative
    // cp, so the loop always moves forward.
    U8_NEXT(bytes, i, length, cp);
    if (cp < 0) continue;  // not UTF-8: the character check refuses it
    // Any one match is enough. Examples: U+3164 is default-ignorable, U+00A0 counts as white space
    // and U+200D is a format character.
    if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(cp) ||
        u_charType(cp) == U_FORMAT_CHAR)
      return true;
  }
  return false;
}

VLRef<TAccountData> FindLookalikeAccount(std::string_view name) {
  const std::string skeleton = NameSkeleton(name);
  // Every account's skeleton is computed again on each call, so the cost grows with the number of
  // accounts. The first match is returned, and it may be the account with this very name.
  for (auto& acct : AccountsManager().Accounts().Snapshot())
    if (NameSkeleton(acct->Player()) == skeleton) return std::move(acct);
  return {};
}

}  // namespace vl

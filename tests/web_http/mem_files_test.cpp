// The file tables: the names, types and checksums built from the embedded
// files, the operator's replacement images, and freeing at stop.

#include "web/http/mem_files.h"

#include <gtest/gtest.h>

#include <set>

#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "core/logs/log_data.h"
#include "web/embedded/embedded_files.h"
#include "web_http/web_test_support.h"

namespace vl::testing {
namespace {

// Returns the CRC32 of an embedded resource's bytes, the value the tables are expected to use in
// names and sums; a missing resource fails the test and yields 0 so the sums below can still be
// computed.
std::uint32_t ResourceCrc(const char* resource) {
  const TEmbeddedFile* f = FindEmbeddedFile(resource);
  EXPECT_NE(f, nullptr) << resource;
  return f ? Crc32(f->bytes.data(), f->bytes.size()) : 0;
}

// The names the client image table serves, in mixed case. Upper turns each into its resource name,
// e.g. "Cards1" becomes "CARDS1". VLTABLE is left out because it is served as "Table" plus its
// checksum.
const char* const kImageNames[] = {
    "Block",   "ChatStats", "Checked", "Chop",  "Close",   "CloseHover", "Grad16H",      "Grad32H",
    "Grad16",  "Grad20",    "Grad25",  "Grad30", "Grad35", "Grad40",     "Max",          "MaxHover",
    "Min",     "MinHover",  "VLLogo",  "Rabbit", "RadioChecked", "Resize", "RunTwice",   "Seat",
    "SeatEmpty", "TableIcons", "TotalPlate", "Unchecked", "Logo", "MobileIcon", "Loader", "Cards1",
    "Cards2",  "Cards3",    "Cards4",  "Chips", "Avatars"};

// Casts to unsigned char first, because std::toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(MemFiles, ClientTablesHoldTheEmbeddedFilesUnderTheirNamesAndSums) {
  TWebFiles files;
  TOnlineServer server(files);

  // The site table image is named "Table" followed by FormatHex8 of VLTABLE's CRC, and the image
  // names must be exactly kImageNames plus that one.
  const std::string table = "Table" + FormatHex8(ResourceCrc("VLTABLE"));
  std::set<std::string> expected(std::begin(kImageNames), std::end(kImageNames));
  expected.insert(table);
  const auto names = files.Images().Names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

  // The image checksum is a 32-bit sum of every image CRC, starting with VLTABLE's. Unsigned
  // addition wraps modulo 2^32, so the order of the terms does not matter.
  std::uint32_t imageSum = ResourceCrc("VLTABLE");
  for (const char* name : kImageNames) {
    imageSum += ResourceCrc(Upper(name).c_str());
    const auto file = files.Images().Find(name);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(file->FMime, std::string(name) == "Loader" ? "image/gif" : "image/png") << name;
    EXPECT_EQ(file->FSource, "Resource");
    // Embedded images carry the program file's date, not a file date of their own.
    EXPECT_EQ(file->FDate, ProgramFileDate());
  }
  EXPECT_EQ(GlobalVar().ImageCheckSum(), imageSum);
  EXPECT_EQ(files.TableID(), table);
  // With no operator final-table graphic, the final ID falls back to the site table ID.
  EXPECT_EQ(files.TableFinalID(), table);
  // 64 is the default count, matching the 8 x 8 AVATARS sheet.
  EXPECT_EQ(GlobalVar().AvatarCount(), 64);

  std::uint32_t audioSum = 0;
  // Sounds are served as "beep.ogg" and so on, while their resources are named without the dot,
  // e.g. "BEEPOGG". Six sounds in two formats give 12 entries.
  for (const char* sound : {"beep", "bet", "card", "check", "login", "pot"}) {
    for (const char* ext : {"ogg", "mp3"}) {
      const std::string name = std::string(sound) + "." + ext;
      const auto file = files.Sounds().Find(name);
      ASSERT_TRUE(file) << name;
      EXPECT_EQ(file->FMime, std::string(ext) == "ogg" ? "audio/ogg" : "audio/mpeg");
      audioSum += ResourceCrc(Upper(std::string(sound) + ext).c_str());
    }
  }
  EXPECT_EQ(files.Sounds().Count(), 12u);
  EXPECT_EQ(GlobalVar().AudioCheckSum(), audioSum);

  std::uint32_t clientSum = 0;
  for (const char* name : {"ClientHtm", "JQueryMinJs", "PokerMinCss", "PokerMinJs", "Manifest"}) {
    ASSERT_TRUE(files.ClientSources().Find(name)) << name;
    clientSum += ResourceCrc(Upper(name).c_str());
  }
  // The client version CRC is the wrapping sum of the five client source CRCs.
  EXPECT_EQ(files.ClientVersionCrc(), clientSum);
}

// Destroying the TOnlineServer empties the image, sound and client source tables, while the admin
// tables stay loaded.
TEST(MemFiles, FreeingAtStopKeepsTheAdminTables) {
  TWebFiles files;
  {
    TOnlineServer server(files);
    EXPECT_GT(files.Images().Count(), 0u);
  }
  EXPECT_EQ(files.Images().Count(), 0u);
  EXPECT_EQ(files.Sounds().Count(), 0u);
  EXPECT_EQ(files.ClientSources().Count(), 0u);
  std::uint32_t adminSum = 0;
  for (const char* name : {"AdminHtm", "AJQueryMinJs", "AdminMinCss", "AdminMinJs", "AManifest"}) {
    ASSERT_TRUE(files.AdminSources().Find(name)) << name;
    adminSum += ResourceCrc(Upper(name).c_str());
  }
  EXPECT_EQ(files.AdminVersionCrc(), adminSum);
  for (const char* name : {"Checked", "Drive", "Folder", "Loader", "MobileIcon", "Unchecked"})
    EXPECT_TRUE(files.AdminImages().Find(name)) << name;
  // The 18 admin images match the admin image set that the embedded style sheets may ask for; only
  // six are checked here by name.
  EXPECT_EQ(files.AdminImages().Count(), 18u);
}

TEST(MemFiles, OperatorImagesReplaceTheEmbeddedOnes) {
  TWebFiles files;
  TempFolder dir;
  WriteFileBytes(dir / "deck.png", "deck-bytes");
  WriteFileBytes(dir / "faces.png", "avatar-bytes");
  WriteFileBytes(dir / "final.jpg", "final-table");
  // The chip graphic points at a file that is never written, to exercise the fallback to the
  // embedded image.
  ScopedSetting deck(vtCardGraphic1, (dir / "deck.png").string()), avatars(vtAvatarGraphic, (dir / "faces.png").string()),
      count(vtAvatarCount, "12"), final(vtTableGraphicFinal, (dir / "final.jpg").string()),
      missing(vtChipGraphic, (dir / "gone.png").string());
  TOnlineServer server(files);

  const auto cards = files.Images().Find("Cards1");
  ASSERT_TRUE(cards);
  EXPECT_EQ(cards->FSource, "File");
  // FMem and FSize hold the replacement file's raw bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cards->FMem), cards->FSize), "deck-bytes");
  // The avatar count setting overrides the default of 64.
  EXPECT_EQ(GlobalVar().AvatarCount(), 12);

  // The final-table ID comes from the CRC of the file's 11 bytes, "final-table", so it differs
  // from the site table ID.
  const std::string finalID = "Table" + FormatHex8(Crc32("final-table", 11));
  EXPECT_EQ(files.TableFinalID(), finalID);
  // Only the final graphic was replaced, so TableID still comes from the embedded VLTABLE.
  EXPECT_EQ(files.TableID(), "Table" + FormatHex8(ResourceCrc("VLTABLE")));
  ASSERT_TRUE(files.Images().Find(finalID));
  // The MIME type comes from the ".jpg" extension.
  EXPECT_EQ(files.Images().Find(finalID)->FMime, "image/jpeg");

  // An unreadable replacement is reported; the embedded image stays.
  EXPECT_EQ(files.Images().Find("Chips")->FSource, "Resource");
  EXPECT_NE(LogData().GetAllErrors().find("Error loading image file " + (dir / "gone.png").string()),
            std::string::npos);
  // After the replacements, the global image sum still equals the table's own CRC sum.
  EXPECT_EQ(GlobalVar().ImageCheckSum(), files.Images().CrcSum());
}

// TableImageFor maps a table's graphic path to the image name it is served under, loading the file
// on first use.
TEST(MemFiles, ATablesOwnGraphicIsServedUnderItsOwnName) {
  TWebFiles files;
  TempFolder dir;
  const std::string felt = (dir / "felt.png").string(), gone = (dir / "gone.png").string();
  WriteFileBytes(dir / "felt.png", "felt-bytes");
  // Counts the error lines for the missing file. The log outlives each test, so the check below
  // compares against a count taken before the lookups.
  auto logged = [&] {
    const std::string errors = LogData().GetAllErrors();
    std::size_t count = 0;
    for (auto at = errors.find("Error loading image file " + gone); at != std::string::npos;
         at = errors.find("Error loading image file " + gone, at + 1))
      ++count;
    return count;
  };
  {
    TOnlineServer server(files);
    const std::string site = files.TableID();
    // An empty or all-blank path means the table uses the site image.
    EXPECT_EQ(files.TableImageFor(""), site);
    EXPECT_EQ(files.TableImageFor("  "), site);
    // "felt-bytes" is 10 bytes long.
    const std::string own = "Table" + FormatHex8(Crc32("felt-bytes", 10));
    EXPECT_EQ(files.TableImageFor(felt), own);
    const auto file = files.Images().Find(own);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->FMem), file->FSize), "felt-bytes");
    EXPECT_EQ(file->FMime, "image/png");
    // Read once per start: a file changed on disk keeps its first image.
    WriteFileBytes(dir / "felt.png", "new-felt");
    EXPECT_EQ(files.TableImageFor(felt), own);
    // A file that cannot be read leaves the site's image, reported once.
    const std::size_t before = logged();
    // Asks twice, yet only one error line may appear, so a failed path is remembered.
    EXPECT_EQ(files.TableImageFor(gone), site);
    EXPECT_EQ(files.TableImageFor(gone), site);
    EXPECT_EQ(logged(), before + 1);
  }
  // A new start reads the file again, so the changed content, 8 bytes, gives a new name.
  TOnlineServer again(files);
  EXPECT_EQ(files.TableImageFor(felt), "Table" + FormatHex8(Crc32("new-felt", 8)));
}

TEST(MemFiles, MimeTypesByExtension) {
  // The extension is matched without regard to case, as in ".HTML". A dot in a folder name does
  // not count, and unknown or absent extensions give application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/page.HTML", "text/html"}, {"x.css", "text/css"},         {"x.js", "application/javascript"},
      {"x.png", "image/png"},         {"x.jpeg", "image/jpeg"},      {"x.svg", "image/svg+xml"},
      {"noext", "application/octet-stream"}, {"x.unknownext", "application/octet-stream"},
      {"dir.d/file", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(MimeTypeForFile(name), mime) << name;
}

}  // namespace
}  // namespace vl::testing

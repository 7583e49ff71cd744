// The embedded resources: every file the servable tables name is present with
// its type, and the media and bundles have the shape their users rely on.

#include "web/embedded/embedded_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>

namespace vl {
namespace {

struct ExpectedFile {
  const char* resource;
  const char* mime;
};

// Client sources, images, sounds and admin sources, by resource name.
const ExpectedFile kExpected[] = {
    {"CLIENTHTM", "text/html"},
    {"JQUERYMINJS", "application/javascript"},
    {"POKERMINCSS", "text/css"},
    {"POKERMINJS", "application/javascript"},
    {"MANIFEST", "application/manifest+json"},
    {"ADMINHTM", "text/html"},
    {"AJQUERYMINJS", "application/javascript"},
    {"ADMINMINCSS", "text/css"},
    {"ADMINMINJS", "application/javascript"},
    {"AMANIFEST", "application/manifest+json"},
    {"BLOCK", "image/png"},
    {"CHATSTATS", "image/png"},
    {"CHECKED", "image/png"},
    {"CHOP", "image/png"},
    {"CLOSE", "image/png"},
    {"CLOSEHOVER", "image/png"},
    {"GRAD16H", "image/png"},
    {"GRAD32H", "image/png"},
    {"GRAD16", "image/png"},
    {"GRAD20", "image/png"},
    {"GRAD25", "image/png"},
    {"GRAD30", "image/png"},
    {"GRAD35", "image/png"},
    {"GRAD40", "image/png"},
    {"MAX", "image/png"},
    {"MAXHOVER", "image/png"},
    {"MIN", "image/png"},
    {"MINHOVER", "image/png"},
    {"VLLOGO", "image/png"},
    {"RABBIT", "image/png"},
    {"RADIOCHECKED", "image/png"},
    {"RESIZE", "image/png"},
    {"RUNTWICE", "image/png"},
    {"SEAT", "image/png"},
    {"SEATEMPTY", "image/png"},
    {"TABLEICONS", "image/png"},
    {"TOTALPLATE", "image/png"},
    {"UNCHECKED", "image/png"},
    {"LOGO", "image/png"},
    {"MOBILEICON", "image/png"},
    {"LOADER", "image/gif"},
    {"CARDS1", "image/png"},
    {"CARDS2", "image/png"},
    {"CARDS3", "image/png"},
    {"CARDS4", "image/png"},
    {"CHIPS", "image/png"},
    {"AVATARS", "image/png"},
    {"VLTABLE", "image/png"},
    {"DRIVE", "image/png"},
    {"FOLDER", "image/png"},
    {"BEEPOGG", "audio/ogg"},
    {"BETOGG", "audio/ogg"},
    {"CARDOGG", "audio/ogg"},
    {"CHECKOGG", "audio/ogg"},
    {"LOGINOGG", "audio/ogg"},
    {"POTOGG", "audio/ogg"},
    {"BEEPMP3", "audio/mpeg"},
    {"BETMP3", "audio/mpeg"},
    {"CARDMP3", "audio/mpeg"},
    {"CHECKMP3", "audio/mpeg"},
    {"LOGINMP3", "audio/mpeg"},
    {"POTMP3", "audio/mpeg"},
};

bool StartsWith(const TEmbeddedFile& f, std::string_view prefix) { return f.Text().substr(0, prefix.size()) == prefix; }

bool Contains(const TEmbeddedFile& f, std::string_view needle) { return f.Text().find(needle) != std::string_view::npos; }

std::uint32_t BigEndian32(const TEmbeddedFile& f, std::size_t at) {
  return (std::uint32_t{f.bytes[at]} << 24) | (std::uint32_t{f.bytes[at + 1]} << 16) |
         (std::uint32_t{f.bytes[at + 2]} << 8) | std::uint32_t{f.bytes[at + 3]};
}

struct Size {
  std::uint32_t width, height;
};

Size PngSize(const TEmbeddedFile& f) {
  // The IHDR chunk always comes first: signature, length, "IHDR", width, height.
  EXPECT_GE(f.bytes.size(), 24u);
  EXPECT_EQ(f.Text().substr(12, 4), "IHDR") << f.name;
  return {BigEndian32(f, 16), BigEndian32(f, 20)};
}

const TEmbeddedFile& Get(std::string_view name) {
  const TEmbeddedFile* f = FindEmbeddedFile(name);
  if (!f) throw std::runtime_error("missing resource " + std::string(name));
  return *f;
}

TEST(EmbeddedFiles, EveryListedFileIsPresentWithItsType) {
  for (const auto& e : kExpected) {
    const TEmbeddedFile* f = FindEmbeddedFile(e.resource);
    ASSERT_NE(f, nullptr) << e.resource;
    EXPECT_EQ(f->name, e.resource);
    EXPECT_EQ(f->mime, e.mime) << e.resource;
    EXPECT_FALSE(f->bytes.empty()) << e.resource;
    // The byte after the data is a NUL, so text resources are safe as C strings.
    EXPECT_EQ(f->bytes.data()[f->bytes.size()], 0) << e.resource;
  }
}

TEST(EmbeddedFiles, LookupIgnoresCaseAndRejectsUnknownNames) {
  EXPECT_EQ(FindEmbeddedFile("PokerMinJs"), FindEmbeddedFile("POKERMINJS"));
  EXPECT_EQ(FindEmbeddedFile("vltable"), FindEmbeddedFile("VLTABLE"));
  EXPECT_EQ(FindEmbeddedFile("CARDS"), nullptr);     // a prefix of CARDS1
  EXPECT_EQ(FindEmbeddedFile("CARDS10"), nullptr);   // longer than any name
  EXPECT_EQ(FindEmbeddedFile(""), nullptr);
  EXPECT_EQ(FindEmbeddedFile("Table"), nullptr);     // served as Table+CRC, embedded as VLTABLE
}

TEST(EmbeddedFiles, ListIsSortedAndUnique) {
  std::set<std::string_view> names;
  std::string_view previous;
  for (const auto& f : EmbeddedFiles()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_LT(previous, f.name);
    previous = f.name;
    EXPECT_EQ(FindEmbeddedFile(f.name), &f);
  }
  EXPECT_GE(names.size(), std::size(kExpected));
}

TEST(EmbeddedFiles, MediaHaveTheirFormatsSignatures) {
  for (const auto& f : EmbeddedFiles()) {
    if (f.mime == "image/png") {
      EXPECT_TRUE(StartsWith(f, "\x89PNG\r\n\x1a\n")) << f.name;
    } else if (f.mime == "image/gif") {
      EXPECT_TRUE(StartsWith(f, "GIF89a")) << f.name;
    } else if (f.mime == "audio/ogg") {
      EXPECT_TRUE(StartsWith(f, "OggS")) << f.name;
      EXPECT_TRUE(Contains(f, "\x01vorbis")) << f.name;
    } else if (f.mime == "audio/mpeg") {
      // An ID3 tag or straight away an MPEG frame sync.
      const bool frame = f.bytes.size() > 1 && f.bytes[0] == 0xFF && (f.bytes[1] & 0xE0) == 0xE0;
      EXPECT_TRUE(StartsWith(f, "ID3") || frame) << f.name;
    }
  }
}

TEST(EmbeddedFiles, SpriteSheetsFollowTheirGrids) {
  // Card decks: 13 ranks across, 4 suits down, the back in a fifth row.
  const Size deck = PngSize(Get("CARDS1"));
  EXPECT_EQ(deck.width % 13, 0u);
  EXPECT_EQ(deck.height % 5, 0u);
  for (const char* name : {"CARDS2", "CARDS3", "CARDS4"}) {
    const Size s = PngSize(Get(name));
    EXPECT_EQ(s.width, deck.width) << name;
    EXPECT_EQ(s.height, deck.height) << name;
  }
  // 64 avatars in an 8 x 8 grid of square cells.
  const Size avatars = PngSize(Get("AVATARS"));
  EXPECT_EQ(avatars.width, avatars.height);
  EXPECT_EQ(avatars.width % 8, 0u);
  const Size icon = PngSize(Get("MOBILEICON"));
  EXPECT_EQ(icon.width, 128u);
  EXPECT_EQ(icon.height, 128u);
  // Each GradN strip is N pixels tall; each GradNH is N pixels wide.
  for (unsigned n : {16u, 20u, 25u, 30u, 35u, 40u}) {
    EXPECT_EQ(PngSize(Get("GRAD" + std::to_string(n))).height, n);
  }
  EXPECT_EQ(PngSize(Get("GRAD16H")).width, 16u);
  EXPECT_EQ(PngSize(Get("GRAD32H")).width, 32u);
}

// Names the style sheets ask for through an image route ("Image?Name=X").
std::set<std::string> ImageReferences(std::string_view css, std::string_view route) {
  std::set<std::string> names;
  const std::string key = std::string(route) + "?Name=";
  for (auto at = css.find(key); at != std::string_view::npos; at = css.find(key, at + 1)) {
    // "Image?Name=" also ends "AdminImage?Name="; count only the route asked for.
    if (at > 0 && std::isalpha(static_cast<unsigned char>(css[at - 1]))) continue;
    auto end = at + key.size();
    while (end < css.size() && std::isalnum(static_cast<unsigned char>(css[end]))) ++end;
    // A name built at run time ("Image?Name=${...}") cannot be checked here.
    if (end > at + key.size()) names.insert(std::string(css.substr(at + key.size(), end - at - key.size())));
  }
  return names;
}

TEST(EmbeddedFiles, AppsDefineTheirStartFunctionsAndUseOnlyServedImages) {
  EXPECT_TRUE(Contains(Get("POKERMINJS"), "window.poker="));
  EXPECT_TRUE(Contains(Get("ADMINMINJS"), "window.admin="));
  // The fragments hold the elements the start functions render into.
  EXPECT_TRUE(Contains(Get("CLIENTHTM"), "id=\"vl_client\""));
  EXPECT_TRUE(Contains(Get("ADMINHTM"), "id=\"vl_admin\""));
  EXPECT_TRUE(Contains(Get("MANIFEST"), "\"Image?Name=MobileIcon\""));
  EXPECT_TRUE(Contains(Get("AMANIFEST"), "\"AdminImage?Name=MobileIcon\""));
  // The page's jQuery file is jQuery itself.
  EXPECT_TRUE(Contains(Get("JQUERYMINJS"), "jQuery"));
  EXPECT_TRUE(Contains(Get("AJQUERYMINJS"), "jQuery"));

  // Each side may only ask for images its own image table serves.
  const std::set<std::string> clientImages = {
      "Block", "ChatStats", "Checked", "Chop", "Close", "CloseHover", "Grad16H", "Grad32H", "Grad16",
      "Grad20", "Grad25", "Grad30", "Grad35", "Grad40", "Max", "MaxHover", "Min", "MinHover", "VLLogo",
      "Rabbit", "RadioChecked", "Resize", "RunTwice", "Seat", "SeatEmpty", "TableIcons", "TotalPlate",
      "Unchecked", "Logo", "MobileIcon", "Loader", "Cards1", "Cards2", "Cards3", "Cards4", "Chips", "Avatars"};
  const std::set<std::string> adminImages = {
      "Checked", "Close", "CloseHover", "Drive", "Folder", "Grad16H", "Grad32H", "Grad16", "Grad20",
      "Grad25", "Grad30", "Grad35", "Grad40", "Loader", "MobileIcon", "RadioChecked", "Resize", "Unchecked"};
  struct Side {
    const char* source;
    const char* route;
    const char* otherRoute;
    const std::set<std::string>& served;
  };
  for (const Side& side : {Side{"POKERMINCSS", "Image", "AdminImage", clientImages},
                           Side{"POKERMINJS", "Image", "AdminImage", clientImages},
                           Side{"ADMINMINCSS", "AdminImage", "Image", adminImages},
                           Side{"ADMINMINJS", "AdminImage", "Image", adminImages}}) {
    const auto text = Get(side.source).Text();
    EXPECT_TRUE(ImageReferences(text, side.otherRoute).empty()) << side.source;
    for (const auto& name : ImageReferences(text, side.route)) {
      EXPECT_TRUE(side.served.count(name)) << side.source << " asks for " << name;
    }
  }
  EXPECT_FALSE(ImageReferences(Get("POKERMINCSS").Text(), "Image").empty());
  EXPECT_FALSE(ImageReferences(Get("ADMINMINCSS").Text(), "AdminImage").empty());
}

}  // namespace
}  // namespace vl

// PlayerData.db: transactions and their listing, notes with their scrambling,
// client settings, expiry, and a store that is not ready.

#include "accounts/player_data.h"

#include <gmock/gmock.h>

#include "accounts_fixture.h"
#include "core/helpers/datetime.h"
#include "platform/clock.h"

namespace vl::testing {
namespace {

using ::testing::ElementsAre;

class PlayerDataTest : public AccountsTest {};

// Empty text stays empty in both directions, with no Base64 padding or line break added.
TEST_F(PlayerDataTest, NoteScramblingRoundTrips) {
  EXPECT_EQ(TPlayerData::NoteEncrypt(""), "");
  EXPECT_EQ(TPlayerData::NoteDecrypt(""), "");
  // "A" XOR 1 is "@".
  EXPECT_EQ(TPlayerData::NoteEncrypt("A"), "QA==");

  std::string plain;
  // Builds 300 bytes cycling through the 26 lower-case letters, long enough to wrap several Base64
  // lines.
  for (int i = 0; i < 300; ++i) plain += static_cast<char>('a' + i % 26);
  // Every 3 bytes become 4 characters, so 300 bytes give 400 characters before any line breaks are
  // counted.
  const std::string scrambled = TPlayerData::NoteEncrypt(plain);  // 400 Base64 characters
  std::vector<std::string> lines;
  std::size_t start = 0, crlf;
  // Splits on CRLF; whatever follows the last break is left from start onward and checked
  // separately.
  while ((crlf = scrambled.find("\r\n", start)) != std::string::npos) {
    lines.push_back(scrambled.substr(start, crlf - start));
    start = crlf + 2;
  }
  // 400 characters broken every 76 give five full lines (5 × 76 = 380) and a last line of 20 with
  // no break after it.
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), 76u);
  EXPECT_EQ(scrambled.substr(start).size(), 20u);
  // Decoding must drop the inserted CRLFs to return the original 300 bytes.
  EXPECT_EQ(TPlayerData::NoteDecrypt(scrambled), plain);

  // Exactly one full line still ends with its line break; byte 256 wraps the key.
  const std::string fiftySeven(57, 'x');
  // 57 bytes encode to exactly 76 characters, so this text fills one line and nothing more.
  EXPECT_TRUE(TPlayerData::NoteEncrypt(fiftySeven).ends_with("\r\n"));
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "é";  // 400 bytes: past the key's wrap at 256
  // Multi-byte UTF-8 must round-trip byte for byte, including the 400-byte text whose bytes run
  // past where the key wraps.
  for (const std::string& text : {std::string("Zoë bluffs ♠ on the river 🂡"), accents}) {
    EXPECT_EQ(TPlayerData::NoteDecrypt(TPlayerData::NoteEncrypt(text)), text);
  }
}

TEST_F(PlayerDataTest, NotesAndSettings) {
  // The embedded quotes let the JSON listing below be checked for escaping.
  Data().SaveNote("amy", "Bob", "3", "No", "calls \"everything\"", true);
  Data().SaveNote("amy", "cid", "0", "Yes", "", true);  // no label, chat on, no text: nothing to keep
  // The "*labels*" subject holds the label names as a JSON array rather than a player's note.
  Data().SaveNote("amy", "*labels*", "0", "Yes", "[\"None\",\"Fish\",\"Shark\"]", false);
  Data().SaveSettings("amy", "{\"Sound\":true}");
  // Flush comes before Query so that the file read directly holds the saves.
  Data().Flush();
  // Only two rows exist because the note for "cid" was dropped and never stored.
  EXPECT_THAT(Query("PlayerData.db", "SELECT Subject FROM Notes ORDER BY Subject"), ElementsAre("*labels*", "Bob"));

  const TNotesJson notes = Data().GetNotes("amy");
  EXPECT_EQ(notes.count, 2);
  // Row order in the JSON listing is not fixed, so either order of the two subjects passes.
  EXPECT_THAT(notes.subject, ::testing::AnyOf("[\"Bob\",\"*labels*\"]", "[\"*labels*\",\"Bob\"]"));
  // Inside the JSON string, the note's own quotes appear backslash-escaped.
  EXPECT_NE(notes.note.find("\"calls \\\"everything\\\"\""), std::string::npos) << notes.note;

  // The API listing leaves out the "*labels*" row, which makes its count 1. It returns the note
  // scrambled and splits the label names into a list of their own.
  const TNotesLists api = Data().GetNotesAPI("amy");
  EXPECT_EQ(api.count, 1);
  EXPECT_THAT(api.subject, ElementsAre("Bob"));
  EXPECT_THAT(api.note, ElementsAre(TPlayerData::NoteEncrypt("calls \"everything\"")));
  EXPECT_THAT(api.labels, ElementsAre("None", "Fish", "Shark"));

  Data().SaveNote("amy", "Bob", "0", "Yes", "", true);  // cleared: the row goes
  Data().Flush();
  EXPECT_EQ(Data().GetNotes("amy").count, 1);

  // Settings come back exactly as saved, and a player with none gets "{}".
  EXPECT_EQ(Data().GetSettings("amy"), "{\"Sound\":true}");
  EXPECT_EQ(Data().GetSettings("Bob"), "{}");
  Data().DeleteSettings("amy");
  Data().Flush();
  EXPECT_EQ(Data().GetSettings("amy"), "{}");
}

// A whole set of notes (the notes import): labels padded to ten names after
// the nameless label 0 and kept scrambled like the client keeps them, which
// the API's listing reads back; notes given scrambled are stored as given.
TEST_F(PlayerDataTest, NotesSetReplacesAndKeepsLabelsReadable) {
  Data().SaveNote("amy", "Old", "1", "Yes", "gone", true);
  TNotesLists set;
  set.labels = {"Fish", "Shark"};
  set.subject = {"Bob"};
  set.color = {"2"};
  set.chat = {"No"};
  set.note = {TPlayerData::NoteEncrypt("nit")};
  set.count = 1;
  // With the third argument true, the earlier "Old" note is gone afterwards, as the query below
  // shows.
  Data().SaveNotesSet("amy", set, true, true);
  Data().Flush();
  EXPECT_THAT(Query("PlayerData.db", "SELECT Subject FROM Notes ORDER BY Subject"), ElementsAre("*labels*", "Bob"));
  const TNotesLists api = Data().GetNotesAPI("amy");
  // Eleven entries: the nameless label 0, then Fish and Shark, then eight empty names padding the
  // list to ten after label 0.
  EXPECT_THAT(api.labels, ElementsAre("", "Fish", "Shark", "", "", "", "", "", "", "", ""));
  EXPECT_THAT(api.note, ElementsAre(TPlayerData::NoteEncrypt("nit")));
  // GetNotes shows the labels readable, starting with the empty label 0.
  EXPECT_NE(Data().GetNotes("amy").note.find(R"([\"\",\"Fish\",\"Shark\",)"), std::string::npos);

  set.labels.clear();  // no labels: the row goes; without Replace the notes stay
  set.subject = {"Cid"};
  set.note = {"plain"};
  // With no labels, the "*labels*" row is removed. Bob's note stays because the third argument is
  // false, and Cid's is added.
  Data().SaveNotesSet("amy", set, false, false);
  Data().Flush();
  EXPECT_THAT(Query("PlayerData.db", "SELECT Subject FROM Notes ORDER BY Subject"), ElementsAre("Bob", "Cid"));
  // With the last argument false, a note given as plain text comes back from the API scrambled.
  EXPECT_THAT(Data().GetNotesAPI("amy").note, ::testing::Contains(TPlayerData::NoteEncrypt("plain")));
}

TEST_F(PlayerDataTest, TransactionsAreFoundAndDeletedWhateverTheLetterCase) {
  ScopedSettings settings;
  // Players with non-ASCII names check the case-insensitive match beyond plain ASCII.
  for (const char* player : {"Zoë", "amy", "Ünal"}) Data().AddTransaction(player, "Primary", "5", "5", "Bonus");
  // A Ticket entry with an empty balance shows up as "" in the balance list.
  Data().AddTransaction("amy", "Ticket", "+Sat1", "", "Prize");
  Data().Flush();
  const std::string from = "0000-00-00 00:00:00", to = "9999-12-31 23:59:59";

  // Matching trims the surrounding spaces and ignores letter case, so "  AMY " finds both of amy's
  // rows in the order they were added.
  auto listing = Data().GetTransactions(from, to, "  AMY ", false);
  EXPECT_EQ(listing.count, 2);
  EXPECT_EQ(listing.player, "[\"amy\",\"amy\"]");
  EXPECT_EQ(listing.change, "[\"5\",\"+Sat1\"]");
  EXPECT_EQ(listing.balance, "[\"5\",\"\"]");
  EXPECT_EQ(Data().GetTransactions(from, to, "ZOË", false).player, "[\"Zoë\"]");
  // An empty player matches every row: 3 Bonus rows plus the Ticket row give 4.
  EXPECT_EQ(Data().GetTransactions(from, to, "", false).count, 4);
  // An upper bound earlier than every row's date lists nothing.
  EXPECT_EQ(Data().GetTransactions(from, "2000-01-01 00:00:00", "", false).count, 0);

  const auto utc = Data().GetTransactions(from, to, "ünal", true);
  const std::string local = Data().GetTransactions(from, to, "ünal", false).date;
  // substr(2, 19) skips the leading [" and takes the 19-character "YYYY-MM-DD HH:MM:SS" date.
  // Converted to UTC, it must equal what the UTC listing returns.
  EXPECT_EQ(utc.date, "[\"" + LocalTextToUtc(local.substr(2, 19)) + "\"]");

  Data().DeleteTransactions("ÜNAL");
  Data().Flush();
  EXPECT_EQ(Data().GetTransactions(from, to, "", false).count, 3);

  // With the transaction log setting turned off, AddTransaction records nothing and the count
  // stays at 3.
  settings.Set(vtDBTransLog, "No");
  Data().AddTransaction("amy", "Primary", "1", "6", "Bonus");
  Data().Flush();
  EXPECT_EQ(Data().GetTransactions(from, to, "", false).count, 3);
}

TEST_F(PlayerDataTest, OldTransactionsExpire) {
  ScopedSettings settings;
  ManualClock clock(1'700'000'000'000);
  ScopedClock scoped(clock);
  Data().AddTransaction("amy", "Primary", "1", "1", "old");
  clock.Advance(20 * kMsPerDay);
  Data().AddTransaction("amy", "Primary", "1", "2", "newer");
  clock.Advance(11 * kMsPerDay);  // the first is now 31 days old, the second 11
  Data().ExpireTransactions();    // DBTransDays 0 keeps everything
  settings.Set(vtDBTransDays, "30");
  // With 30 days, the 31-day-old row goes and the 11-day-old row stays.
  Data().ExpireTransactions();
  Data().Flush();
  EXPECT_THAT(Query("PlayerData.db", "SELECT Source FROM Transactions"), ElementsAre("newer"));
}

TEST_F(PlayerDataTest, WrongVersionKeepsTheStoreShut) {
  Data().Close();
  { TDatabase(dir_ / "PlayerData.db", TDatabase::OpenMode::kExisting).Exec("UPDATE Meta SET Value = '7.01'"); }
  const std::string before = ReadFileBytes(dir_ / "PlayerData.db");
  TPlayerData data(log_);
  // OpenDB reports the refusal as text naming the version found, and the store stays shut.
  EXPECT_EQ(data.OpenDB(dir_.Path()), "Unexpected PlayerData.db version found: 7.01");
  EXPECT_FALSE(data.DBReady());
  // Writes to a store that is not ready are dropped without error.
  data.AddTransaction("amy", "Primary", "1", "1", "x");
  data.SaveNote("amy", "Bob", "1", "Yes", "x", true);
  data.SaveSettings("amy", "{}");
  // Reads return empty forms: "[]" lists, zero counts and "{}" settings.
  EXPECT_EQ(data.GetNotes("amy").subject, "[]");
  EXPECT_EQ(data.GetNotes("amy").count, 0);
  EXPECT_EQ(data.GetNotesAPI("amy").count, 0);
  EXPECT_EQ(data.GetSettings("amy"), "{}");
  EXPECT_EQ(data.GetTransactions("0", "9", "", false).date, "[]");
  EXPECT_EQ(data.Vacuum(), "PlayerData.db not open");
  data.Close();
  // The file is unchanged byte for byte, so neither the dropped writes nor Close touched it.
  EXPECT_EQ(ReadFileBytes(dir_ / "PlayerData.db"), before);
}

TEST_F(PlayerDataTest, VacuumAndWriterThread) {
  EXPECT_TRUE(Data().WriterRunning());
  // An empty string means the vacuum succeeded.
  EXPECT_EQ(Data().Vacuum(), "");
  EXPECT_EQ(Accounts().Vacuum(), "");
  {
    auto held = Data().LockDatabase();  // as a file download would
    // The save is called while the database lock is held and must return. The later Flush then
    // leaves no write pending.
    Data().SaveSettings("amy", "{}");
  }
  Data().Flush();
  EXPECT_EQ(Data().PendingWrites(), 0u);
  Data().Close();
  // Close stops the writer thread, and Vacuum afterwards reports the store as not open.
  EXPECT_FALSE(Data().WriterRunning());
  EXPECT_EQ(Data().Vacuum(), "PlayerData.db not open");
}

}  // namespace
}  // namespace vl::testing

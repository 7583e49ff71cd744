/*
 * Stores each player's notes, client settings and transaction log in one SQLite file, written
 * through a queued writer. TPlayerData keeps the current store behind a mutex and hands out shared
 * pointers, so OpenDB and Close can replace it while other threads queue or read. Writes go
 * through Queue or QueueGroup and return at once. The Get methods read directly, and some of them
 * flush the queue first. Player names are compared through vl_fold, a SQL function registered on
 * load that applies FoldKey. Note texts are stored scrambled and base64-encoded by NoteEncrypt and
 * read back by NoteDecrypt.
 */
#include "accounts/player_data.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include "core/db/queued_store.h"
#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/objects/vl_object.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {

namespace {

// The name FoldFunction is registered under; it must match every statement that calls vl_fold.
constexpr const char* kFoldFunction = "vl_fold";
// Subject of the row that holds the client's label list instead of a note.
constexpr const char* kLabelsSubject = "*labels*";

// vl_fold(text): the registry's case folding, so that SQL compares player
// names the way the accounts registry does (lower() folds ASCII only).
void FoldFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // A wrong argument count or SQL NULL gives NULL, and NULL equals nothing, so such rows never
  // match a rename or delete.
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // Uses the byte length rather than a terminator. SQLITE_TRANSIENT makes SQLite copy the result
  // before folded goes out of scope.
  const std::string folded = FoldKey(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// XORs each byte with its 1-based position modulo 256: byte 0 with 1, byte 255 with 0, byte 256
// with 1. Applying it twice restores the input, which is why both NoteEncrypt and NoteDecrypt call
// it.
void Scramble(std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>((i + 1) & 0xFF));
  }
}

class TPlayerDataStore final : public TQueuedStore {
 public:
  // The CREATE statements give the schema; the named statements are what Queue and QueueGroup pick
  // by their first argument.
  explicit TPlayerDataStore(TLogData& log)
      : TQueuedStore(
            TPlayerData::kFileName, "VL_PlayerData",
            {"CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, PRIMARY KEY (Author, "
             "Subject))",
             "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT)",
             "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, Source "
             "TEXT)",
             "CREATE INDEX Date_Player ON Transactions (Date, Player)"},
            {{"AddTransaction",
              "INSERT INTO Transactions (Date, Player, Currency, Change, Balance, Source) VALUES(?, ?, ?, ?, ?, ?)"},
             {"DeleteNotes", "DELETE FROM Notes WHERE Author = ?"},
             {"DeleteNotesSubject", "DELETE FROM Notes WHERE Author = ? OR Subject = ?"},
             {"DeleteSettings", "DELETE FROM Settings WHERE Player = ?"},
             {"DeleteTransactions", "DELETE FROM Transactions WHERE vl_fold(Player) = ?"},
             {"ExpireTransactions", "DELETE FROM Transactions WHERE Date < ?"},
             {"SaveNote", "REPLACE INTO Notes (Author, Subject, Color, Chat, Note) VALUES(?, ?, ?, ?, ?)"},
             {"SaveNoteDelete", "DELETE FROM Notes WHERE Author = ? AND Subject = ?"},
             {"SaveSettings", "REPLACE INTO Settings (Player, Value) VALUES(?, ?)"},
             // A renamed account's rows; a row already under the new name
             // gives way rather than failing the write (which would stop the
             // writer for the rest of the run).
             {"RenameNotesAuthor", "UPDATE OR REPLACE Notes SET Author = ? WHERE vl_fold(Author) = ?"},
             {"RenameNotesSubject", "UPDATE OR REPLACE Notes SET Subject = ? WHERE vl_fold(Subject) = ?"},
             {"RenameSettings", "UPDATE OR REPLACE Settings SET Player = ? WHERE vl_fold(Player) = ?"},
             {"RenameTransactions", "UPDATE Transactions SET Player = ? WHERE vl_fold(Player) = ?"}},
            log) {}

 protected:
  void LoadRows(TDatabase& db, bool) override {
    // Registers vl_fold on this connection, which every statement calling vl_fold needs. A failure
    // throws TDbError.
    const int rc = sqlite3_create_function_v2(db.Handle(), kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, &FoldFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw TDbError(rc, "Cannot register " + std::string(kFoldFunction));
  }
};

// Appends one quoted item to a JSON array under construction ("[" so far).
void AppendItem(std::string& array, std::string_view text) {
  // A size above 1 means an item already follows the "[", so a comma goes before the next one.
  if (array.size() > 1) array += ',';
  AppendJsonQuote(array, text);
}

}  // namespace

TPlayerData::TPlayerData(TLogData& log) : TQueuedStoreOwner(kFileName), log_(log) {}

// Closing on destruction stops the current store's writer along with the object.
TPlayerData::~TPlayerData() { Close(); }

std::shared_ptr<TQueuedStore> TPlayerData::Current() const {
  // Returns a copy of the pointer, so the store stays alive for the caller even if Close or OpenDB
  // replaces it meanwhile.
  std::lock_guard lock(lock_);
  return current_;
}

// The old store is closed first. The new one opens outside the lock and is published only after
// Open returns, so Current never hands out a store still opening. The store is installed whatever
// Open reports; DBReady tells whether it is usable.
std::string TPlayerData::OpenDB(const std::filesystem::path& dataFolder) {
  Close();
  auto open = std::make_shared<TPlayerDataStore>(log_);
  const std::string message = open->Open(dataFolder);
  std::lock_guard lock(lock_);
  current_ = std::move(open);
  return message;
}

void TPlayerData::Close() {
  // The store is taken out under the lock but its writer stops outside it, so callers of Current
  // are not held up while that happens.
  std::shared_ptr<TQueuedStore> old;
  {
    std::lock_guard lock(lock_);
    old = std::move(current_);
  }
  if (old) old->StopWriter();
}

bool TPlayerData::DBReady() const {
  auto current = Current();
  return current && current->DBReady();
}

void TPlayerData::Queue(const std::string& statement, std::vector<std::string> values) {
  auto current = Current();
  // Dropped without notice when no store is installed.
  if (current) current->Queue(statement, std::move(values));
}

void TPlayerData::AddTransaction(const std::string& Player, std::string_view Currency, const std::string& Change,
                                 const std::string& Balance, const std::string& Source) {
  // Nothing is recorded while vtDBTransLog is off; the row's Date is the current local time.
  if (!SysVar(vtDBTransLog).GetbValue()) return;
  Queue("AddTransaction", {FormatDateTime(19, NowLocal()), Player, std::string(Currency), Change, Balance, Source});
}

void TPlayerData::AddTransactions(const std::vector<TTransactionLine>& lines) {
  // One group with one shared date, so all lines of a booking carry the same time and are written
  // together.
  if (lines.empty() || !SysVar(vtDBTransLog).GetbValue()) return;
  auto current = Current();
  if (!current) return;
  const std::string date = FormatDateTime(19, NowLocal());
  std::vector<TDbRequest> group;
  group.reserve(lines.size());
  for (const TTransactionLine& line : lines) {
    group.push_back(TDbRequest{
        "AddTransaction", {date, line.player, std::string(line.currency), line.change, line.balance, line.source}});
  }
  current->QueueGroup(std::move(group));
}

void TPlayerData::ExpireTransactions() {
  const std::int64_t days = SysVar(vtDBTransDays).GetiValue();
  // Deletes rows older than vtDBTransDays days; 0 or less keeps every row. With 30 the cutoff is
  // now minus 30 × kMsPerDay.
  if (days <= 0) return;
  Queue("ExpireTransactions", {FormatDateTime(19, NowLocal() - days * kMsPerDay)});
}

// Matches on the folded name, so rows under any case variant of the name go.
void TPlayerData::DeleteTransactions(const std::string& Player) { Queue("DeleteTransactions", {FoldKey(Player)}); }

void TPlayerData::SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                           const std::string& Chat, const std::string& Note, bool Encrypt) {
  // A note at its defaults (color "0", chat "Yes", empty text) is not kept: its row is deleted
  // instead of written.
  if (Color != "0" || Chat != "Yes" || !Note.empty()) {
    Queue("SaveNote", {Author, Subject, Color, Chat, Encrypt ? NoteEncrypt(Note) : Note});
  } else {
    Queue("SaveNoteDelete", {Author, Subject});
  }
}

void TPlayerData::SaveNotesSet(const std::string& Author, const TNotesLists& Notes, bool Replace, bool Encrypted) {
  // With Replace, all of the author's rows go first, so subjects absent from Notes disappear. The
  // labels row is always saved; with no labels its empty text makes SaveNote delete it.
  if (Replace) DeleteNotes(Author, false);
  std::string labels;
  if (!Notes.labels.empty()) {
    // An empty first item, then the labels, then empty items up to 11 entries: three labels give
    // "", the three, and seven more "".
    std::vector<std::string> names{""};
    names.insert(names.end(), Notes.labels.begin(), Notes.labels.end());
    while (names.size() < 11) names.emplace_back();
    labels = JsonArray(names, true);
  }
  // Scrambled like every note row, as the client saves and reads it.
  SaveNote(Author, kLabelsSubject, "0", "Yes", labels, true);
  // Encrypted means the notes arrive already scrambled, so only plain ones are scrambled here.
  // Notes.count bounds the loop, so each parallel list must hold at least count items.
  for (int i = 0; i < Notes.count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    SaveNote(Author, Notes.subject[n], Notes.color[n], Notes.chat[n], Notes.note[n], !Encrypted);
  }
}

void TPlayerData::DeleteNotes(const std::string& Player, bool SubjectToo) {
  // SubjectToo also removes notes other players wrote about this player.
  if (SubjectToo) {
    Queue("DeleteNotesSubject", {Player, Player});
  } else {
    Queue("DeleteNotes", {Player});
  }
}

void TPlayerData::SaveSettings(const std::string& Player, const std::string& Value) {
  Queue("SaveSettings", {Player, Value});
}

void TPlayerData::DeleteSettings(const std::string& Player) { Queue("DeleteSettings", {Player}); }

void TPlayerData::RenamePlayer(const std::string& OldName, const std::string& NewName) {
  auto current = Current();
  // Nothing is queued without a store or for an unchanged name.
  if (!current || OldName == NewName) return;
  const std::string old = FoldKey(OldName);
  // The old name is matched folded, and all four updates go in one group. Notes and Settings use
  // OR REPLACE; Transactions has no key a rename could collide with.
  current->QueueGroup({{"RenameNotesAuthor", {NewName, old}},
                       {"RenameNotesSubject", {NewName, old}},
                       {"RenameSettings", {NewName, old}},
                       {"RenameTransactions", {NewName, old}}});
}

TNotesJson TPlayerData::GetNotes(const std::string& Author) {
  // Each column becomes its own JSON array text, filled in step so index n of each refers to the
  // same row. Without a ready store the fields come back untouched, without brackets.
  TNotesJson out;
  auto current = Current();
  if (!current || !current->DBReady()) return out;
  out.subject = out.color = out.chat = out.note = "[";
  try {
    current->Read([&](TDatabase& db) {
      TStatement st = db.Prepare("SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
      st.Bind(1, Author);
      while (st.NextRow()) {
        AppendItem(out.subject, st.ColumnText(0));
        AppendItem(out.color, st.ColumnText(1));
        AppendItem(out.chat, st.ColumnText(2));
        AppendItem(out.note, NoteDecrypt(st.ColumnText(3)));
        ++out.count;
      }
    });
  } catch (const std::exception& e) {
    // The error is logged and the arrays are still closed below, so the caller receives
    // well-formed, possibly shorter arrays.
    log_.AddError(std::string("PlayerData.GetNotes error: ") + e.what());
  }
  for (std::string* s : {&out.subject, &out.color, &out.chat, &out.note}) *s += ']';
  return out;
}

// Note texts come back as stored, not decoded. The labels row is not listed among the notes; its
// items go into out.labels.
TNotesLists TPlayerData::GetNotesAPI(const std::string& Author) {
  TNotesLists out;
  auto current = Current();
  if (!current || !current->DBReady()) return out;
  // Notes just stored are queued for the writer: a set followed by a get
  // must read them.
  current->Flush();
  try {
    current->Read([&](TDatabase& db) {
      TStatement st = db.Prepare("SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
      st.Bind(1, Author);
      while (st.NextRow()) {
        std::string subject = st.ColumnText(0);
        std::string note = st.ColumnText(3);
        if (subject != kLabelsSubject) {
          out.subject.push_back(std::move(subject));
          out.color.push_back(st.ColumnText(1));
          out.chat.push_back(st.ColumnText(2));
          out.note.push_back(std::move(note));
          ++out.count;
          continue;
        }
        if (note.empty()) continue;
        // The client stores its labels scrambled like its notes.
        if (!note.starts_with("[")) note = NoteDecrypt(note);
        // Strips the outer [" and "], then splits at each "," sequence: ["a","b"] gives labels a
        // and b. Items keep any JSON escapes. The empty first item SaveNotesSet writes comes back
        // as an empty first label.
        if (note.size() >= 4 && note.starts_with("[\"") && note.ends_with("\"]")) note = note.substr(2, note.size() - 4);
        std::size_t start = 0;
        for (;;) {
          const std::size_t sep = note.find("\",\"", start);
          out.labels.push_back(note.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
          if (sep == std::string::npos) break;
          start = sep + 3;
        }
      }
    });
  } catch (const std::exception& e) {
    log_.AddError(std::string("PlayerData.GetNotesAPI error: ") + e.what());
  }
  return out;
}

// "{}" when no store is ready, no row exists or the read fails.
std::string TPlayerData::GetSettings(const std::string& Player) {
  auto current = Current();
  if (!current || !current->DBReady()) return "{}";
  std::string value = "{}";
  try {
    current->Read([&](TDatabase& db) {
      TStatement st = db.Prepare("SELECT Value FROM Settings WHERE Player = ?");
      st.Bind(1, Player);
      if (st.NextRow()) value = st.ColumnText(0);
    });
  } catch (const std::exception& e) {
    log_.AddError(std::string("PlayerData.GetSettings error: ") + e.what());
    return "{}";
  }
  return value;
}

TTransactionsJson TPlayerData::GetTransactions(const std::string& DateStart, const std::string& DateEnd,
                                               const std::string& Account, bool UTC) {
  TTransactionsJson out;
  auto current = Current();
  if (!current || !current->DBReady()) return out;
  std::string* arrays[] = {&out.date, &out.player, &out.currency, &out.change, &out.balance, &out.source};
  for (std::string* s : arrays) *s = "[";
  // A trimmed empty account lists every player; otherwise Player is compared folded. Dates are
  // bound as text and compared with the stored Date text.
  const std::string account(Trim(Account));
  // Bookings are queued for the writer: the listing waits for those made
  // before the call, so none is missing from it.
  current->Flush();
  try {
    current->Read([&](TDatabase& db) {
      std::string sql =
          "SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions WHERE Date >= ? AND Date <= ?";
      if (!account.empty()) sql += " AND vl_fold(Player) = ?";
      TStatement st = db.Prepare(sql);
      st.Bind(1, DateStart).Bind(2, DateEnd);
      if (!account.empty()) st.Bind(3, FoldKey(account));
      while (st.NextRow()) {
        const std::string date = st.ColumnText(0);
        AppendItem(out.date, UTC ? LocalTextToUtc(date, 19) : date);
        // Columns 1 to 5 fill arrays 1 to 5, which follow the SELECT order.
        for (int column = 1; column < 6; ++column) AppendItem(*arrays[column], st.ColumnText(column));
        ++out.count;
      }
    });
  } catch (const std::exception& e) {
    log_.AddError(std::string("PlayerData.GetTransactions error: ") + e.what());
  }
  for (std::string* s : arrays) *s += ']';
  return out;
}

std::string TPlayerData::NoteEncrypt(std::string_view Note) {
  // Empty stays empty instead of being encoded.
  if (Note.empty()) return {};
  std::string bytes(Note);
  Scramble(bytes);
  // Four characters per three bytes, rounded up, plus one for the terminator EVP_EncodeBlock
  // writes: 5 bytes give a 9-byte buffer and 8 characters.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  encoded.resize(static_cast<std::size_t>(length));
  // A line break after every 76 characters, the last full line included.
  std::string out;
  out.reserve(encoded.size() + encoded.size() / 38 + 2);
  // 152 characters give two 76-character lines, each followed by CRLF; 80 give 76, CRLF, then 4
  // with no break.
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    const std::string_view line = std::string_view(encoded).substr(i, 76);
    out += line;
    if (line.size() == 76) out += "\r\n";
  }
  return out;
}

std::string TPlayerData::NoteDecrypt(std::string_view ENote) {
  // Keeps only base64 alphabet characters, so line breaks, "=" and anything else are dropped
  // before padding is rebuilt.
  std::string clean;
  clean.reserve(ENote.size());
  for (char c : ENote) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/') {
      clean.push_back(c);
    }
  }
  // Padding is rebuilt from the data length; a lone trailing character holds
  // no whole byte.
  if (clean.size() % 4 == 1) clean.pop_back();
  std::size_t padding = 0;
  // 6 characters get two "=", decode to 6 bytes, and the padding count trims them to 4.
  while (clean.size() % 4 != 0) {
    clean.push_back('=');
    ++padding;
  }
  if (clean.empty()) return {};
  std::string bytes(clean.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  // Input EVP_DecodeBlock rejects gives "".
  if (length < 0) return {};
  bytes.resize(static_cast<std::size_t>(length) - padding);
  Scramble(bytes);
  return SanitizeUtf8(bytes);
}

TPlayerData& PlayerData() {
  // One store per process, made on first call with the process log; its destructor closes it at
  // exit.
  static TPlayerData store(LogData());
  return store;
}

}  // namespace vl

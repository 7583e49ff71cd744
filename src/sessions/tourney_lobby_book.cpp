/*
 * Keeps, per tournament keyed by its lower-cased name, the lobby texts last built, and rebuilds
 * them in Refresh from a view. The view comes from a set view source, else from the tournament's
 * runner, else from the definition alone. Refresh compares each new text with the previous
 * packets, reuses the pointers of unchanged parts, records which parts changed, swaps the new
 * packets in under the book's lock and then tells the observer. MarkChanged queues names so that
 * RefreshMarked rebuilds each once per pass, and Find builds on first demand. The free functions
 * send Find's packets to table watchers or to sessions that selected the tournament.
 */
#include "sessions/tourney_lobby_book.h"

#include <algorithm>

#include "core/helpers/strings.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "protocol/table_messages.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/table_watchers.h"
#include "tables/tourney_runners.h"

namespace vl {

namespace {

// Every status but tsClosed shows the tournament in the lobby list; TChanges::listed reports a
// flip of this between builds.
bool Listed(TTrnyStatus s) { return s != tsClosed; }

}  // namespace

void TTourneyLobbyBook::SetViewSource(TViewSource source) {
  std::lock_guard l(lock_);
  source_ = std::move(source);
}

// Returns a copy so that Refresh can call the source without holding the book's lock.
TTourneyLobbyBook::TViewSource TTourneyLobbyBook::Source() const {
  std::lock_guard l(lock_);
  return source_;
}

// The shared_ptr keeps the slot alive for the caller even if a refresh of a vanished tournament
// erases it from slots_ in the meantime.
std::shared_ptr<TTourneyLobbyBook::TSlot> TTourneyLobbyBook::SlotOf(const std::string& key) {
  std::lock_guard l(lock_);
  auto& slot = slots_[key];
  if (!slot) slot = std::make_shared<TSlot>();
  return slot;
}

void TTourneyLobbyBook::MarkChanged(const std::string& name) {
  std::lock_guard l(lock_);
  // Duplicates are found case-insensitively but the first spelling is kept: marking "Sunday" then
  // "SUNDAY" queues only "Sunday".
  if (markedKeys_.insert(AsciiLower(name)).second) marked_.push_back(name);
}

void TTourneyLobbyBook::RefreshMarked() {
  std::vector<std::string> names;
  {
    std::lock_guard l(lock_);
    // Swapping takes the whole queue and resets the keys under one lock, so a mark arriving during
    // the refreshes below lands in the next pass and is neither lost nor run twice.
    names.swap(marked_);
    markedKeys_.clear();
  }
  for (const auto& name : names) Refresh(name);
}

TTourneyLobbyBook::TChanges TTourneyLobbyBook::Refresh(const std::string& name) {
  const std::string key = AsciiLower(name);
  TChanges changes;
  auto tourney = tournaments_.GetKeyObject(name);
  // A tournament gone from the registry loses its slot and packets; the observer hears of it, with
  // null packets, only when it was listed.
  if (!tourney) {
    {
      std::lock_guard l(lock_);
      slots_.erase(key);
      if (auto it = packets_.find(key); it != packets_.end()) {
        changes.listed = Listed(it->second->status);
        packets_.erase(it);
      }
    }
    if (changes.listed) Tell(name, changes, nullptr);
    return changes;
  }
  const std::shared_ptr<TSlot> slot = SlotOf(key);
  // The slot lock serialises this tournament's builds; the book's lock is only taken briefly
  // inside it, so other tournaments refresh in parallel.
  std::lock_guard build(slot->build);
  std::shared_ptr<const TTrnyPackets> old;
  {
    std::lock_guard l(lock_);
    ++stats_.refreshes;
    if (auto it = packets_.find(key); it != packets_.end()) old = it->second;
  }
  // defChanges grows only when the fetched definition differs in content from the stored copy, so
  // it serves as the definition part of the info key.
  if (TTrnyDefinition fresh; tourney->DefinitionSince(slot->defVersion, fresh) && !(fresh == slot->def)) {
    slot->def = std::move(fresh);
    ++slot->defChanges;
  }
  const TTrnyDefinition& def = slot->def;
  const bool sngTab = SysVar(vtSitAndGoTab).GetbValue();
  TTrnyLobbyView view;
  // A set view source takes precedence over the runners; with neither, the view is the closed view
  // built from the definition.
  if (const TViewSource source = Source()) {
    view = source(def);
  } else {
    const auto runner = runners_ ? runners_->Find(def.FGameID) : nullptr;
    view = runner ? LobbyViewOf(def, runner->Summary(), runner->Entries(), runner->LastRun(), sngTab, TickCount())
                  : ClosedLobbyView(def, sngTab);
  }

  {
    std::lock_guard l(lock_);
    auto it = startNow_.find(key);
    // Ticks are copied into the view only while registering or starting; any other status drops
    // the tournament's ticks for good.
    if (it != startNow_.end()) {
      // The ticks count until the run starts.
      if (view.status == tsRegistering || view.status == tsStarting)
        view.startNow.assign(it->second.begin(), it->second.end());
      else
        startNow_.erase(it);
    }
  }

  auto next = std::make_shared<TTrnyPackets>();
  next->name = def.FGameID;
  next->status = view.status;
  next->sitAndGo = TrnyIsSitAndGo(def, view.sitAndGoTab);
  // A missing old build counts as unlisted, so the first build of a registering tournament gives
  // false != true, and listed is set.
  changes.listed = (old && Listed(old->status)) != Listed(view.status);

  // The rows of the other languages differ only in texts, so language 0
  // tells whether they changed.
  auto row = std::make_shared<const TTrnyLobbyRow>(TrnyLobbyRow(view, 0));
  // Only language 0's row is compared; a changed name alone also forces the rows to be rebuilt.
  changes.row = !old || *old->rows[0] != *row || old->name != next->name;
  if (changes.row) {
    next->rows[0] = std::move(row);
    for (std::size_t lang = 1; lang < next->rows.size(); ++lang) {
      auto other = TrnyLobbyRowIn(*next->rows[0], view, static_cast<int>(lang));
      // An empty result from TrnyLobbyRowIn means the language's row equals language 0's, which is
      // then shared.
      next->rows[lang] = other ? std::make_shared<const TTrnyLobbyRow>(std::move(*other)) : next->rows[0];
    }
  } else {
    next->rows = old->rows;
  }

  // Collects each distinct positive table of entries still in play and shown; entries at tables 3,
  // 1, 3 give the sorted list {1, 3}.
  for (const auto& e : view.entries)
    if (!e.out && !e.noShow && e.table > 0 &&
        std::find(next->tables.begin(), next->tables.end(), e.table) == next->tables.end())
      next->tables.push_back(e.table);
  std::sort(next->tables.begin(), next->tables.end());

  TTrnyPlayers players = TrnyPlayersMessage(view);
  changes.players = !old || *old->players != players.message;
  // When the text is equal, the old pointer is kept, so observers see the same object; ranks are
  // always taken fresh.
  next->players = changes.players ? std::make_shared<const std::string>(std::move(players.message)) : old->players;
  next->ranks = std::move(players.ranks);
  std::string waiting = TrnyWaitingMessage(view);
  changes.waiting = !old || *old->waiting != waiting;
  next->waiting = changes.waiting ? std::make_shared<const std::string>(std::move(waiting)) : old->waiting;

  // The window shows the run's figures once it is past registration;
  // before that only the definition counts.
  TInfoKey info{slot->defChanges};
  info.started = view.status != tsClosed && view.status != tsRegistering && view.status != tsClosing;
  if (info.started) {
    info.entrants = view.entrants, info.lateRegs = view.lateRegs, info.removed = view.removed;
    info.rebuys = view.rebuys, info.addOns = view.addOns, info.removedChips = view.removedChips;
    info.pool = view.prizes.prizePool, info.prizes = view.prizes.prizes;
  }
  // Before the run starts the key holds only defChanges, so registrations alone never rebuild the
  // large window; the first build of a slot always does.
  changes.info = !old || !slot->built || !(info == slot->infoKey);
  if (changes.info) {
    auto info = std::make_shared<std::array<std::string, kLobbyLanguages>>();
    for (int lang = 0; lang < kLobbyLanguages; ++lang)
      (*info)[static_cast<std::size_t>(lang)] = TrnyInfoFields(view, lang);
    next->info = std::move(info);
  } else {
    next->info = old->info;
  }
  // The key is stored even when unchanged, keeping it in step with the packets just stored.
  slot->infoKey = std::move(info);
  slot->built = true;

  {
    std::lock_guard l(lock_);
    if (changes.row) ++stats_.rows;
    if (changes.info) ++stats_.infos;
    // Readers holding the previous packets keep them alive; only the map's pointer is replaced.
    packets_[key] = next;
  }
  // Told under the slot's lock, so that a tournament's changes are told in
  // the order they were made.
  if (changes.listed || changes.row || changes.players || changes.waiting || changes.info)
    Tell(name, changes, next.get());
  return changes;
}

void TTourneyLobbyBook::SetObserver(TObserver observer) {
  std::lock_guard l(lock_);
  observer_ = std::move(observer);
}

// The observer is copied under the lock and called outside it, so its own calls into the book can
// take lock_ again.
void TTourneyLobbyBook::Tell(const std::string& name, const TChanges& changes, const TTrnyPackets* now) const {
  TObserver observer;
  {
    std::lock_guard l(lock_);
    observer = observer_;
  }
  if (observer) observer(name, changes, now);
}

// The fast path returns stored packets; otherwise Refresh builds them and the map is read again,
// giving null when the registry has no such tournament.
std::shared_ptr<const TTrnyPackets> TTourneyLobbyBook::Find(const std::string& name) {
  {
    std::lock_guard l(lock_);
    if (auto it = packets_.find(AsciiLower(name)); it != packets_.end()) return it->second;
  }
  Refresh(name);
  std::lock_guard l(lock_);
  auto it = packets_.find(AsciiLower(name));
  return it == packets_.end() ? nullptr : it->second;
}

// Names and players are lower-cased; ticking twice is a no-op. The result is Refresh's waiting
// flag, so it is false when the waiting text did not change.
bool TTourneyLobbyBook::SetStartNow(const std::string& name, const std::string& player, bool checked) {
  {
    std::lock_guard l(lock_);
    auto& ticked = startNow_[AsciiLower(name)];
    if (checked)
      ticked.insert(AsciiLower(player));
    else
      ticked.erase(AsciiLower(player));
  }
  return Refresh(name).waiting;
}

TTourneyLobbyBook::TStats TTourneyLobbyBook::Stats() const {
  std::lock_guard l(lock_);
  return stats_;
}

// Empty when the tournament does not exist; the language is clamped, so 9 with six languages picks
// language 5.
std::string TourneyInfoMessage(TTourneyLobbyBook& book, const std::string& tourney, const std::string& table,
                               int language, std::string_view target) {
  const auto packets = book.Find(tourney);
  if (!packets) return {};
  TMessageText m("TableInfo");
  m.Table(table, TTableKind::tkTournament)
      .Fields((*packets->info)[static_cast<std::size_t>(std::clamp(language, 0, kLobbyLanguages - 1))])
      .Text("Target", target);
  return std::move(m).Done();
}

void DeliverTourneyInfo(TTourneyLobbyBook& book, TTableWatchers& watchers, const std::string& tourney) {
  const auto packets = book.Find(tourney);
  if (!packets) return;
  // Each table's frames are built lazily by the first open watcher of each language and shared by
  // the rest; sessions that do not have the table open are skipped.
  for (const int number : packets->tables) {
    const std::string table = packets->name + " - Table " + std::to_string(number);
    std::array<std::shared_ptr<const std::string>, kLobbyLanguages> frames;
    for (const auto& s : watchers.Of("T" + table)) {
      if (!s->IsTableOpen(table, "T")) continue;
      const int language = std::clamp(s->GetLanguage(), 0, kLobbyLanguages - 1);
      auto& frame = frames[static_cast<std::size_t>(language)];
      if (!frame)
        frame = std::make_shared<const std::string>(TourneyInfoMessage(book, tourney, table, language, "Table"));
      s->SendPacketShared(frame);
    }
  }
}

namespace {

// Each listed tournament's text to the sessions that selected it.
void DeliverSelected(TTourneyLobbyBook& book, const std::vector<std::string>& ids,
                     std::shared_ptr<const std::string> TTrnyPackets::*text) {
  std::vector<std::shared_ptr<const TTrnyPackets>> packets;
  for (const auto& id : ids)
    if (auto p = book.Find(id); p && (*p).*text) packets.push_back(std::move(p));
  if (packets.empty()) return;
  for (const auto& session : Sessions().Snapshot()) {
    // Two fields of every session: read narrowly, not as a copy of the identity.
    const auto [tourney, sng] = session->ReadIdentity([](const TSessionIdentity& identity) {
      return std::pair(identity.currentTournament, identity.currentSitNGo);
    });
    // A session that selected neither a tournament nor a sit-and-go is skipped; otherwise both
    // selections are matched case-insensitively against each name.
    if (tourney.empty() && sng.empty()) continue;
    for (const auto& p : packets)
      if (AsciiEqualsNoCase(tourney, p->name) || AsciiEqualsNoCase(sng, p->name)) session->SendPacketShared((*p).*text);
  }
}

}  // namespace

// Sends the players text of each listed tournament that has packets.
void DeliverTourneyPlayers(TTourneyLobbyBook& book, const std::vector<std::string>& ids) {
  DeliverSelected(book, ids, &TTrnyPackets::players);
}
// Sends the waiting text the same way.
void DeliverTourneyWaiters(TTourneyLobbyBook& book, const std::vector<std::string>& ids) {
  DeliverSelected(book, ids, &TTrnyPackets::waiting);
}

}  // namespace vl

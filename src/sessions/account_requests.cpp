// The lobby's requests about the player's own account that the login needs
// around it: the balance, the client's stored preferences, site news and FAQ.

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "core/helpers/amount.h"
#include "core/helpers/strings.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "sessions/account_requests.h"
#include "sessions/player_session.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"

namespace vl {

namespace {

// Chips at tables count as zero when no chipsInPlay hook is set.
TAmount InPlay(const std::string& player, TCurrency currency) {
  const auto hooks = SessionHooks();
  return hooks->chipsInPlay ? hooks->chipsInPlay(player, currency) : 0;
}

void ProcessBalance(const TSessionCall& call) {
  const std::string player = call.session.GetPlayer();
  auto acct = AccountsManager().Accounts().GetKeyObject(player);
  // A session whose player has no account gets no answer at all.
  if (!acct) return;
  const TAmount available = acct->Balance(TCurrency::Primary), available2 = acct->Balance(TCurrency::Secondary);
  const TAmount inPlay = InPlay(player, TCurrency::Primary), inPlay2 = InPlay(player, TCurrency::Secondary);
  // Totals add available and in-play per currency: 100 available with 40 in play gives a Total of
  // 140.
  call.session.SendPacket({{"Command", "\"Balance\""},
                           {"Available", FormatAmount(available)},
                           {"Available2", FormatAmount(available2)},
                           {"InPlay", FormatAmount(inPlay)},
                           {"InPlay2", FormatAmount(inPlay2)},
                           {"Total", FormatAmount(available + inPlay)},
                           {"Total2", FormatAmount(available2 + inPlay2)}});
}

void ProcessPlayerSettings(const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const TNameValues changes = ReadJsonObject(call.Arg("Settings"), true);
  // Merged and stored in one step, so that two changes never undo each other.
  std::shared_ptr<const TNameValues> stored;
  std::string player;
  session.UpdateIdentity([&](TSessionIdentity& identity) {
    TNameValues merged = *identity.clientSettings;
    // For each change, entries of other names keep their order. The first entry of that name takes
    // the new value in its place, and any later duplicates are dropped. For example, {a:1,b:2,a:3}
    // with a="5" becomes {a:5,b:2}.
    for (const auto& [name, value] : changes) {
      TNameValues next;
      bool replaced = false;
      for (const auto& entry : merged) {
        if (entry.first != name) {
          next.Add(entry.first, entry.second);
        } else if (!replaced && !value.empty()) {
          next.Add(name, value);
          replaced = true;
        }
      }
      // A name not yet present is appended at the end.
      if (!replaced && !value.empty()) next.Add(name, value);
      merged = std::move(next);
    }
    // The stored pointer keeps the merged list for the save, which runs after the identity update
    // has returned.
    identity.clientSettings = stored = std::make_shared<const TNameValues>(std::move(merged));
    player = identity.player;
  });
  PlayerData().SaveSettings(player, ClientSettingsText(*stored));
}

void SendSiteText(TPlayerSession& session, TVarType setting, std::string_view command, LangKey none) {
  const std::string text = SysVar(setting).GetsValue();
  // With no site text set, the client gets a Message holding the language's "none" text instead.
  if (text.empty()) {
    session.SendPacket({{"Command", "\"Message\""}, {"Text", JsonQuote(LangText(none, session.GetLanguage()))}});
    return;
  }
  // Line breaks become <br> for the client's display.
  session.SendPacket({{"Command", JsonQuote(command)}, {"Text", JsonQuote(ReplaceAll(text, "\n", "<br>"))}});
}

}  // namespace

std::string ClientSettingsText(const TNameValues& settings) {
  std::string out = "{";
  for (const auto& [name, value] : settings) {
    // An empty list yields "{}". Commas go only between entries.
    if (out.size() > 1) out += ',';
    out += JsonQuote(name);
    out += ':';
    // Strings were read with their quotes but without their escapes; they
    // are written escaped again so that the stored text stays JSON.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      out += JsonQuote(std::string_view(value).substr(1, value.size() - 2));
    else
      out += value;
  }
  return out + "}";
}

void BindAccountRequests() {
  TSessionHandlers& table = SessionHandlers();
  table.Bind("Balance", ProcessBalance);
  table.Bind("PlayerSettings", ProcessPlayerSettings);
  table.Bind("News", [](const TSessionCall& call) {
    SendSiteText(call.session, vtSiteNews, "News", LangKey::NewsNone);
  });
  table.Bind("FAQ", [](const TSessionCall& call) {
    SendSiteText(call.session, vtSiteFAQ, "FAQ", LangKey::FAQNone);
  });
}

}  // namespace vl

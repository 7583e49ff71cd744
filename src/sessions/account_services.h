#pragma once
// The player's own account from the lobby: chip requests (BalanceReset),
// transfers to other players, the transaction list, tickets, permissions,
// self-suspension, the account form (ChangeAccount), private notes about
// other players and the player search.
//
// Every handler runs on the session's connection thread and answers with one
// message at most (a dialog in the session's language for refusals). Money
// moves only through the account operations: a transfer is one booking of
// the accounts manager that debits the sender and credits the recipient
// together, so two transfers racing on one account can never overdraw it
// (the second finds the balance short and moves nothing).
//
// Every text a player typed that is shown to another player (names, real
// names, locations) goes through XmlEscape: the client shows dialog texts as
// markup.

#include <string>

namespace vl {

struct TSessionMail;

// The player search report: whether the name is logged in, then the ring
// games and tournaments where it waits or sits, limited to the games the
// searcher may see (every game for a lurker; searcher "Administrator" sees
// all and gets the text without bold tags).
std::string PlayerSearchText(const std::string& searcher, const std::string& name, int language);

// Binds the handlers into SessionHandlers(); a changed e-mail address gets
// its validation code through the sessions' mail, which must outlive the
// binding (the next call replaces it). Safe to call again.
void BindAccountServices(const TSessionMail& sessionMail);

}  // namespace vl

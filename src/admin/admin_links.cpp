/*
 * Keeps one process-wide link set, replaced whole by SetAdminLinks and read through AdminLinks.
 */
#include "admin/admin_links.h"

namespace vl {

namespace {
TAdminLinks& Links() {
  static TAdminLinks links;
  return links;
}
}  // namespace

void SetAdminLinks(TAdminLinks links) { Links() = std::move(links); }
const TAdminLinks& AdminLinks() { return Links(); }

}  // namespace vl

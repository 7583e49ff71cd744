/*
 * Fills each TProp from its description and records a pointer to it under its name. Find and
 * ResetValues walk such a list, and CopyProperties copies the pointed-to properties pairwise by
 * position.
 */
#include "core/objects/prop_form.h"

namespace vl {

std::string JoinPickList(std::span<const std::string_view> values) {
  std::string out;
  for (std::string_view v : values) {
    if (!out.empty()) out += '|';
    out += v;
  }
  return out;
}

TProp* TPropForm::Find(const TPropList& list, std::string_view name) {
  for (const auto& [n, prop] : list) {
    // A linear scan in which the first pair with that name wins if a name appears twice.
    if (n == name) return prop;
  }
  return nullptr;
}

void TPropForm::ResetValues(const TPropList& list) {
  for (const auto& [name, prop] : list) prop->Value = prop->Default;
}

void TPropForm::Define(std::string name, TProp& prop, TPropDescription d) {
  prop.PropType = d.type;
  prop.AdminKey = std::move(d.adminKey);
  prop.PropLabel = std::move(d.label);
  prop.PickList = std::move(d.pickList);
  prop.Default = std::move(d.defaultValue);
  prop.Value = prop.Default;
  prop.Help = std::move(d.help);
  all_.emplace_back(std::move(name), &prop);
}

void TPropForm::CopyProperties(const TPropForm& other) {
  // Pairs by index, so both forms must have defined their properties in the same order; extra
  // properties on the longer side are left untouched. Each copy takes the whole TProp, flags and
  // apiList included.
  for (std::size_t i = 0; i < all_.size() && i < other.all_.size(); ++i) *all_[i].second = *other.all_[i].second;
}

}  // namespace vl

#pragma once
// The property form shared by every definition that the console edits and
// the HTTP API reads property by property: accounts, ring games and (later)
// tournaments. A form holds one TProp per property, each with its editor
// kind, console key, label, pick list, default, help and current value as
// text, and lists that name the properties in the orders that a store, the
// console's grid and edit dialog, or the API uses.
//
// Use: derive the form, give it one TProp member per property, and call
// Define for each in declaration order from the constructor. Properties()
// then lists them by their own names; Find looks one up in any list.
//
// A form lives for one operation on the thread that made it and is never
// shared. The base is not copyable, since its lists point into the form; a
// form that is copied defines its own copy through CopyProperties.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/objects/prop_type.h"

namespace vl {

struct TProp {
  TPropType PropType = ptStr;
  std::string AdminKey;   // the console's key, also the rights key; empty for API-only ones
  std::string PropLabel;  // English label
  std::string PickList;   // allowed values joined by "|", or empty
  std::string Default;
  std::string Value;
  std::string Help;
  bool canEdit = false;     // a player may change it himself (accounts)
  bool apiInclude = false;  // named by an API request
  std::string apiList;

  bool isNum() const { return PropIsNum(PropType); }
  bool isStr() const { return !isNum(); }
};

// How one property is described, as the forms' tables write it.
struct TPropDescription {
  TPropType type = ptStr;
  std::string adminKey;
  std::string label;
  std::string defaultValue;
  std::string pickList;
  std::string help;
};

// A derived form's property as one of its fixed orders names it (a store's
// record, the console's grid, the API).
template <class Form>
struct TPropName {
  std::string_view name;
  TProp Form::*member;
};

// Allowed values joined as a pick list.
std::string JoinPickList(std::span<const std::string_view> values);

class TPropForm {
 public:
  // Properties by name, in one of the form's orders.
  using TPropList = std::vector<std::pair<std::string, TProp*>>;

  TPropForm(const TPropForm&) = delete;
  TPropForm& operator=(const TPropForm&) = delete;

  // Every property by its own name, in declaration order.
  const TPropList& Properties() const { return all_; }
  // The property of that name in the list; nullptr when absent.
  static TProp* Find(const TPropList& list, std::string_view name);
  // Every property of the list back to its default value.
  static void ResetValues(const TPropList& list);

 protected:
  TPropForm() = default;
  ~TPropForm() = default;
  // Describes the property, sets its value to the default and appends it
  // to Properties() under name.
  void Define(std::string name, TProp& prop, TPropDescription description);
  // Copies every property of a form of the same kind (a derived form's
  // copy constructor defines its properties first, then copies them).
  void CopyProperties(const TPropForm& other);

  // Defines every row of a form's table in order: each row names its
  // member, record name (dbName, empty for one the store does not keep:
  // then its gridName), adminKey, type, label, defaultValue, pick and help;
  // pickList turns a row's pick into its pick list text.
  template <class Form, class Row, class PickList>
  void DefineRows(std::span<const Row> rows, PickList pickList) {
    Form& form = static_cast<Form&>(*this);
    for (const Row& r : rows) {
      Define(std::string(r.dbName.empty() ? r.gridName : r.dbName), form.*r.member,
             {.type = r.type,
              .adminKey = std::string(r.adminKey),
              .label = std::string(r.label),
              .defaultValue = std::string(r.defaultValue),
              .pickList = pickList(r.pick),
              .help = std::string(r.help)});
    }
  }
  // The property a list names (exact spelling); nullptr when absent.
  template <class Form>
  static TProp* FindIn(Form& form, std::span<const TPropName<Form>> list, std::string_view name) {
    for (const auto& entry : list) {
      if (entry.name == name) return &(form.*entry.member);
    }
    return nullptr;
  }
  // Every property a list names back to its default.
  template <class Form>
  static void ResetIn(Form& form, std::span<const TPropName<Form>> list) {
    for (const auto& entry : list) (form.*entry.member).Value = (form.*entry.member).Default;
  }

 private:
  TPropList all_;
};

}  // namespace vl

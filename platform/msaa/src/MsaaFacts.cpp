// What MSAA's roles, states and default actions mean in the one set of
// roles, states and actions that every accessibility provider reports.
#include "quendel/msaa/MsaaAccessibility.h"

// After the project's headers, whose constants carry user32's names.
#include <windows.h>
#include <oleacc.h>

#include <array>
#include <cctype>
#include <string>

namespace quendel::msaa {

namespace {

struct RoleFact {
  std::int32_t msaa;
  std::string_view name;  // the toolkit's own
  std::string_view role;  // the normalised one
};

#define QUENDEL_ROLE(value, role) RoleFact{value, #value, role}
constexpr std::array kRoles = {
    QUENDEL_ROLE(ROLE_SYSTEM_TITLEBAR, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_MENUBAR, "menu-bar"),
    QUENDEL_ROLE(ROLE_SYSTEM_SCROLLBAR, "scroll-bar"),
    QUENDEL_ROLE(ROLE_SYSTEM_GRIP, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_SOUND, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_CURSOR, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_CARET, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_ALERT, "alert"),
    QUENDEL_ROLE(ROLE_SYSTEM_WINDOW, "window"),
    QUENDEL_ROLE(ROLE_SYSTEM_CLIENT, "panel"),
    QUENDEL_ROLE(ROLE_SYSTEM_MENUPOPUP, "menu"),
    QUENDEL_ROLE(ROLE_SYSTEM_MENUITEM, "menu-item"),
    QUENDEL_ROLE(ROLE_SYSTEM_TOOLTIP, "tool-tip"),
    QUENDEL_ROLE(ROLE_SYSTEM_APPLICATION, "application"),
    QUENDEL_ROLE(ROLE_SYSTEM_DOCUMENT, "document"),
    QUENDEL_ROLE(ROLE_SYSTEM_PANE, "panel"),
    QUENDEL_ROLE(ROLE_SYSTEM_CHART, "image"),
    QUENDEL_ROLE(ROLE_SYSTEM_DIALOG, "dialog"),
    QUENDEL_ROLE(ROLE_SYSTEM_BORDER, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_GROUPING, "group"),
    QUENDEL_ROLE(ROLE_SYSTEM_SEPARATOR, "separator"),
    QUENDEL_ROLE(ROLE_SYSTEM_TOOLBAR, "tool-bar"),
    QUENDEL_ROLE(ROLE_SYSTEM_STATUSBAR, "status-bar"),
    QUENDEL_ROLE(ROLE_SYSTEM_TABLE, "table"),
    QUENDEL_ROLE(ROLE_SYSTEM_COLUMNHEADER, "column-header"),
    QUENDEL_ROLE(ROLE_SYSTEM_ROWHEADER, "row-header"),
    QUENDEL_ROLE(ROLE_SYSTEM_COLUMN, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_ROW, "row"),
    QUENDEL_ROLE(ROLE_SYSTEM_CELL, "cell"),
    QUENDEL_ROLE(ROLE_SYSTEM_LINK, "link"),
    QUENDEL_ROLE(ROLE_SYSTEM_HELPBALLOON, "tool-tip"),
    QUENDEL_ROLE(ROLE_SYSTEM_CHARACTER, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_LIST, "list"),
    QUENDEL_ROLE(ROLE_SYSTEM_LISTITEM, "list-item"),
    QUENDEL_ROLE(ROLE_SYSTEM_OUTLINE, "tree"),
    QUENDEL_ROLE(ROLE_SYSTEM_OUTLINEITEM, "tree-item"),
    QUENDEL_ROLE(ROLE_SYSTEM_PAGETAB, "tab"),
    QUENDEL_ROLE(ROLE_SYSTEM_PROPERTYPAGE, "panel"),
    QUENDEL_ROLE(ROLE_SYSTEM_INDICATOR, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_GRAPHIC, "image"),
    QUENDEL_ROLE(ROLE_SYSTEM_STATICTEXT, "label"),
    QUENDEL_ROLE(ROLE_SYSTEM_TEXT, "entry"),
    QUENDEL_ROLE(ROLE_SYSTEM_PUSHBUTTON, "button"),
    QUENDEL_ROLE(ROLE_SYSTEM_CHECKBUTTON, "check-box"),
    QUENDEL_ROLE(ROLE_SYSTEM_RADIOBUTTON, "radio-button"),
    QUENDEL_ROLE(ROLE_SYSTEM_COMBOBOX, "combo-box"),
    QUENDEL_ROLE(ROLE_SYSTEM_DROPLIST, "combo-box"),
    QUENDEL_ROLE(ROLE_SYSTEM_PROGRESSBAR, "progress-bar"),
    QUENDEL_ROLE(ROLE_SYSTEM_DIAL, "slider"),
    QUENDEL_ROLE(ROLE_SYSTEM_HOTKEYFIELD, "entry"),
    QUENDEL_ROLE(ROLE_SYSTEM_SLIDER, "slider"),
    QUENDEL_ROLE(ROLE_SYSTEM_SPINBUTTON, "spin-button"),
    QUENDEL_ROLE(ROLE_SYSTEM_DIAGRAM, "image"),
    QUENDEL_ROLE(ROLE_SYSTEM_ANIMATION, "image"),
    QUENDEL_ROLE(ROLE_SYSTEM_EQUATION, "unknown"),
    QUENDEL_ROLE(ROLE_SYSTEM_BUTTONDROPDOWN, "button"),
    QUENDEL_ROLE(ROLE_SYSTEM_BUTTONMENU, "button"),
    QUENDEL_ROLE(ROLE_SYSTEM_BUTTONDROPDOWNGRID, "button"),
    QUENDEL_ROLE(ROLE_SYSTEM_WHITESPACE, "filler"),
    QUENDEL_ROLE(ROLE_SYSTEM_PAGETABLIST, "tab-list"),
    QUENDEL_ROLE(ROLE_SYSTEM_CLOCK, "label"),
    QUENDEL_ROLE(ROLE_SYSTEM_SPLITBUTTON, "button"),
    QUENDEL_ROLE(ROLE_SYSTEM_IPADDRESS, "entry"),
    QUENDEL_ROLE(ROLE_SYSTEM_OUTLINEBUTTON, "button"),
};
#undef QUENDEL_ROLE

const RoleFact* FindRole(std::int32_t msaaRole) {
  for (const RoleFact& fact : kRoles) {
    if (fact.msaa == msaaRole) return &fact;
  }
  return nullptr;
}

// STATE_SYSTEM_ bits that set a State bit. Enabled, visible and showing
// are the absence of UNAVAILABLE, INVISIBLE and OFFSCREEN (StatesOf).
struct StateFact {
  std::uint32_t msaa;
  std::uint32_t states;
};
constexpr std::array kStates = {
    StateFact{STATE_SYSTEM_FOCUSABLE, a11y::kFocusable},
    StateFact{STATE_SYSTEM_FOCUSED, a11y::kFocused},
    StateFact{STATE_SYSTEM_CHECKED, a11y::kCheckable | a11y::kChecked},
    StateFact{STATE_SYSTEM_MIXED, a11y::kCheckable},
    StateFact{STATE_SYSTEM_SELECTABLE, a11y::kSelectable},
    StateFact{STATE_SYSTEM_SELECTED, a11y::kSelected},
    StateFact{STATE_SYSTEM_EXPANDED, a11y::kExpandable | a11y::kExpanded},
    StateFact{STATE_SYSTEM_COLLAPSED, a11y::kExpandable},
    StateFact{STATE_SYSTEM_READONLY, a11y::kReadOnly},
};

// Default actions by what they do; every other keeps its own name.
struct ActionFact {
  std::string_view msaa;  // in lower case
  std::string_view action;
};
constexpr std::array kActions = {
    ActionFact{"press", "press"},      ActionFact{"click", "press"},
    ActionFact{"execute", "press"},    ActionFact{"check", "toggle"},
    ActionFact{"uncheck", "toggle"},   ActionFact{"toggle", "toggle"},
    ActionFact{"double click", "activate"}, ActionFact{"jump", "activate"},
    ActionFact{"open", "expand"},      ActionFact{"expand", "expand"},
    ActionFact{"close", "collapse"},   ActionFact{"collapse", "collapse"},
    ActionFact{"switch", "select"},    ActionFact{"select", "select"},
};

}  // namespace

std::string_view RoleOf(std::int32_t msaaRole) {
  const RoleFact* fact = FindRole(msaaRole);
  return fact != nullptr ? fact->role : std::string_view("unknown");
}

std::string_view RoleName(std::int32_t msaaRole) {
  const RoleFact* fact = FindRole(msaaRole);
  return fact != nullptr ? fact->name : std::string_view();
}

std::uint32_t StatesOf(std::uint32_t msaaState) {
  std::uint32_t states = 0;
  if ((msaaState & STATE_SYSTEM_UNAVAILABLE) == 0) states |= a11y::kEnabled;
  if ((msaaState & STATE_SYSTEM_INVISIBLE) == 0) {
    states |= a11y::kVisible;
    if ((msaaState & STATE_SYSTEM_OFFSCREEN) == 0) states |= a11y::kShowing;
  }
  for (const StateFact& fact : kStates) {
    if ((msaaState & fact.msaa) != 0) states |= fact.states;
  }
  return states;
}

std::string NormalisedAction(std::string_view defaultAction) {
  std::string lower(defaultAction);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ActionFact& fact : kActions) {
    if (fact.msaa == lower) return std::string(fact.action);
  }
  return lower;
}

}  // namespace quendel::msaa

// Elements on Windows through MSAA: oleacc's IAccessible, which every
// Windows version serves for its standard controls (and which Wine serves
// for the client areas of its own programs).
//
// An element is an IAccessible object, or a simple child of one (an object
// and a child id). Its id is the top-level window's handle as eight
// hexadecimal digits, then the steps from that window down to the element,
// each after a '/':
//   - a first step that is negative names an object of the window itself by
//     its OBJID_ (-3: its menu bar, OBJID_MENU);
//   - any other step is a child of the element above (the window's client
//     area for the first step): the child id of a simple child, or the
//     1-based position among AccessibleChildren's answers of a child object.
// So "00010A2C/1" is the first control of the window 00010A2C and
// "00010A2C/-3/2" the second item of its menu bar. Another process names the
// same element with the same id while the window's tree keeps its shape.
//
// A child object that stands for a child window (a classic control) is read
// through that window's client object (OBJID_CLIENT), which is where the
// control's role, value and states are; its own window object has nothing
// else to say.
//
// This header does not include <windows.h>.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <cstdint>

#include "quendel/a11y.h"

namespace quendel::msaa {

std::unique_ptr<quendel::a11y::Accessibility> CreateMsaaAccessibility();

// The normalised role of an MSAA role (ROLE_SYSTEM_ value), and the
// toolkit's own name for it ("ROLE_SYSTEM_PUSHBUTTON"; empty for a value
// that is no ROLE_SYSTEM_ role).
std::string_view RoleOf(std::int32_t msaaRole);
std::string_view RoleName(std::int32_t msaaRole);

// The State bits of an MSAA state (STATE_SYSTEM_ bits). Editable is not
// among them: it depends on the role and on whether there is a value.
std::uint32_t StatesOf(std::uint32_t msaaState);

// The normalised name of a default action ("Press" -> "press",
// "Check" -> "toggle", "Double Click" -> "activate"; another keeps its own
// name in lower case).
std::string NormalisedAction(std::string_view defaultAction);

}  // namespace quendel::msaa

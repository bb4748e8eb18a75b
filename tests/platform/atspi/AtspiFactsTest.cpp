// What AT-SPI's numbers and names become in the interface's terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "AtspiFacts.h"

namespace quendel::atspi {

TEST(AtspiFacts, RolesByNumberAndTheirNormalForms) {
  const struct {
    std::uint32_t number;
    const char* atspi;
    const char* normal;
  } cases[] = {
      {43, "push button", "button"},     {23, "frame", "window"},          {16, "dialog", "dialog"},
      {61, "text", "text"},              {79, "entry", "entry"},           {40, "password text", "password"},
      {29, "label", "label"},            {66, "tree table", "tree"},       {56, "table cell", "cell"},
      {95, "document web", "document"},  {98, "list box", "list"},         {129, "push button menu", "button"},
      {67, "unknown", "unknown"},        {9999, "unknown", "unknown"},
  };
  const auto& roles = a11y::Roles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(RoleName(c.number), c.atspi);
    EXPECT_EQ(NormalRole(c.atspi), c.normal);
    EXPECT_NE(std::find(roles.begin(), roles.end(), NormalRole(c.atspi)), roles.end());
  }
  // Every AT-SPI role maps into the interface's list.
  for (std::uint32_t n = 0; n < 140; ++n) {
    EXPECT_NE(std::find(roles.begin(), roles.end(), NormalRole(RoleName(n))), roles.end()) << RoleName(n);
  }
}

TEST(AtspiFacts, StatesFromBothWordsOfTheSet) {
  const struct {
    std::uint32_t low, high;
    std::uint32_t states;
  } cases[] = {
      {0, 0, 0},
      {1u << 8 | 1u << 25 | 1u << 30, 0, a11y::kEnabled | a11y::kShowing | a11y::kVisible},
      {1u << 7 | 1u << 12, 0, a11y::kEditable | a11y::kFocused},
      {0, 1u << (41 - 32) | 1u << (43 - 32), a11y::kCheckable | a11y::kReadOnly},
      {1u << 24 | 1u << 27, 0, 0},  // sensitive and stale have no State of their own
  };
  for (const auto& c : cases) EXPECT_EQ(StatesFrom(c.low, c.high), c.states) << c.low << " " << c.high;
}

TEST(AtspiFacts, ActionNamesOfTheToolkitsBecomeOneSet) {
  const struct {
    const char* toolkit;
    const char* normal;
  } cases[] = {{"click", "press"}, {"press", "press"}, {"Press", "press"}, {"SetFocus", "focus"},
               {"Toggle", "toggle"}, {"activate", "activate"}, {"ShowMenu", "showmenu"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(NormalAction(c.toolkit), c.normal) << c.toolkit;
}

TEST(AtspiFacts, HiddenItemsHaveNoPlace) {
  const struct {
    std::int32_t x, y, w, h;
    bool known;
  } cases[] = {
      {10, 20, 30, 40, true},      {0, 0, 1, 1, true},         {-5, -8, 30, 40, true},
      {INT_MIN, INT_MIN, 0, 0, false}, {INT_MIN, 5, 30, 40, false}, {-1, -1, -1, -1, false},
      {-1, -1, 1, 1, false},       {10, 20, 0, 40, false},     {10, 20, 30, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtentsKnown(c.x, c.y, c.w, c.h), c.known) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

}  // namespace quendel::atspi

TEST(AtspiFacts, GeometryAllowsForTheFrameAndTheShadowTheWindowManagerSays) {
  using quendel::TFrameExtents;
  using quendel::TRect;
  const TRect window{100, 80, 500, 380};           // the client window, 400x300
  const TFrameExtents openbox{1, 1, 20, 5};         // left, right, top, bottom
  const TFrameExtents shadow{23, 23, 15, 31};       // a composited GTK's, wider below
  const TFrameExtents none{};
  struct Case {
    const char* what;
    TRect element;
    const TFrameExtents* frame;
    const TFrameExtents* shadow;
    std::int64_t distance;
  } cases[] = {
      {"Qt: the client area", window, &openbox, &none, 0},
      {"GTK 3 framed by the window manager: its frame counted in", TRect{99, 60, 501, 385}, &openbox, &none, 0},
      {"the same, the extents unknown", TRect{99, 60, 501, 385}, nullptr, nullptr, 48},
      {"GTK 3 decorated by itself: inside its shadow", TRect{123, 95, 477, 349}, &none, &shadow, 0},
      {"the same, the extents unknown", TRect{123, 95, 477, 349}, nullptr, nullptr, 130},
      {"window-relative extents: by size alone", TRect{0, 0, 354, 254}, &none, &shadow, 0},
      {"another window's element", TRect{600, 500, 700, 560}, &openbox, &shadow, 1330},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quendel::atspi::GeometryDistance(c.element, window, c.frame, c.shadow), c.distance) << c.what;
  }
}

TEST(AtspiFacts, WindowRelativeExtentsStartWhereTheWindowLiesInTheSurface) {
  using quendel::TFrameExtents;
  using quendel::TPoint;
  using quendel::TRect;
  const TRect window{1024, 0, 1280, 1024};  // 256x1024, as sway tiles it
  const TFrameExtents gtkShadow{26, 26, 23, 29};
  const TRect children{26, 23, 282, 1047};  // the window's size, inside a shadow
  const TRect spilling{-10, 0, 246, 1024};  // the window's size, but not inside the surface
  struct Case {
    const char* what;
    TRect size;
    const TFrameExtents* shadow;
    const TRect* content;
    TPoint origin;
  } cases[] = {
      {"the window's own size", TRect{0, 0, 256, 1024}, nullptr, nullptr, {1024, 0}},
      {"smaller: a margin around it, even", TRect{0, 0, 246, 1014}, nullptr, nullptr, {1029, 5}},
      {"the window manager says the shadow", TRect{0, 0, 308, 1076}, &gtkShadow, nullptr, {1050, 23}},
      {"larger: where its children start", TRect{0, 0, 308, 1076}, nullptr, &children, {998, -23}},
      {"larger, children unknown: a shadow taken as even", TRect{0, 0, 308, 1076}, nullptr, nullptr, {998, -26}},
      {"a surface kept wider than its tile: from its corner", TRect{0, 0, 500, 1024}, nullptr, nullptr, {1024, 0}},
      {"the same, children outside the surface", TRect{0, 0, 500, 1024}, nullptr, &spilling, {1024, 0}},
      {"wider than its tile and a shadow taller", TRect{0, 0, 1204, 1060}, nullptr, nullptr, {1024, -18}},
  };
  for (const Case& c : cases) {
    const TPoint got = quendel::atspi::RelativeOrigin(c.size, window, c.shadow, [&c](TRect* content) {
      if (c.content != nullptr) *content = *c.content;
      return c.content != nullptr;
    });
    EXPECT_EQ(got.X, c.origin.X) << c.what;
    EXPECT_EQ(got.Y, c.origin.Y) << c.what;
  }
}

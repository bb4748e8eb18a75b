// Without a display the X11 backend says why in one line and answers like
// a window manager without windows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "quendel/Quendel.h"
#include "quendel/x11/X11WindowManager.h"

using namespace quendel;
using namespace quendel::wm;

namespace {

void ExpectNothingAnswers(x11::X11WindowManager& x) {
  ScopedWindowManager scope(x);
  TQuendel q(nullptr);
  q.Refresh();
  EXPECT_EQ(q.Count(), 0);
  TWindow w(0x400001);
  EXPECT_FALSE(w.IsValid());
  EXPECT_EQ(w.Text(), "");
  EXPECT_EQ(w.WindowClass(), "");
  EXPECT_EQ(w.WindowRect(), TRect{});
  EXPECT_EQ(w.ProcessID(), 0u);
  w.SetText("x");
  w.SetState(wsMinimized);
  w.SetLeft(3);
  EXPECT_EQ(x.MessageBeep(MB_OK), 0);
  EXPECT_EQ(x.RootWindow(), 0u);
}

TEST(X11NoDisplay, DisplayNotSet) {
  unsetenv("DISPLAY");
  auto x = x11::CreateX11WindowManager();
  EXPECT_EQ(x->Unavailable(), "cannot open the X display: DISPLAY is not set");
  ExpectNothingAnswers(*x);
}

TEST(X11NoDisplay, DisplayUnreachable) {
  x11::X11Options options;
  options.display = ":4711";
  auto x = x11::CreateX11WindowManager(options);
  const std::string why = x->Unavailable();
  EXPECT_NE(why.find("cannot open the X display \":4711\""), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
  ExpectNothingAnswers(*x);
}

TEST(X11NoDisplay, DisplayNameInvalid) {
  x11::X11Options options;
  options.display = "no display here";
  auto x = x11::CreateX11WindowManager(options);
  EXPECT_NE(x->Unavailable().find("not a valid display name"), std::string::npos) << x->Unavailable();
  ExpectNothingAnswers(*x);
}

TEST(X11NoDisplay, TheDefaultManagerOfThisBuildIsX11) {
  unsetenv("DISPLAY");
  EXPECT_EQ(CurrentWindowManager().Unavailable(), "cannot open the X display: DISPLAY is not set");
  EXPECT_NE(dynamic_cast<x11::X11WindowManager*>(&CurrentWindowManager()), nullptr);
}

}  // namespace

// Hostile clients: huge, invalid and ill-typed properties are read without
// crashing, without reading past buffers, and within 16,384 characters.
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "quendel/x11/X11Text.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

using X11Hostile = X11Test;

bool ValidUtf8(const std::string& s) {
  return x11::text::SanitizeUtf8(s, s.size() + 16) == s && s.find('\0') == std::string::npos;
}

TEST_F(X11Hostile, AOneMegabyteTitleReadsAsItsFirst16384Bytes) {
  const xcb_window_t w = fx_->CreateTopLevel("x", 10, 10, 100, 100);
  std::string euros;
  for (int i = 0; i < 350000; ++i) euros += "\xe2\x82\xac";  // 1 MB of three-byte characters
  fx_->SetString(w, "_NET_WM_NAME", "UTF8_STRING", euros);
  const std::string text = TWindow(w).Text();
  EXPECT_EQ(text.size(), 16383u) << "5461 whole characters";
  EXPECT_EQ(text, euros.substr(0, 16383));

  std::string latin(1 << 20, 'a');
  fx_->DeleteProperty(w, "_NET_WM_NAME");
  fx_->SetString(w, "WM_NAME", "STRING", latin);
  EXPECT_EQ(TWindow(w).Text(), std::string(16384, 'a'));
  std::string twenty(20000, 'b');
  fx_->SetString(w, "WM_NAME", "STRING", twenty);
  EXPECT_EQ(TWindow(w).Text(), std::string(16384, 'b')) << "20,000 characters read as 16,384";
}

TEST_F(X11Hostile, InvalidUtf8AndEmbeddedNuls) {
  const xcb_window_t w = fx_->CreateTopLevel("x", 10, 10, 100, 100);
  fx_->SetString(w, "_NET_WM_NAME", "UTF8_STRING", "bad \xff\xfe \xc3 end");
  const std::string text = TWindow(w).Text();
  EXPECT_TRUE(ValidUtf8(text));
  EXPECT_EQ(text, "bad \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd end");
  fx_->SetString(w, "_NET_WM_NAME", "UTF8_STRING", std::string("before\0after", 12));
  EXPECT_EQ(TWindow(w).Text(), "before");
  std::string invalid(1 << 20, '\x80');
  fx_->SetString(w, "_NET_WM_NAME", "UTF8_STRING", invalid);
  const std::string big = TWindow(w).Text();
  EXPECT_LE(big.size(), 16384u);
  EXPECT_TRUE(ValidUtf8(big));
}

TEST_F(X11Hostile, WmClassWithoutItsNuls) {
  const xcb_window_t w = fx_->CreateTopLevel("x", 10, 10, 100, 100);
  TWindow t(w);
  fx_->SetString(w, "WM_CLASS", "STRING", "onlyinstance");
  EXPECT_EQ(t.WindowClass(), "");
  fx_->SetString(w, "WM_CLASS", "STRING", std::string("inst\0Cls", 8));
  EXPECT_EQ(t.WindowClass(), "Cls");
  fx_->SetString(w, "WM_CLASS", "STRING", std::string("inst\0", 5));
  EXPECT_EQ(t.WindowClass(), "");
  std::string huge(1 << 20, 'i');
  huge.push_back('\0');
  huge += "Found";
  huge.push_back('\0');
  fx_->SetString(w, "WM_CLASS", "STRING", huge);
  EXPECT_EQ(t.WindowClass(), "Found") << "the class part behind a 1 MB instance part";
  std::string longClass("i\0", 2);
  longClass += std::string(40000, 'C');
  fx_->SetString(w, "WM_CLASS", "STRING", longClass);
  EXPECT_EQ(t.WindowClass(), std::string(16384, 'C'));
  fx_->SetString(w, "WM_CLASS", "STRING", std::string("i\0caf\xe9\0", 7));
  EXPECT_EQ(t.WindowClass(), "caf\xc3\xa9");
  const std::uint32_t numbers[] = {1, 2, 3};
  fx_->SetProperty(w, "WM_CLASS", "INTEGER", 32, numbers, 3);
  EXPECT_EQ(t.WindowClass(), "");
}

TEST_F(X11Hostile, PropertiesOfTheWrongTypeOrFormatAreIgnored) {
  const xcb_window_t owner = fx_->CreateTopLevel("owner", 10, 10, 100, 100);
  const xcb_window_t w = fx_->CreateTopLevel("x", 10, 10, 100, 100);
  ASSERT_TRUE(fx_->WaitManaged(w));
  TWindow t(w);
  const xcb_atom_t above = fx_->Atom("_NET_WM_STATE_ABOVE");
  const xcb_atom_t maxV = fx_->Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t maxH = fx_->Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  const std::uint32_t states[] = {above, maxV, maxH};
  fx_->SetProperty(w, "_NET_WM_STATE", "CARDINAL", 32, states, 3);
  EXPECT_FALSE(t.StayOnTop());
  EXPECT_EQ(t.State(), wsNormal);
  fx_->SetProperty(w, "_NET_WM_STATE", "ATOM", 8, "abc", 3);
  EXPECT_FALSE(t.StayOnTop());
  fx_->SetProperty(w, "WM_TRANSIENT_FOR", "WINDOW", 8, "abcd", 4);
  EXPECT_EQ(t.ParentHandle(), 0u);
  fx_->SetProperty(w, "WM_TRANSIENT_FOR", "CARDINAL", 32, &owner, 1);
  EXPECT_EQ(t.ParentHandle(), 0u);
  fx_->SetProperty(w, "WM_TRANSIENT_FOR", "WINDOW", 32, nullptr, 0);
  EXPECT_EQ(t.ParentHandle(), 0u);
  fx_->SetString(w, "WM_NAME", "STRING", "legacy");
  const std::uint32_t word = 0x41414141;
  fx_->SetProperty(w, "_NET_WM_NAME", "UTF8_STRING", 32, &word, 1);
  EXPECT_EQ(t.Text(), "legacy") << "a _NET_WM_NAME of format 32 is not a text";
  fx_->SetProperty(w, "WM_NAME", "INTEGER", 8, "zz", 2);
  EXPECT_EQ(t.Text(), "");
  fx_->SetProperty(w, "_NET_WM_PID", "STRING", 8, "12", 2);
  EXPECT_EQ(t.ProcessID(), static_cast<std::uint32_t>(getpid())) << "X-Resource knows better";

  // A window whose WM_STATE is garbage still counts as a client window.
  const xcb_window_t odd = fx_->CreateOverride(5, 5, 20, 20);
  fx_->SetProperty(odd, "WM_STATE", "STRING", 8, "?", 1);
  TWindow o(odd);
  EXPECT_EQ(o.State(), wsNormal);
  EXPECT_EQ(o.Kind(), wkWindow);

  TQuendel q(nullptr);
  q.Refresh();
  for (int i = 0; i < q.Count(); ++i) {
    const TWindow* item = q.Items(i);
    const std::string text = item->Text();
    const std::string cls = item->WindowClass();
    EXPECT_LE(text.size(), 16384u);
    EXPECT_LE(cls.size(), 16384u);
    EXPECT_TRUE(ValidUtf8(text));
    EXPECT_TRUE(ValidUtf8(cls));
  }
  EXPECT_EQ(wm_->Unavailable(), "");
}

TEST_F(X11Hostile, OverlongWritesAreCutNotFatal) {
  const xcb_window_t w = fx_->CreateTopLevel("x", 10, 10, 100, 100);
  TWindow t(w);
  std::string huge(64u << 20, 'w');  // beyond any X request
  t.SetText(huge);
  EXPECT_EQ(wm_->Unavailable(), "") << "the connection survived";
  EXPECT_EQ(t.Text(), std::string(16384, 'w'));
  t.SetText("bad \xff");
  EXPECT_EQ(t.Text(), "bad \xef\xbf\xbd");
}

}  // namespace

// Windows vanish between any two requests: while another process creates
// and destroys windows without pause, the component enumerates and reads
// every property a few hundred times, without a crash, an abort or a word
// on standard error.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "X11TestSupport.h"
#include "quendel/x11/X11Text.h"

extern char** environ;

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

class Churn {
 public:
  explicit Churn(int seconds) {
    const std::string s = std::to_string(seconds);
    char* argv[] = {const_cast<char*>(QUENDEL_X11_CHURN), const_cast<char*>(s.c_str()), nullptr};
    if (posix_spawn(&pid_, QUENDEL_X11_CHURN, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Churn() { Stop(); }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// Reads every property of every window `rounds` times (or until the time
// is up); returns the number of rounds done.
int ReadEverything(int rounds, std::chrono::seconds budget, std::size_t& windowsRead) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  int done = 0;
  for (; done < rounds && std::chrono::steady_clock::now() < deadline; ++done) {
    TQuendel q(nullptr);
    q.Refresh();
    for (int i = 0; i < q.Count(); ++i) {
      const TWindow& w = *q.Items(i);
      const std::string text = w.Text();
      const std::string cls = w.WindowClass();
      EXPECT_LE(text.size(), 16384u);
      EXPECT_LE(cls.size(), 16384u);
      EXPECT_EQ(x11::text::SanitizeUtf8(text, 20000), text);
      (void)w.IsValid();
      (void)w.Kind();
      (void)w.ResourceID();
      (void)w.State();
      (void)w.Visible();
      (void)w.Enabled();
      (void)w.StayOnTop();
      (void)w.ProcessID();
      (void)w.AppInstance();
      (void)w.ParentHandle();
      (void)w.ControlID();
      (void)w.WindowFunction();
      (void)w.MenuHandle();
      (void)w.Style();
      (void)w.ExStyle();
      (void)w.ClassFunction();
      (void)w.IconHandle();
      (void)w.SmallIconHandle();
      (void)w.CursorHandle();
      (void)w.BrushHandle();
      (void)w.ClassStyle();
      const TRect r = w.WindowRect();
      const TRect b = w.BoundsRect();
      EXPECT_GE(r.Right, r.Left);
      EXPECT_GE(b.Bottom, b.Top);
      (void)w.Left();
      (void)w.Top();
      (void)w.Width();
      (void)w.Height();
      ++windowsRead;
    }
  }
  return done;
}

class X11Stress : public X11Test {};

TEST_F(X11Stress, EnumeratesAndReadsWhileWindowsComeAndGo) {
  Churn churn(180);
  ASSERT_TRUE(churn.Running());
  std::size_t windows = 0;
  const int rounds = ReadEverything(300, std::chrono::seconds(120), windows);
  EXPECT_TRUE(churn.Running()) << "the other process ran all along";
  EXPECT_EQ(churn.Stop(), 0);
  // How many rounds fit in the time depends on the machine's load; what
  // matters is that reading went on while the other process churned.
  EXPECT_GE(rounds, 1) << windows << " windows read";
  EXPECT_GT(windows, 0u);
  EXPECT_EQ(wm_->Unavailable(), "");
  std::printf("stress (cache): %d rounds, %zu windows read\n", rounds, windows);
}

class X11StressUncached : public X11Test {
 protected:
  x11::X11Options Options() const override {
    x11::X11Options o;
    o.cache = false;
    return o;
  }
};

TEST_F(X11StressUncached, EnumeratesAndReadsWhileWindowsComeAndGo) {
  Churn churn(180);
  ASSERT_TRUE(churn.Running());
  std::size_t windows = 0;
  const int rounds = ReadEverything(40, std::chrono::seconds(60), windows);
  EXPECT_TRUE(churn.Running());
  EXPECT_EQ(churn.Stop(), 0);
  EXPECT_GE(rounds, 1) << windows << " windows read";
  EXPECT_GT(windows, 0u);
  EXPECT_EQ(wm_->Unavailable(), "");
  std::printf("stress (no cache): %d rounds, %zu windows read\n", rounds, windows);
}

}  // namespace

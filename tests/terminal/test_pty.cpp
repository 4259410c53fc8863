// The terminal backend on a pseudo-terminal: the probe program (see
// tests/termprobe) is started on a pty, and the terminal settings must be the
// same after it ends, whichever way it ends, as before it started.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifndef TERM_PROBE
#error "TERM_PROBE names the probe program"
#endif

namespace {

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool same_settings(const struct termios& a, const struct termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag)
    return false;
  for (int i = 0; i < NCCS; i++)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

// One run of the probe on a fresh pty. The test plays the terminal: it
// answers the start-up queries (as kitty when asked to) and collects output.
class ProbeRun {
 public:
  explicit ProbeRun(bool kitty_terminal, const char* term = "xterm-256color")
      : kitty(kitty_terminal) {
    char dir[] = "/tmp/term_probe_XXXXXX";
    log = std::string(mkdtemp(dir)) + "/log";
    errors = log + ".err";
    struct winsize ws = {25, 80, 0, 0};
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    tcgetattr(slave, &before);
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(e, 2);
      close(master);
      setenv("TERM", term, 1);
      execl(TERM_PROBE, TERM_PROBE, log.c_str(), (char*)nullptr);
      _exit(127);
    }
  }
  ~ProbeRun() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (master >= 0) close(master);
    close(slave);
    unlink(log.c_str());
    unlink(errors.c_str());
    rmdir(log.substr(0, log.rfind('/')).c_str());
  }

  // Reads output for up to ms milliseconds, answering queries; stops early
  // once the log holds `until` (if given) or the probe has ended.
  void pump(int ms, const char* until = nullptr) {
    long end = now_ms() + ms;
    while (now_ms() < end) {
      if (until && read_file(log).find(until) != std::string::npos) return;
      if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
      struct pollfd pf = {master, POLLIN, 0};
      if (master >= 0 && poll(&pf, 1, 10) > 0 && (pf.revents & POLLIN)) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          output.append(buf, size_t(n));
          answer();
        }
      } else if (exited) {
        return;
      }
    }
  }
  void send(const std::string& bytes) {
    ssize_t n = write(master, bytes.data(), bytes.size());
    EXPECT_EQ(n, ssize_t(bytes.size()));
  }
  // Waits for the end; true when it came within the time.
  bool wait_end(int ms = 5000) {
    pump(ms);
    long end = now_ms() + ms;
    while (!exited && now_ms() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid)
        exited = true;
      else
        usleep(10000);
    }
    return exited;
  }
  bool settings_restored() {
    struct termios after;
    tcgetattr(slave, &after);
    return same_settings(before, after);
  }
  // The alternate screen was entered and, after that, left.
  bool alternate_screen_left() const {
    size_t on = output.rfind("\x1b[?1049h");
    size_t off = output.rfind("\x1b[?1049l");
    return on != std::string::npos && off != std::string::npos && off > on;
  }
  std::string log_text() const { return read_file(log); }
  std::string error_text() const { return read_file(errors); }

  bool kitty;
  int master = -1, slave = -1;
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
  std::string log, errors, output;
  struct termios before;

 private:
  size_t answered = 0;
  void answer() {
    size_t q = output.find("\x1b[?u\x1b[c", answered);
    if (q == std::string::npos) return;
    answered = q + 1;
    send(kitty ? "\x1b[?0u\x1b[?62;c" : "\x1b[?1;2c");
  }
};

TEST(TerminalPty, NormalExitRestoresEverything) {
  for (bool kitty : {false, true}) {
    SCOPED_TRACE(kitty ? "kitty terminal" : "xterm terminal");
    ProbeRun run(kitty);
    run.pump(3000, "ready");
    ASSERT_NE(run.log_text().find(kitty ? "ready kitty" : "ready"), std::string::npos);
    run.send("q");
    ASSERT_TRUE(run.wait_end());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_TRUE(run.settings_restored());
    EXPECT_TRUE(run.alternate_screen_left());
    // The document's ESC went out as a glyph, never raw.
    EXPECT_NE(run.output.find("probe \xe2\x86\x90[31m"), std::string::npos);
    if (kitty) {
      size_t push = run.output.find("\x1b[>31u");
      size_t pop = run.output.rfind("\x1b[<u");
      ASSERT_NE(push, std::string::npos);
      ASSERT_NE(pop, std::string::npos);
      EXPECT_LT(pop, run.output.rfind("\x1b[?1049l"));  // popped before leaving
    } else {
      EXPECT_EQ(run.output.find("\x1b[>31u"), std::string::npos);
    }
  }
}

TEST(TerminalPty, SigtermRunsTheHookAndRestores) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.status;
  EXPECT_TRUE(run.settings_restored());
  EXPECT_TRUE(run.alternate_screen_left());
  EXPECT_NE(run.log_text().find("hook"), std::string::npos);
}

TEST(TerminalPty, SighupAndLostTerminalDoNotHang) {
  {
    ProbeRun run(false);
    run.pump(3000, "ready");
    kill(run.pid, SIGHUP);
    ASSERT_TRUE(run.wait_end());
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGHUP) << run.status;
    EXPECT_TRUE(run.settings_restored());
    EXPECT_NE(run.log_text().find("hook"), std::string::npos);
  }
  {
    // The terminal goes away under the program: the master side closes.
    ProbeRun run(false);
    run.pump(3000, "ready");
    close(run.master);
    run.master = -1;
    ASSERT_TRUE(run.wait_end());
    EXPECT_NE(run.log_text().find("hook"), std::string::npos);
  }
}

TEST(TerminalPty, FailedAssertionRestoresFirst) {
  ProbeRun run(true);
  run.pump(3000, "ready");
  run.send("a");
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
  EXPECT_TRUE(run.settings_restored());
  EXPECT_TRUE(run.alternate_screen_left());
  EXPECT_NE(run.error_text().find("Assertion failed: ch != 'a', file term_probe.cpp"),
            std::string::npos)
      << run.error_text();
  EXPECT_NE(run.error_text().find("ABNORMAL TERMINATION"), std::string::npos);
}

TEST(TerminalPty, FatalSignalRestoresAndDies) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.send("s");
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
  EXPECT_TRUE(run.settings_restored());
  EXPECT_TRUE(run.alternate_screen_left());
}

TEST(TerminalPty, KeysLiveShiftAndLineInput) {
  ProbeRun run(true);
  run.pump(3000, "ready kitty");
  // Shift down, Right (reported with Shift), Shift up, then a plain key:
  // the live state follows the Shift key's own press and release.
  run.send("\x1b[57441u\x1b[1;2C");
  run.pump(1000, "key 4DE0");
  run.send("\x1b[57441;2:3u\x1b[120u");
  run.pump(1000, "key 2D78");
  // A line: "ab", Backspace, "c", Esc starts again, "xy", Enter.
  run.send("\x1b[108u");
  run.send("\x1b[97u\x1b[98u\x1b[127u\x1b[99u\x1b[27u\x1b[120u\x1b[121u\x1b[13u");
  run.pump(2000, "line ");
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  EXPECT_NE(log.find("key 4DE0 shift 1"), std::string::npos) << log;
  EXPECT_NE(log.find("key 2D78 shift 0"), std::string::npos) << log;
  EXPECT_NE(log.find("line 2 [xy]"), std::string::npos) << log;
  EXPECT_TRUE(run.settings_restored());
}

TEST(TerminalPty, LineInputLimitAndEndOfInput) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  // 85 characters: the line takes 79; cursor keys and control bytes are not
  // characters.
  run.send("l" + std::string(40, 'x') + "\x1b[A\x01" + std::string(45, 'y') + "\r");
  run.pump(2000, "line ");
  std::string expected = "line 79 [" + std::string(40, 'x') + std::string(39, 'y') + "]";
  EXPECT_NE(run.log_text().find(expected), std::string::npos) << run.log_text();
  // The terminal goes away in the middle of a line: the hangup (SIGHUP
  // comes first) ends the program from inside the line input.
  run.send("lab");
  run.pump(300);
  close(run.master);
  run.master = -1;
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  EXPECT_EQ(log.substr(log.size() - 22), "key 266C shift 0\nhook\n") << log;
}

TEST(TerminalPty, BurstOfKeysCostsFewFrames) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.pump(50);
  size_t before = run.output.size();
  run.send(std::string(300, 'x') + "q");
  ASSERT_TRUE(run.wait_end());
  std::string burst = run.output.substr(before);
  int frames = 0;
  for (size_t at = burst.find("\x1b[3H"); at != std::string::npos;
       at = burst.find("\x1b[3H", at + 1))
    frames++;
  // The screen is sent only when no more input is waiting: not once a key.
  EXPECT_LT(frames, 30) << frames;
  EXPECT_NE(run.log_text().find("key 2D78"), std::string::npos);
}

TEST(TerminalPty, SplitSequenceAndLoneEsc) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.send("\x1b[1;");  // half of Shift+Up; the rest a moment later, well within the wait
  usleep(2000);
  run.send("2A");
  run.pump(1000, "key 48E0");
  run.send("\x1b");  // Esc alone: a key after the short wait
  run.pump(1000, "key 011B");
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  EXPECT_NE(log.find("key 48E0 shift 1\nkey 011B shift 0\n"), std::string::npos) << log;
}

TEST(TerminalPty, WindowSizeChangeRepaints) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.pump(100);
  size_t before = run.output.size();
  struct winsize ws = {30, 100, 0, 0};
  ioctl(run.master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  run.pump(500);
  std::string after = run.output.substr(before);
  EXPECT_NE(after.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(after.find("probe \xe2\x86\x90[31m"), std::string::npos);  // drawn again
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(run.settings_restored());
}

TEST(TerminalPty, NotATerminalIsAClearError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(fds[1], 2);
    execl(TERM_PROBE, TERM_PROBE, "/dev/null", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_NE(err.find("must be a terminal"), std::string::npos) << err;
}

}  // namespace

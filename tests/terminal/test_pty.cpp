// SPDX-License-Identifier: MIT
// The terminal backend on a pseudo-terminal: the probe program (see
// tests/termprobe), or the editor itself, is started on a pty, and the
// terminal settings must be the same after it ends, whichever way it ends, as
// before it started. The test plays the terminal, with real delays where the
// timing is the point.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "terminal/term_keys.h"
#include "tests/support/files.h"
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef TERM_PROBE
#error "TERM_PROBE names the probe program"
#endif
#ifndef VELLOMAR_BIN
#error "VELLOMAR_BIN names the editor"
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

void sleep_ms(int ms) { usleep(useconds_t(ms) * 1000); }

// What the terminal the test plays is like.
struct TerminalKind {
  bool kitty = false;  // answers the kitty protocol query
  int honoured = 31;   // the flags it can turn on; the others it ignores
  const char* term = "xterm-256color";
  // The program and its arguments; empty: the probe, logging to `log`.
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
  bool nonblocking = false;  // the terminal is handed over with O_NONBLOCK set, as some parents leave it
};

// One run of a program on a fresh pty. The test plays the terminal: it
// answers the start-up queries (as kitty when asked to, keeping the stack of
// flags the program pushes) and collects output.
class ProbeRun {
 public:
  explicit ProbeRun(bool kitty_terminal, const char* term = "xterm-256color")
      : ProbeRun(make_kind(kitty_terminal, term)) {}
  explicit ProbeRun(const TerminalKind& kind) : kitty(kind.kitty), honoured(kind.honoured) {
    dir = tmp.path();
    log = dir + "/log";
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
      if (kind.nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(e, 2);
      close(master);
      setenv("TERM", kind.term, 1);
      unsetenv("ESCDELAY");
      unsetenv("COLORTERM");
      unsetenv("TMUX");  // the tests may run inside tmux
      for (const auto& e : kind.env) setenv(e.first.c_str(), e.second.c_str(), 1);
      if (kind.argv.empty()) execl(TERM_PROBE, TERM_PROBE, log.c_str(), (char*)nullptr);
      std::vector<char*> args;
      for (const std::string& a : kind.argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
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

  // The kitty flags on now.
  int flags() const { return stack.empty() ? 0 : stack.back(); }
  // What the terminal sends for Enter: under event types without all keys
  // as reports, the plain byte for the press and again for the release.
  std::string enter() const {
    return (flags() & 2) && !(flags() & 8) ? "\r\r" : (flags() & 8) ? "\x1b[13u" : "\r";
  }
  // The run's own directory, for files the program works on.
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // Pumps until the file holds `text` (or the time is up); true when it did.
  bool wait_file(const std::string& path, const std::string& text, int ms = 5000) {
    long end = now_ms() + ms;
    while (now_ms() < end) {
      if (read_file(path) == text) return true;
      pump(20);
    }
    return read_file(path) == text;
  }
  // Pumps until the output has `text` (a drawn screen).
  bool wait_output(const std::string& text, int ms = 5000) {
    long end = now_ms() + ms;
    while (now_ms() < end && output.find(text) == std::string::npos) pump(20);
    return output.find(text) != std::string::npos;
  }

  bool kitty;
  int honoured;
  int master = -1, slave = -1;
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
  TempDir tmp{"term_probe"};
  std::string dir, log, errors, output;
  struct termios before;

 private:
  static TerminalKind make_kind(bool kitty, const char* term) {
    TerminalKind k;
    k.kitty = kitty;
    k.term = term;
    return k;
  }
  size_t scanned = 0;       // output read for queries up to here
  std::vector<int> stack;   // the kitty flags stack, newest last
  // Answers the queries in the new output: DA1 (CSI c), and as a kitty
  // terminal CSI ? u with the flags on now; follows CSI > n u (push),
  // CSI = n ; mode u (set) and CSI < n u (pop).
  void answer() {
    for (;;) {
      size_t at = output.find("\x1b[", scanned);
      if (at == std::string::npos) {
        scanned = output.size() > 0 ? output.size() - 1 : 0;  // an ESC may end it
        return;
      }
      size_t i = at + 2;
      char prefix = 0;
      if (i < output.size() && std::strchr("?<=>", output[i]) && output[i]) prefix = output[i++];
      std::vector<int> params(1, 0);
      bool any = false;
      while (i < output.size() && (std::isdigit(uint8_t(output[i])) || output[i] == ';')) {
        if (output[i] == ';')
          params.push_back(0);
        else
          params.back() = params.back() * 10 + (output[i] - '0'), any = true;
        i++;
      }
      if (i >= output.size()) {
        scanned = at;  // the rest has not come yet
        return;
      }
      char final = output[i];
      scanned = i + 1;
      if (final == 'c' && !prefix && params[0] == 0) send(kitty ? "\x1b[?62;c" : "\x1b[?1;2c");
      if (final != 'u' || !kitty) continue;
      int n = params[0] & honoured;
      if (prefix == '?') {
        send("\x1b[?" + std::to_string(flags()) + "u");
      } else if (prefix == '>') {
        stack.push_back(n);
      } else if (prefix == '<') {
        for (int k = any ? params[0] : 1; k > 0 && !stack.empty(); k--) stack.pop_back();
      } else if (prefix == '=') {
        int mode = params.size() > 1 ? params[1] : 1;
        if (stack.empty()) stack.push_back(0);
        int& top = stack.back();
        top = mode == 2 ? (top | n) : mode == 3 ? (top & ~n) : n;
      }
    }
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
    // Bracketed paste and meta-sends-escape: on at the start, off at the end,
    // after the last time they were switched on.
    for (const char* mode : {"\x1b[?2004", "\x1b[?1036"}) {
      size_t on = run.output.rfind(std::string(mode) + "h");
      size_t off = run.output.rfind(std::string(mode) + "l");
      ASSERT_NE(on, std::string::npos) << mode + 1;
      ASSERT_NE(off, std::string::npos) << mode + 1;
      EXPECT_LT(on, off) << mode + 1;
      EXPECT_LT(on, run.output.find("probe ")) << mode + 1;  // before the first frame
    }
    // The user's own meta-sends-escape setting is saved before the mode is
    // switched on, and brought back after it is switched off (xterm keeps
    // it; terminals without the save ignore both).
    size_t save = run.output.find("\x1b[?1036s");
    size_t back = run.output.rfind("\x1b[?1036r");
    ASSERT_NE(save, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(save, run.output.find("\x1b[?1036h"));
    EXPECT_GT(back, run.output.rfind("\x1b[?1036l"));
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

// With UTF-8 text input: typed characters as KEY_TEXT with their bytes, and
// a line that takes them whole, echoed as themselves.
TEST(TerminalPty, Utf8TextInputKeysAndLine) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  // Keys already read when the input is turned on were decoded without it.
  run.send("u");
  run.pump(2000, "key 1675");
  run.send("\xc3\xa9\xf0\x9f\x98\x80x");
  run.pump(2000, "key 2D78");
  // A line: "a", 中, é, Backspace (é goes), a paste of b + U+0301 up to its
  // line break, Backspace (b with its mark goes whole), "c", 文, Enter.
  run.send("la\xe4\xb8\xad\xc3\xa9\x7f\x1b[200~b\xcc\x81\r\nzz\x1b[201~");
  EXPECT_TRUE(run.wait_output("b\xcc\x81"));
  run.send("\x7f" "c\xe6\x96\x87\r");
  run.pump(2000, "line ");
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  EXPECT_NE(log.find("key FE00 shift 0\ntext [\xc3\xa9]\nkey FE00 shift 0\ntext [\xf0\x9f\x98\x80]"),
            std::string::npos)
      << log;
#if VELLOMAR_HAVE_UTF8PROC
  EXPECT_NE(log.find("line 8 [a\xe4\xb8\xad" "c\xe6\x96\x87]"), std::string::npos) << log;
#endif
  // The echo went out as the characters themselves.
  EXPECT_NE(run.output.find("\xe6\x96\x87"), std::string::npos);
}

// A paste into a line is typed up to its first line break, also when it is
// so large that it comes in pieces: none of its later pieces is typed.
TEST(TerminalPty, LargePasteIntoALineStopsAtItsFirstLineBreak) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  std::string paste = "\x1b[200~ab\tc\rd";
  while (paste.size() < TERM_PASTE_PIECE + 200000) paste += "xy";
  paste += "\rz\x1b[201~";
  run.send("l");
  for (size_t at = 0; at < paste.size(); at += 65536) {
    run.send(paste.substr(at, 65536));
    run.pump(1);
  }
  run.send("\x1b[200~ef\x1b[201~\r");  // a second paste: typed as usual
  run.pump(10000, "line ");
  EXPECT_NE(run.log_text().find("line 5 [abcef]"), std::string::npos) << run.log_text();
  run.send("q");
  ASSERT_TRUE(run.wait_end());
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

// A lone ESC is Esc only when nothing follows within the wait: bytes that
// came while the screen was being written (a slow link holds the write up)
// are looked at before the wait is judged over.
TEST(TerminalPty, EscTailThatCameDuringASlowFrameIsNoEsc) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.pump(100);
  tcflow(run.slave, TCOOFF);  // the terminal takes no output: the next frame waits
  run.send("x\x1b");          // a key (which changes the screen), then half of Up
  sleep_ms(50);
  run.send("[A");
  sleep_ms(300);               // well past the ESC wait
  tcflow(run.slave, TCOON);
  run.pump(2000, "key 48E0");
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  EXPECT_NE(log.find("key 2D78 shift 0\nkey 48E0 shift 0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("key 011B"), std::string::npos) << log;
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

// A terminal left non-blocking by the parent: keys are still read as they
// come, and the wait still sleeps (no read spun on in a loop).
TEST(TerminalPty, NonBlockingTerminalIsStillWaitedOn) {
  TerminalKind kind;
  kind.nonblocking = true;
  ProbeRun run(kind);
  run.pump(3000, "ready");
  run.send("x");
  run.pump(2000, "key 2D78");
  EXPECT_NE(read_file(run.log).find("key 2D78"), std::string::npos) << read_file(run.log);
  auto cpu_ticks = [&] {
    std::string stat = read_file("/proc/" + std::to_string(run.pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; i++)
      if (i >= 14) ticks += std::stol(f);  // utime and stime
    return ticks;
  };
  long before = cpu_ticks();
  run.pump(1000);
  EXPECT_LT(cpu_ticks() - before, sysconf(_SC_CLK_TCK) / 2) << "the idle wait spins";
  run.send("q");
  ASSERT_TRUE(run.wait_end());
}

// A signal that comes after the wait's last look for signals and before its
// read starts still ends the wait at once, not at the next key.
TEST(TerminalPty, ResizeJustBeforeTheReadIsTakenWithoutAKey) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.send("w");
  run.pump(2000, "resize 100 ");
  EXPECT_NE(read_file(run.log).find("resize 100 "), std::string::npos) << read_file(run.log);
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(run.settings_restored());
}

// The editor itself on the pty, on a file of its own.
struct EditorRun {
  EditorRun(TerminalKind kind, const std::string& text)
      : path(make_file(tmp, text)), run(with_file(std::move(kind), path)) {
    // The first screen is drawn once the start-up answers are in.
    EXPECT_TRUE(run.wait_output("ZOrUvaz has started")) << "no first screen";
  }
  static std::string make_file(const TempDir& dir, const std::string& text) {
    std::string p = dir.file("doc.c");
    write_file(p, text);
    return p;
  }
  static TerminalKind with_file(TerminalKind kind, const std::string& path) {
    kind.argv = {VELLOMAR_BIN, path};
    return kind;
  }
  // Saves with F2 and waits for the file to hold `text`.
  bool saves(const std::string& f2, const std::string& text) {
    run.send(f2);
    return run.wait_file(path, text);
  }
  TempDir tmp{"vellomar_pty"};
  std::string path;
  ProbeRun run;
};

// Shift+Right split by the network, CSI tails that come late, overlong
// sequences and unknown event types, on a terminal that answers the kitty
// protocol query but honours only flag 1: no modifier keys are reported, so
// Shift comes from each key's own report.
TEST(TerminalPtyEditor, KittyLateTailsAndOverlongSequences) {
  TerminalKind kind;
  kind.kitty = true;
  kind.honoured = 1;
  EditorRun ed(kind, "hello\n");
  ProbeRun& run = ed.run;
  EXPECT_EQ(run.flags(), 1);
  // x, 300 ms, a bare ESC, 60 ms, the rest of Shift+Right: not Esc (which
  // would end the program and lose the x).
  run.send("x");
  sleep_ms(300);
  run.send("\x1b");
  sleep_ms(60);
  run.send("[1;2C");
  // Two more Shift+Right whose tails come 200 ms late.
  run.send("\x1b[");
  sleep_ms(200);
  run.send("1;2C");
  run.send("\x1b[1;");
  sleep_ms(200);
  run.send("2C");
  // Shift+Del: the report's Shift deletes the marked "hel".
  run.send("\x1b[3;2~");
  // Swallowed whole: a CSI of 4,097 bytes, a 6,000-byte OSC and DCS, and
  // reports with event types the protocol does not have.
  run.send("\x1b[" + std::string(4095, '1') + "u");
  run.send("\x1b]0;" + std::string(6000, 'a') + "\x07");
  run.send("\x1bP" + std::string(6000, 'b') + "\x1b\\");
  run.send("\x1b[122;1:4u\x1b[122;1:0u");
  // Shift+Ins pastes (the clipboard is empty) instead of switching to
  // overwrite mode, so q is inserted.
  run.send("\x1b[2;2~q");
  EXPECT_TRUE(ed.saves("\x1b[Q", "xqlo\n")) << read_file(ed.path);
  run.send("\x1b[27u");
  ASSERT_TRUE(run.wait_end());
  EXPECT_TRUE(run.settings_restored());
  EXPECT_EQ(read_file(ed.path), "xqlo\n");
}

// A terminal that honours event types (2) but not all keys as reports (8)
// sends Enter's byte for the press and again for the release: the editor
// turns the event types off again, and one Enter splits the line once.
TEST(TerminalPtyEditor, EventTypesWithoutAllKeysAreTurnedOff) {
  TerminalKind kind;
  kind.kitty = true;
  kind.honoured = 1 | 2 | 4 | 16;
  EditorRun ed(kind, "ab\n");
  ProbeRun& run = ed.run;
  EXPECT_NE(run.output.find("\x1b[=29;1u"), std::string::npos);
  EXPECT_EQ(run.flags(), 1 | 4 | 16);
  run.send("\x1b[C" + run.enter());
  EXPECT_TRUE(ed.saves("\x1b[Q", "a\nb\n")) << read_file(ed.path);
  run.send("\x1b[27u");
  ASSERT_TRUE(run.wait_end());
}

// Full flags: the Shift keys are reported, yet a key's own report decides.
// Shift held since before the start (no press seen) and a press, release and
// Shift+Right in one read both mark.
TEST(TerminalPtyEditor, KittyShiftFromTheKeysReport) {
  TerminalKind kind;
  kind.kitty = true;
  EditorRun ed(kind, "hello\n");
  ProbeRun& run = ed.run;
  EXPECT_EQ(run.flags(), 31);
  run.send("\x1b[1;2C");  // no Shift press was seen
  run.send("\x1b[57441;2u\x1b[57441;1:3u\x1b[1;2C");
  run.send("\x1b[3;2~");  // Shift+Del: the block "he" goes
  EXPECT_TRUE(ed.saves("\x1b[Q", "llo\n")) << read_file(ed.path);
  // Shift+Ins with the Shift key reported down and up around it.
  run.send("\x1b[57441;2u\x1b[2;2~\x1b[57441;1:3u\x1b[97u");
  EXPECT_TRUE(ed.saves("\x1b[Q", "allo\n")) << read_file(ed.path);  // still insert mode
  run.send("\x1b[27u");
  ASSERT_TRUE(run.wait_end());
}

// Without the protocol: a lone ESC followed within the wait (100 ms) is the
// start of a key, a begun CSI may wait long for its tail, and Esc alone
// quits after the wait.
TEST(TerminalPtyEditor, LegacyWaits) {
  EditorRun ed(TerminalKind(), "hello\n");
  ProbeRun& run = ed.run;
  run.send("x");
  sleep_ms(300);
  run.send("\x1b");
  sleep_ms(40);
  run.send("[1;2C");
  run.send("\x1b[");
  sleep_ms(300);
  run.send("1;2C");
  run.send("\x1b[3;2~");
  run.send("\x1b[" + std::string(5000, '2') + "~");
  EXPECT_TRUE(ed.saves("\x1bOQ", "xllo\n")) << read_file(ed.path);
  long sent = now_ms();
  run.send("\x1b");
  ASSERT_TRUE(run.wait_end());
  EXPECT_GE(now_ms() - sent, 100);  // the lone-ESC wait
  EXPECT_TRUE(run.settings_restored());
  EXPECT_EQ(read_file(ed.path), "xllo\n");
}

// ESCDELAY sets the lone-ESC wait: 300 ms lets an ESC with a tail 200 ms
// late be Right.
TEST(TerminalPtyEditor, EscDelayFromTheEnvironment) {
  TerminalKind kind;
  kind.env = {{"ESCDELAY", "300"}};
  EditorRun ed(kind, "hello\n");
  ProbeRun& run = ed.run;
  run.send("x\x1b");
  sleep_ms(200);
  run.send("[Cy");
  EXPECT_TRUE(ed.saves("\x1bOQ", "xhyello\n")) << read_file(ed.path);
  run.send("\x1b");
  ASSERT_TRUE(run.wait_end());
}

// A bracketed paste is text, whatever it holds: tabs, ESC, CR LF and lone
// CR, UTF-8 with and without a code page 437 byte. Its markers may be cut
// anywhere. Alt+Backspace (ESC 7F, what meta-sends-escape makes of it)
// undoes it whole: the first press goes to its start, the second takes it back.
TEST(TerminalPtyEditor, BracketedPasteIsOneLiteralText) {
  EditorRun ed(TerminalKind(), "end\n");
  ProbeRun& run = ed.run;
  std::string pasted = "int f() {\r\tif (x)\r\n\t\treturn 1; \x1b[A\xc3\xa9\xe2\x82\xac\r}\r";
  run.send("\x1b[20");
  sleep_ms(30);
  run.send("0~" + pasted.substr(0, 12));
  sleep_ms(30);
  run.send(pasted.substr(12) + "\x1b[2");
  sleep_ms(30);
  run.send("01~");
  std::string doc = "int f() {\n\tif (x)\n\t\treturn 1; \x1b[A\x82\xe2\x82\xac\n}\nend\n";
  EXPECT_TRUE(ed.saves("\x1bOQ", doc)) << read_file(ed.path);
  // Saving ended the history: the same paste again, then Undo twice.
  run.send("\x1b[200~" + pasted + "\x1b[201~");
  run.send("\x1b\x7f");
  run.send("\x1b\x7f");
  EXPECT_TRUE(ed.saves("\x1bOQ", doc)) << read_file(ed.path);
  run.send("\x1b");
  ASSERT_TRUE(run.wait_end());
}

// A paste whose end marker never comes ends when nothing has come for two
// seconds; later keys are keys again.
TEST(TerminalPtyEditor, PasteWithoutItsEndMarker) {
  EditorRun ed(TerminalKind(), "\n");
  ProbeRun& run = ed.run;
  run.send("\x1b[200~ab\rc");
  sleep_ms(2300);
  run.send("\x7f" "d");  // Backspace, then d
  EXPECT_TRUE(ed.saves("\x1bOQ", "ab\nd\n")) << read_file(ed.path);
  run.send("\x1b");
  ASSERT_TRUE(run.wait_end());
}

// Each frame is one synchronized update, in the colour form the
// environment names; the clipboard goes out on its own, between frames.
TEST(TerminalPty, FramesColoursAndClipboard) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* clear_sgr;   // the clear: attribute 0, the commonest blank
    const char* status_sgr;  // then ATTR_STATUS, both colours changed
  } cases[] = {
      {"xterm", nullptr, "\x1b[0;30;40m", "\x1b[97;44m"},
      // GNU screen erases in its default colours: every blank is sent.
      {"screen", nullptr, "\x1b[0m", "\x1b[0;97;44m"},
      {"xterm-256color", nullptr, "\x1b[0;38;5;16;48;5;16m", "\x1b[38;5;231;48;5;19m"},
      {"xterm", "truecolor", "\x1b[0;38;2;0;0;0;48;2;0;0;0m",
       "\x1b[38;2;255;255;255;48;2;0;0;170m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term + std::string(" ") + (c.colorterm ? c.colorterm : ""));
    TerminalKind kind;
    kind.term = c.term;
    if (c.colorterm) kind.env = {{"COLORTERM", c.colorterm}};
    ProbeRun run(kind);
    run.pump(3000, "ready");
    run.pump(100);
    // Each key changes the counter at row 3: one frame each (its colour
    // named again where the last cell sent had another).
    run.send("x");
    ASSERT_TRUE(run.wait_output("1\x1b[2H"));
    run.send("c");
    ASSERT_TRUE(run.wait_output("2\x1b[2H"));
    run.send("q");
    ASSERT_TRUE(run.wait_end());
    const std::string& out = run.output;
    EXPECT_NE(out.find(std::string(c.clear_sgr) + "\x1b[2J\x1b[1H" + c.status_sgr + "probe "),
              std::string::npos)
        << out;
    if (std::string(c.term) == "screen") {
      EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << out;
      EXPECT_NE(out.find("\x1b[30;40m" + std::string(69, ' ') + "\x1b[2H"), std::string::npos)
          << out;
    }
    // "clip\tboard\n" and ESC drawn as U+2190, in base64.
    const std::string osc = "\x1b]52;c;Y2xpcAlib2FyZArihpA=\x1b\\";
    size_t clip = out.find(osc);
    ASSERT_NE(clip, std::string::npos) << out;
    size_t first = out.find("\x1b[?2026h");
    ASSERT_NE(first, std::string::npos);
    // From the first frame on: frames, each begun and ended, and the
    // clipboard between two of them; then the restore.
    size_t at = first;
    int frames = 0;
    while (at < out.size()) {
      if (at == clip) {
        at += osc.size();
        continue;
      }
      if (out.compare(at, 8, "\x1b[?2026h") != 0) break;
      size_t end = out.find("\x1b[?2026l", at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(out.find("\x1b[?2026h", at + 1) > end, true) << "frame inside a frame";
      at = end + 8;
      frames++;
    }
    EXPECT_GE(frames, 3);
    // The restore ends the mode again, and leaves the alternate screen.
    std::string restore = out.substr(at);
    EXPECT_NE(restore.find("\x1b[?2026l"), std::string::npos) << restore;
    EXPECT_NE(restore.find("\x1b[?1049l"), std::string::npos) << restore;
  }
  // Not on the Linux console, which has no clipboard to give it to.
  ProbeRun console(false, "linux");
  console.pump(3000, "ready");
  console.send("c");
  console.pump(1000, "key 2E63");
  console.send("q");
  ASSERT_TRUE(console.wait_end());
  EXPECT_EQ(console.output.find("\x1b]52"), std::string::npos);
}

// A resize runs the hook with the new window size (at most MAX_COLUMNS
// columns, the rows at least 2 and at most the screen's), and everything is
// sent again.
TEST(TerminalPty, ResizeRunsTheHook) {
  ProbeRun run(false);
  run.pump(3000, "ready");
  run.pump(100);
  const struct {
    unsigned short rows, cols;
    const char* logged;
  } sizes[] = {{10, 40, "resize 40 9"},   {1, 1, "resize 1 1"},      {60, 120, "resize 120 24"},
               {30, 400, "resize 400 24"}, {30, 600, "resize 512 24"}};
  static_assert(MAX_COLUMNS == 512 && MAX_COLUMNS < 600);
  for (const auto& z : sizes) {
    size_t before = run.output.size();
    struct winsize ws = {z.rows, z.cols, 0, 0};
    ioctl(run.master, TIOCSWINSZ, &ws);
    run.pump(2000, z.logged);
    EXPECT_NE(run.log_text().find(z.logged), std::string::npos) << run.log_text();
    run.pump(200);
    EXPECT_NE(run.output.find("\x1b[2J", before), std::string::npos) << z.logged;
  }
  // The same size again: no hook, only a repaint.
  size_t before = run.output.size();
  struct winsize same = {30, 600, 0, 0};
  ioctl(run.master, TIOCSWINSZ, &same);
  struct winsize other = {30, 601, 0, 0};
  ioctl(run.master, TIOCSWINSZ, &other);  // wider than the widest window either way
  run.pump(500);
  EXPECT_NE(run.output.find("\x1b[2J", before), std::string::npos);
  run.send("q");
  ASSERT_TRUE(run.wait_end());
  std::string log = run.log_text();
  size_t n = 0;
  for (size_t at = log.find("resize"); at != std::string::npos; at = log.find("resize", at + 1)) n++;
  EXPECT_EQ(n, 5u) << log;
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

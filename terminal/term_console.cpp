// SPDX-License-Identifier: MIT
// Terminal I/O: termios, signals, reading and writing. Everything that
// turns bytes into keys or screen memory into bytes is in term_keys and
// term_screen.
//
// Sequences sent here (CSI = ESC [):
//   start   CSI ?1049h (alternate screen), ESC = (application keypad),
//           CSI ?2004h (bracketed paste), CSI ?1036s CSI ?1036h (xterm: its Alt
//           setting saved, then Alt as an ESC prefix),
//           CSI ?u then CSI c (is the kitty protocol there? DA1 ends the wait),
//           where it answered: CSI >31u (push flags), CSI ?u CSI c again (which
//           flags are on?), and if it honours event types (2) without
//           reporting all keys (8): CSI =29;1u and ask again
//   frame   CSI ?2026h, the encoder's bytes, CSI ?2026l (synchronized output: the
//           terminal shows the frame whole; terminals without the mode ignore it)
//   copy    OSC 52 ; c ; base64 ST (ST = ESC \), the program's clipboard as UTF-8
//   restore CSI <u (pop, only if pushed), CSI ?2004l, CSI ?1036l CSI ?1036r (off,
//           then the saved setting where the terminal kept it), CSI ?2026l, CSI 0m,
//           CSI 2J, CSI 0 SP q (Linux console: CSI ?0c), CSI ?25h, CSI ?1l, ESC >,
//           CSI ?1049l, then the saved termios
#include "terminal/term_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/clusters.h"
#include "console/signals.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif
#include "terminal/term_colours.h"
#include "terminal/term_glyphs.h"

namespace {

constexpr int TERM_IN = 0, TERM_OUT = 1;
constexpr int QUERY_WAIT_MS = 1000;   // the longest wait for a start-up answer
constexpr int WRITE_WAIT_MS = 500;    // bounded writes: give up after this
constexpr int BUSY_MS = 2;           // handling input this long may let more arrive meanwhile
constexpr int FLUSH_GRACE_MS = 10;    // an incomplete sequence may end this soon: flush after
// kitty flags: 1 disambiguate, 2 event types, 4 alternate keys, 8 all keys
// as reports (modifier keys included), 16 the text in the report.
constexpr int KITTY_DISAMBIGUATE = 1, KITTY_EVENTS = 2, KITTY_ALL_KEYS = 8;
constexpr int KITTY_PUSH_FLAGS = 31;

// State the signal handlers read: plain data only.
struct termios saved_termios;
struct termios raw_termios;
volatile sig_atomic_t terminal_taken = 0;  // raw mode on, restore pending
volatile sig_atomic_t stop_signal = 0;     // a stop signal seen (console/signals.h)
volatile sig_atomic_t resized = 0;         // SIGWINCH seen
int wake_pipe[2] = {-1, -1};               // the handlers wake the waiting poll through it
volatile sig_atomic_t woken = 0;           // a handler wrote to the pipe: drain it
// The wait without a timeout is a blocking read (fill_input). A signal ends
// it; one that comes just before it, while in_read is set, arms the kick
// timer, whose KICK_SIGNAL ends the read a millisecond later.
volatile sig_atomic_t in_read = 0;
volatile sig_atomic_t kicked = 0;  // the kick timer may be armed
timer_t kick_timer;
bool kick_ready = false;  // the timer and its handler are set up
char restore_bytes[128];
size_t restore_length = 0;
char enter_bytes[64];  // what takes the terminal again after a stop
size_t enter_length = 0;
bool bounded_writes = false;  // the terminal may be gone: never block on it
bool output_dead = false;     // a write failed for good (EIO after a hangup)
CTermConsole* open_console = nullptr;

const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void term_wake() {
  int saved = errno;
  woken = 1;
  if (wake_pipe[1] >= 0) {
    ssize_t n = write(wake_pipe[1], "x", 1);
    (void)n;
  }
  if (in_read && kick_ready) {
    struct itimerspec its = {};
    its.it_value.tv_nsec = 1000000;
    kicked = 1;
    timer_settime(kick_timer, 0, &its, nullptr);
  }
  errno = saved;
}

void term_on_winch(int) {
  resized = 1;
  term_wake();
}

void term_on_stop(int sig) {
  stop_signal = sig;
  term_wake();
}

// The kick timer's signal: the last real-time signal, which stays a stop
// signal when anyone else sends it. From the timer its only work is to end
// the read.
int kick_signal() { return SIGRTMAX; }

void term_on_stop_or_kick(int sig, siginfo_t* info, void*) {
  if (info && info->si_code == SI_TIMER && info->si_value.sival_ptr == &kick_timer) return;
  term_on_stop(sig);
}

// Fatal signals: put the terminal back with async-signal-safe calls only,
// then let the signal do what it would have done.
void term_on_fatal(int sig) {
  if (terminal_taken) {
    terminal_taken = 0;
    ssize_t n = write(TERM_OUT, restore_bytes, restore_length);
    (void)n;
    tcsetattr(TERM_IN, TCSANOW, &saved_termios);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGTSTP (only kill sends it: the keyboard cannot, with ISIG off): give the
// terminal back while stopped, take it again on SIGCONT and repaint.
void term_on_tstp(int) {
  int saved = errno;
  if (terminal_taken) {
    ssize_t n = write(TERM_OUT, restore_bytes, restore_length);
    (void)n;
    tcsetattr(TERM_IN, TCSANOW, &saved_termios);
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = term_on_tstp;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (terminal_taken) {
    tcsetattr(TERM_IN, TCSANOW, &raw_termios);
    ssize_t n = write(TERM_OUT, enter_bytes, enter_length);
    (void)n;
    resized = 1;  // the screen is unknown now: repaint it all
    term_wake();
  }
  errno = saved;
}

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all of it unless the terminal is gone. A write interrupted by a
// stop signal is given up: the program is about to end.
void term_write(const char* p, size_t n) {
  while (n > 0 && !output_dead) {
    if (bounded_writes) {
      struct pollfd pf = {TERM_OUT, POLLOUT, 0};
      if (poll(&pf, 1, WRITE_WAIT_MS) <= 0 || (pf.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        output_dead = true;
        return;
      }
    }
    ssize_t w = write(TERM_OUT, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        if (stop_signal && !bounded_writes) return;
        continue;
      }
      if (errno == EAGAIN) {
        struct pollfd pf = {TERM_OUT, POLLOUT, 0};
        poll(&pf, 1, WRITE_WAIT_MS);
        continue;
      }
      output_dead = true;  // EIO after a hangup, or anything else final
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

void term_write(const char* s) { term_write(s, std::strlen(s)); }

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;  // no SA_RESTART: a stop signal must end the blocking wait
  sigaction(sig, &sa, nullptr);
}

// The modes taken at start and again after a stop.
const char ENTER_MODES[] = "\x1b[?1049h\x1b=\x1b[?2004h\x1b[?1036s\x1b[?1036h";

void build_sequences(int kitty, bool linux_console) {
  std::string e = ENTER_MODES;
  if (kitty) e += "\x1b[>" + std::to_string(kitty) + "u";
  enter_length = e.size() < sizeof enter_bytes ? e.size() : sizeof enter_bytes;
  std::memcpy(enter_bytes, e.data(), enter_length);
  std::string s;
  if (kitty) s += "\x1b[<u";  // before leaving the alternate screen, which has its own stack
  // The user's own meta-sends-escape setting comes back where the terminal
  // saved it (xterm); elsewhere the mode is left off, as most have it.
  s += "\x1b[?2004l\x1b[?1036l\x1b[?1036r";
  s += "\x1b[?2026l";  // a frame cut short by a signal must not hold the display
  s += "\x1b[0m\x1b[2J";
  s += linux_console ? "\x1b[?0c" : "\x1b[0 q";
  s += "\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l";
  restore_length = s.size() < sizeof restore_bytes ? s.size() : sizeof restore_bytes;
  std::memcpy(restore_bytes, s.data(), restore_length);
}

void term_atexit() { term_restore(); }

// The window in a terminal of width x height: at most MAX_COLUMNS columns,
// and a text row and the status row at least, at most the screen's rows.
void window_size(int width, int height, int screen_rows, int* columns, int* window_rows) {
  *columns = width < MAX_COLUMNS ? width : MAX_COLUMNS;
  *window_rows = height < 2 ? 2 : height > screen_rows ? screen_rows : height;
}

}  // namespace

void term_restore() {
  if (open_console) open_console->restore();
}

void (*term_before_read)() = nullptr;

bool CTermConsole::usable(const char** error) {
  if (!isatty(TERM_IN) || !isatty(TERM_OUT)) {
    *error = "standard input and standard output must be a terminal";
    return false;
  }
  if (open_console) {
    *error = "the terminal is already in use";
    return false;
  }
  return true;
}

CTermConsole* CTermConsole::open(const char** error) {
  if (!usable(error)) return nullptr;
  CTermConsole* c = new CTermConsole();
  if (!c->start(error)) {
    delete c;
    return nullptr;
  }
  return c;
}

bool CTermConsole::start(const char** error) {
  if (tcgetattr(TERM_IN, &saved_termios) != 0) {
    *error = "cannot read the terminal settings";
    return false;
  }
  struct termios raw = saved_termios;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  if (pipe(wake_pipe) != 0) {
    *error = "cannot make a pipe";
    return false;
  }
  for (int fd : wake_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // The wait for input watches the terminal and the pipe through one epoll
  // set made once, cheaper per wait than poll's; plain poll where it fails.
  wait_set = epoll_create1(EPOLL_CLOEXEC);
  if (wait_set >= 0) {
    struct epoll_event in = {}, wake = {};
    in.events = wake.events = EPOLLIN;
    in.data.fd = TERM_IN;
    wake.data.fd = wake_pipe[0];
    if (epoll_ctl(wait_set, EPOLL_CTL_ADD, TERM_IN, &in) != 0 ||
        epoll_ctl(wait_set, EPOLL_CTL_ADD, wake_pipe[0], &wake) != 0) {
      close(wait_set);
      wait_set = -1;
    }
  }

  // The screen is set up for the size at start: MAX_COLUMNS columns and
  // the terminal's rows, at least the 25 of the PC screen (so that a window
  // opened small can grow to 80x25), at most the 255 a byte can number. The
  // window then follows the terminal within it.
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (ioctl(TERM_OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_width = ws.ws_col;
    term_height = ws.ws_row;
  }
  rows = term_height < 25 ? 25 : term_height > 255 ? 255 : term_height;
  window_size(term_width, term_height, rows, &columns, &window_rows);
  screen.assign(size_t(rows) * SCREEN_STRIDE, 0);
  touched.assign(size_t(rows), 1);

  // The richest colour form the terminal offers; terminfo only where the
  // names do not tell.
  const char* term_name = std::getenv("TERM");
  colours = term_colours_for(std::getenv("COLORTERM"), term_name, -1);
  if (colours == TERM_COLOURS_16)
    colours = term_colours_for(nullptr, term_name, term_terminfo_colours(term_name));

  input.options.kind = term_kind_from_name(std::getenv("TERM"));
  erase_in_colour = term_erases_in_colour(term_name, std::getenv("TMUX") != nullptr);
  input.options.erase_byte = saved_termios.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F;
  input.esc_delay_ms = term_esc_delay(std::getenv("ESCDELAY"));

  open_console = this;
  build_sequences(0, input.options.kind == TERM_KIND_LINUX);
  static stack_t alt;
  static char alt_stack[64 * 1024];  // so a stack overflow can still restore
  alt.ss_sp = alt_stack;
  alt.ss_size = sizeof alt_stack;
  alt.ss_flags = 0;
  sigaltstack(&alt, nullptr);
  for (int sig : FATAL_SIGNALS) set_handler(sig, term_on_fatal, SA_RESETHAND | SA_ONSTACK);
  for_each_stop_signal([](int sig) { set_handler(sig, term_on_stop, 0); });
  set_handler(SIGWINCH, term_on_winch, 0);
  set_handler(SIGTSTP, term_on_tstp, 0);
  signal(SIGPIPE, SIG_IGN);
  if (!kick_ready) {
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = kick_signal();
    ev.sigev_value.sival_ptr = &kick_timer;
    if (timer_create(CLOCK_MONOTONIC, &ev, &kick_timer) == 0) kick_ready = true;
  }
  if (kick_ready) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = term_on_stop_or_kick;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART, as for the other stop signals
    sigaction(kick_signal(), &sa, nullptr);
  }
  static bool atexit_done = false;
  if (!atexit_done) atexit(term_atexit);
  atexit_done = true;

  raw_termios = raw;
  tcsetattr(TERM_IN, TCSANOW, &raw);
  terminal_taken = 1;
  term_write(ENTER_MODES);
  query("\x1b[?u\x1b[c");
  if (input.flags_answers > 0) {
    // Decoding follows the flags the terminal says are on, not the ones
    // asked for: a terminal may know the protocol only in part.
    char push[32];
    std::snprintf(push, sizeof push, "\x1b[>%du\x1b[?u\x1b[c", KITTY_PUSH_FLAGS);
    kitty_pushed = KITTY_PUSH_FLAGS;
    build_sequences(kitty_pushed, input.options.kind == TERM_KIND_LINUX);
    int answers = input.flags_answers;
    query(push);
    int reported = input.flags_answers > answers ? input.flags : 0;
    if ((reported & KITTY_EVENTS) && !(reported & KITTY_ALL_KEYS)) {
      // Event types without all keys as reports: Enter, Tab and Backspace
      // come as plain bytes for the press and again for the release, which
      // cannot be told apart. Without the events.
      kitty_pushed = KITTY_PUSH_FLAGS & ~KITTY_EVENTS;
      std::snprintf(push, sizeof push, "\x1b[=%d;1u\x1b[?u\x1b[c", kitty_pushed);
      build_sequences(kitty_pushed, input.options.kind == TERM_KIND_LINUX);
      answers = input.flags_answers;
      query(push);
      reported = input.flags_answers > answers ? input.flags : 0;
    }
    take_kitty_flags(reported);
  }
  return true;
}

void CTermConsole::query(const char* bytes) {
  int attrs = input.attrs_answers;
  input.expect_answer();
  term_write(bytes);
  long until = now_ms() + QUERY_WAIT_MS;
  while (input.attrs_answers == attrs && !input_closed) {
    long left = until - now_ms();
    if (left <= 0) break;
    if (fill_input(int(left)) < 0) break;
  }
}

void CTermConsole::take_kitty_flags(int reported) {
  input.options.kitty = reported & (KITTY_DISAMBIGUATE | KITTY_ALL_KEYS);
  // The Shift keys' own presses and releases: all keys as reports, with
  // the release events.
  live_shift = (reported & KITTY_ALL_KEYS) && (reported & KITTY_EVENTS);
}

CTermConsole::~CTermConsole() {
  restore();
  if (open_console == this) open_console = nullptr;
}

void CTermConsole::restore() {
  if (!terminal_taken) return;
  bool was_bounded = bounded_writes;
  bounded_writes = true;
  term_write(restore_bytes, restore_length);
  bounded_writes = was_bounded;
  // TCSANOW: waiting for the output to drain could hang on a lost terminal.
  tcsetattr(TERM_IN, TCSANOW, &saved_termios);
  terminal_taken = 0;
}

void CTermConsole::write_cells(int column, int row, const Cell* cells, int count) {
  long at = long(row) * SCREEN_STRIDE + column, end = at + count;
  if (at < 0) cells -= at, at = 0;
  if (end > long(screen.size())) end = long(screen.size());
  if (at < end) {
    std::memcpy(screen.data() + at, cells, size_t(end - at) * sizeof(Cell));
    std::fill(touched.begin() + at / SCREEN_STRIDE, touched.begin() + (end - 1) / SCREEN_STRIDE + 1, 1);
  }
}

void CTermConsole::set_cursor_pos(int column, int row) {
  cursor_col = column;
  cursor_row = row;
}

void CTermConsole::set_cursor_shape(int insert) { cursor_insert = insert ? 1 : 0; }

// Bit 7 is always a bright background here: terminals have no blinking
// attribute worth the name, so the switch has nothing to change.
void CTermConsole::set_intensity(int) {}

void CTermConsole::set_video_mode(int) {
  std::fill(touched.begin(), touched.end(), 1);
  restore();
}

int CTermConsole::screen_columns() { return columns; }
uint8_t CTermConsole::screen_last_row() { return uint8_t(window_rows - 1); }

void CTermConsole::set_system_clipboard(const char* text, size_t length) {
  // The Linux console has no clipboard to give it to, and kernels before OSC
  // parsing was added would print the sequence's text.
  if (!terminal_taken || !text || input.options.kind == TERM_KIND_LINUX) return;
  std::string sequence;
  // With UTF-8 text input the document's text is UTF-8.
  if (term_clipboard_sequence(text, length, sequence, input.options.utf8_text))
    term_write(sequence.data(), sequence.size());
}

bool CTermConsole::take_resize() {
  if (!resized || !terminal_taken) return false;
  resized = 0;
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (ioctl(TERM_OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_width = ws.ws_col;
    term_height = ws.ws_row;
  }
  // What the terminal shows after a resize (or a stop) is not known.
  shown.full = true;
  int c = 0, w = 0;
  window_size(term_width, term_height, rows, &c, &w);
  if (c == columns && w == window_rows) return false;
  columns = c;
  window_rows = w;
  run_resize_hook();
  return true;
}

void CTermConsole::flush() {
  if (!terminal_taken) return;
  TermFrame f;
  f.cells = screen.data();
  f.rows = rows;
  f.width = term_width;
  f.height = term_height;
  f.cursor_col = cursor_col;
  f.cursor_row = cursor_row;
  f.cursor_insert = cursor_insert;
  f.linux_console = input.options.kind == TERM_KIND_LINUX;
  f.erase_in_colour = erase_in_colour;
  f.colours = colours;
  f.touched = touched.data();
  // One synchronized update: the terminal shows the frame whole, never half
  // of a redraw. Nothing at all for an unchanged screen.
  static const char BEGIN[] = "\x1b[?2026h", END[] = "\x1b[?2026l";
  out.assign(BEGIN);
  term_encode(f, shown, out);
  std::fill(touched.begin(), touched.end(), 0);
  if (out.size() == sizeof BEGIN - 1) return;
  out += END;
  term_write(out.data(), out.size());
}

void CTermConsole::stop(int sig) {
  bounded_writes = true;
  run_hangup_hook();
  restore();
  // End the way the signal would have ended the program.
  end_by_signal(sig);
}

void CTermConsole::handle_wakeups() {
  woken = 0;
  char drain[64];
  while (read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
  if (stop_signal) stop(stop_signal);
}

// epoll_wait on the set of the terminal and the pipe, its events given as
// poll's revents of pf (the terminal first, then the pipe).
static int wait_events(int set, struct pollfd* pf, int timeout_ms) {
  struct epoll_event ev[2];
  int n = epoll_wait(set, ev, 2, timeout_ms);
  for (int i = 0; i < n; i++) {
    struct pollfd& p = ev[i].data.fd == pf[0].fd ? pf[0] : pf[1];
    uint32_t e = ev[i].events;
    p.revents = short((e & EPOLLIN ? POLLIN : 0) | (e & EPOLLHUP ? POLLHUP : 0) |
                      (e & EPOLLERR ? POLLERR : 0));
  }
  return n;
}

// A read of what the terminal sent into the buffer, handed to the decoder.
int CTermConsole::take_read(ssize_t n) {
  if (n > 0) {
    read_at_ms = now_ms();
    read_full = size_t(n) == sizeof read_buffer;
    input.feed(read_buffer, size_t(n), read_at_ms);
    return 1;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  input_closed = true;  // end of input: the terminal hung up
  return -1;
}

int CTermConsole::fill_input(int timeout_ms) {
  long until = timeout_ms >= 0 ? now_ms() + timeout_ms : 0;
  for (;;) {
    if (stop_signal) stop(stop_signal);
    if (timeout_ms < 0 && kick_ready && !input_nonblocking) {
      // Waiting for as long as it takes: one blocking read, a system call
      // a key instead of a wait and a read. A signal ends the read (the
      // handlers have no SA_RESTART), one just before it the kick timer.
      in_read = 1;
      ssize_t n = -1;
      errno = EINTR;
      if (!woken) {
        if (term_before_read) term_before_read();
        n = read(TERM_IN, read_buffer, sizeof read_buffer);
      }
      int e = errno;
      in_read = 0;
      if (kicked) {
        struct itimerspec off = {};
        timer_settime(kick_timer, 0, &off, nullptr);
        kicked = 0;
      }
      if (woken) {
        woken = 0;
        handle_wakeups();
        if (resized) {
          if (n > 0) take_read(n);
          return n > 0 ? 1 : 0;
        }
      }
      errno = e;
      if (n < 0 && e == EAGAIN) input_nonblocking = true;  // someone set O_NONBLOCK: wait with epoll
      int got = take_read(n);
      if (got != 0) return got;
      continue;
    }
    int wait = -1;
    if (timeout_ms >= 0) {
      long left = until - now_ms();
      wait = left > 0 ? int(left) : 0;
    }
    struct pollfd pf[2] = {{TERM_IN, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int r = wait_set >= 0 ? wait_events(wait_set, pf, wait) : poll(pf, 2, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      input_closed = true;
      return -1;
    }
    if (pf[1].revents) {
      handle_wakeups();
      // The caller waiting for input takes the new size and draws.
      if (resized && timeout_ms < 0) return 0;
    }
    if (pf[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      int got = take_read(read(TERM_IN, read_buffer, sizeof read_buffer));
      if (got != 0) return got;
      continue;
    }
    if (r == 0 && timeout_ms >= 0) return 0;
  }
}

bool CTermConsole::bytes_readable() {
  struct pollfd pf = {TERM_IN, POLLIN, 0};
  return poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN);
}

bool CTermConsole::next_item(TermItem* item, bool* resized_now) {
  bool flushed = false;  // the screen went out during this wait
  for (;;) {
    // Also with keys queued (a paste): the signal must not wait for them.
    if (stop_signal) stop(stop_signal);
    if (input.next(item)) return true;
    if (input_closed) {
      input.close();
      if (input.has_item()) continue;
      return false;
    }
    // Where the program waits: the one place a new window size is taken.
    if (resized && terminal_taken) {
      flushed = false;  // the whole screen goes out again
      if (take_resize() && resized_now) {
        *resized_now = true;
        return true;
      }
    }
    long now = now_ms();
    long deadline = input.deadline();
    if (deadline >= 0 && deadline <= now) {
      // Bytes that came while the program was not waiting (a frame held up
      // by a slow link) came within the wait: they are taken first.
      if (bytes_readable() && fill_input(0) > 0) continue;
      input.advance(now);
      continue;
    }
    int timeout = deadline < 0 ? -1 : int(deadline - now);
    // The screen goes out before a wait, unless more input is already
    // there: a burst of keys costs one frame. A burst arrives in one read,
    // so more can be waiting only after a read that filled the buffer or
    // after input that took a while to handle; otherwise the look costs a
    // system call per key for nothing. The rest of a sequence usually
    // follows at once, so that wait first takes a short grace.
    bool more_may_wait = read_full || now - read_at_ms >= BUSY_MS;
    if (!flushed && !(more_may_wait && bytes_readable())) {
      if (!input.pending()) {
        flush();
        flushed = true;
      } else if (timeout > FLUSH_GRACE_MS) {
        if (fill_input(FLUSH_GRACE_MS) != 0) continue;
        flush();
        flushed = true;
        continue;
      }
    }
    if (fill_input(timeout) == 0) input.advance(now_ms());
  }
}

KeyCode CTermConsole::read_key() {
  TermItem k;
  if (!next_item(&k)) stop(SIGHUP);  // the terminal is gone: as a hangup
  if (k.paste_dropped) {
    std::string().swap(paste);
    throw std::bad_alloc();
  }
  if (k.paste) {
    paste.swap(input.pastes.front());
    input.pastes.pop_front();
    return KEY_PASTE;
  }
  if (!paste.empty()) std::string().swap(paste);  // a paste may be megabytes: let it go
  last_key = k;
  if (k.key == KEY_TEXT) {
    char bytes[4];
    paste.assign(bytes, size_t(term_utf8_encode(k.text, bytes)));
  }
  return k.key;
}

void CTermConsole::set_text_input(int utf8) { input.options.utf8_text = utf8 != 0; }

int CTermConsole::pasted_text(const char** bytes) {
  *bytes = paste.data();
  return int(paste.size());
}

// See term_shift_held: the key's own report first, the live state only
// where the report is silent.
bool CTermConsole::shift_held() {
  if (!last_key.mods_known && live_shift && !input_closed && terminal_taken && bytes_readable()) {
    // The live state: take in the Shift presses and releases that have
    // arrived, behind any keys typed ahead.
    fill_input(0);
  }
  return term_shift_held(last_key, live_shift, input.shift_live());
}

namespace {

// A code point the search line does not take as a character.
bool line_control(uint32_t cp) {
#if VELLOMAR_HAVE_UTF8PROC
  return utf8_kind(int32_t(cp)) != Utf8Kind::text;
#else
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
#endif
}

// How a UTF-8 character (or a cluster of them) typed into the search line
// is echoed: the cell (its attribute left 0) and its width in cells.
// Without the UTF-8 layer every character is one cell.
Cell line_echo_cell(const char* p, int len, int* cells) {
  uint32_t cp = 0;
  int first = term_utf8_char(reinterpret_cast<const uint8_t*>(p), len, &cp);
  *cells = 1;
#if VELLOMAR_HAVE_UTF8PROC
  *cells = utf8_unit(p, size_t(len)).cells == 2 ? 2 : 1;
#endif
  bool wide = *cells == 2;
  if (first == len) return make_kind_cell(wide ? CELL_UNICODE_WIDE : CELL_UNICODE, cp, 0);
  uint32_t id = cluster_id(p, len);
  if (id == CLUSTER_NONE) return make_kind_cell(wide ? CELL_UNICODE_WIDE : CELL_UNICODE, cp, 0);
  return make_kind_cell(wide ? CELL_CLUSTER_WIDE : CELL_CLUSTER, id, 0);
}

}  // namespace

int CTermConsole::read_line(char* buf, int max, int typed, const KeyCode* stop_keys) {
  int start_col = cursor_col, start_row = cursor_row;
  // With UTF-8 text input a character is several bytes and one or two
  // cells (a wide one that would start in the last column starts the next
  // row, after a blank): each one typed is a unit that Backspace removes whole.
  struct Unit {
    int bytes, cells;
  };
  std::vector<Unit> units;
  std::vector<Cell> under;  // the cells the typed characters cover, to put back
  int n = 0;
  const bool utf8 = input.options.utf8_text;
  // A text that runs past the window's right edge goes on in the next row,
  // but never onto the window's last row (the status row, which nothing draws
  // again): there it is not shown.
  auto cell_at = [&](int col, int row) -> Cell* {
    if (row > start_row && row >= window_rows - 1) return nullptr;
    long at = long(row) * SCREEN_STRIDE + col;
    if (at < 0 || at >= long(screen.size())) return nullptr;
    touched[size_t(at / SCREEN_STRIDE)] = 1;
    return &screen[size_t(at)];
  };
  auto back_one = [&]() {
    Unit u = units.back();
    units.pop_back();
    for (int i = 0; i < u.cells; i++) {
      if (--cursor_col < 0) cursor_col = columns - 1, cursor_row--;
      if (Cell* c = cell_at(cursor_col, cursor_row)) *c = under.back();
      under.pop_back();
    }
    n -= u.bytes;
  };
  bool selected = typed & LINE_TYPED_SELECTED;
  typed &= ~LINE_TYPED_SELECTED;
  auto put_cell = [&](Cell shown) {
    Cell* c = cell_at(cursor_col, cursor_row);
    under.push_back(c ? *c : 0);
    if (c) *c = cell_with_attr(shown, selected ? selected_attr(cell_attr(*c)) : cell_attr(*c));
    if (++cursor_col >= columns) cursor_col = 0, cursor_row++;
  };
  auto put_char = [&](uint8_t ch) {  // a byte, as its code page 437 glyph
    put_cell(make_cell(ch, 0));
    buf[n++] = char(ch);
    units.push_back({1, 1});
  };
  auto put_unit = [&](const char* p, int len) {
    int cells = 1;
    Cell shown = line_echo_cell(p, len, &cells);
    int taken = cells;
    if (cells == 2 && cursor_col == columns - 1) {
      put_cell(make_cell(' ', 0));
      taken++;
    }
    put_cell(shown);
    if (cells == 2) put_cell(make_kind_cell(CELL_WIDE_TAIL, 0, 0));
    std::memmove(buf + n, p, size_t(len));
    n += len;
    units.push_back({len, taken});
  };
  // One UTF-8 character: it joins the unit before it where the two make one
  // character (a combining mark, a joined emoji), else it is a unit of its own.
  auto add_char = [&](const char* p, int len) {
#if VELLOMAR_HAVE_UTF8PROC
    if (!units.empty()) {
      int prev = units.back().bytes;
      if (prev + len <= CLUSTER_MAX_BYTES && n + len <= max) {
        std::string joined(buf + n - prev, size_t(prev));
        joined.append(p, size_t(len));
        Utf8Unit u = utf8_unit(joined.data(), joined.size());
        if (u.len == joined.size() && u.kind == Utf8Kind::text) {
          back_one();
          put_unit(joined.data(), int(joined.size()));
          return;
        }
      }
    }
#endif
    if (n + len > max) return;  // the line is full: further characters are refused
    put_unit(p, len);
  };
  // UTF-8 text: its characters added, control characters and invalid bytes
  // left out, up to the first line break. Returns where it stopped.
  auto add_text = [&](const std::string& text, size_t i) {
    while (i < text.size() && text[i] != '\n') {
      uint32_t cp = 0;
      int len = term_utf8_char(reinterpret_cast<const uint8_t*>(text.data() + i),
                               int(text.size() - i), &cp);
      if (len == 0) {
        i++;
        continue;
      }
      if (!line_control(cp)) add_char(text.data() + i, len);
      i += size_t(len);
    }
    return i;
  };
  // The first edit replaces a text offered selected.
  auto unselect = [&]() {
    if (!selected) return;
    while (n > 0) back_one();
    selected = false;
  };
  if (typed > max) typed = max;
  if (utf8) {
    // The line so far: its characters again (an invalid byte as its glyph).
    std::string so_far(buf, size_t(typed));
    for (size_t i = 0; i < so_far.size();) {
      uint32_t cp = 0;
      int len = term_utf8_char(reinterpret_cast<const uint8_t*>(so_far.data() + i),
                               int(so_far.size() - i), &cp);
      if (len == 0) {
        put_char(uint8_t(so_far[i++]));
        continue;
      }
      add_char(so_far.data() + i, len);
      i += size_t(len);
    }
  } else {
    while (n < typed) put_char(uint8_t(buf[n]));
  }
  if (typed == 0) selected = false;
  for (;;) {
    TermItem k;
    bool resized_now = false;
    if (!next_item(&k, &resized_now)) {
      n = 0;  // end of input: the empty line
      break;
    }
    if (resized_now) {  // the caller draws the window's new size and goes on
      buf[n] = 0;
      return LINE_RESIZED;
    }
    if (k.paste_dropped) continue;  // out of memory: nothing of it is typed
    if (k.paste) {
      // Typed in as characters up to the first line break (control bytes
      // are no characters); the rest of the paste is dropped, also the
      // pieces of a large one that come after the one with the break.
      std::string text;
      text.swap(input.pastes.front());
      input.pastes.pop_front();
      if (!k.paste_goes_on) paste_line_ended = false;
      if (paste_line_ended) continue;
      unselect();
      size_t i = 0;
      if (utf8) {
        i = add_text(text, 0);
      } else {
        for (; i < text.size() && text[i] != '\n'; i++)
          if (uint8_t(text[i]) >= 0x20 && n < max) put_char(uint8_t(text[i]));
      }
      paste_line_ended = i < text.size();
      continue;
    }
    for (int i = 0; stop_keys && stop_keys[i]; i++) {
      if (k.key == stop_keys[i]) {
        buf[n] = 0;
        return -1 - i;
      }
    }
    if (k.key == KEY_TEXT) {
      unselect();
      char bytes[4];
      add_text(std::string(bytes, size_t(term_utf8_encode(k.text, bytes))), 0);
      continue;
    }
    uint8_t ch = key_char(k.key);
    if (k.key == 0x1C0D || k.key == 0xE00D) break;
    if (k.key == 0x0E08) {
      unselect();
      if (n > 0) back_one();
      continue;
    }
    if (key_scan(k.key) == KEY_SCAN_ESC) {
      selected = false;
      while (n > 0) back_one();
      cursor_col = start_col, cursor_row = start_row;
      continue;
    }
    // Characters only: not control bytes, not the cursor block's E0.
    if (ch < 0x20 || (ch == 0x7F && key_scan(k.key)) || (ch == 0xE0 && key_scan(k.key))) continue;
    unselect();
    if (n >= max) continue;  // the line is full: further characters are refused
    if (utf8 && ch >= 0x7F) continue;  // a byte that is no UTF-8 character on its own
    put_char(ch);
  }
  buf[n] = 0;
  return n;
}

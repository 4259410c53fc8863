// SPDX-License-Identifier: MIT
#include "syntax/lexer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "syntax/keywords.h"

const uint8_t SYNTAX_ATTR[SYN_CLASSES] = {
    ATTR_TEXT,      // plain: as with the colours off
    ATTR_KEYWORD,   // light cyan
    ATTR_TYPENAME,  // yellow
    0x8A,           // number: light green, a literal
    0x8A,           // string: light green
    0x8B,           // comment: light cyan, cyan's readable form
    0x8A,           // preprocessor line: light green, green's readable form
};

namespace {

enum Kind : uint8_t {
  K_CODE,           // between tokens
  K_WORD,           // in a word: text[] its first bytes, len its length
  K_NUMBER,         // in a number: aux its last byte
  K_SLASH,          // after a '/' that may open a comment
  K_STRING,         // in "..."
  K_STRING_ESC,     // after a backslash in "..."
  K_CHAR,           // in '...'
  K_CHAR_ESC,       // after a backslash in '...'
  K_RAW_DELIM,      // after R": the delimiter so far in text[], len long
  K_RAW_BODY,       // in a raw string
  K_RAW_CLOSE,      // after ')' in a raw string: aux bytes of the delimiter matched
  K_LINE_COMMENT,   // in a // comment
  K_BLOCK_COMMENT,  // in a /* */ comment
  K_BLOCK_STAR,     // after a '*' in a /* */ comment
  K_HASH,           // after the '#' of a directive, before its name; aux bytes since '#'
  K_DIRECTIVE,      // in the directive's name (text[], len), aux bytes since '#'
  K_IF,             // after "#if", before its condition
  K_IF_ZERO,        // after "#if 0": a 0 alone, or the start of a longer number
};

constexpr uint8_t F_LINE_START = 1;  // only blanks since the line began
constexpr uint8_t F_PP = 2;          // in a preprocessor line
constexpr uint8_t F_BACKSLASH = 4;   // the last byte (CRs aside) was a backslash
constexpr uint8_t F_IF0 = 8;         // the directive is #if 0

// What a byte is to code: bits of B_*.
constexpr uint8_t B_WORD_START = 1, B_DIGIT = 2, B_BLANK = 4, B_SPECIAL = 8;

constexpr struct ByteTable {
  uint8_t bits[256] = {};
  constexpr ByteTable() {
    for (int c = 0; c < 256; c++) {
      const int l = c | 0x20;
      if ((l >= 'a' && l <= 'z') || c == '_' || c == '$') bits[c] |= B_WORD_START;
      if (c >= '0' && c <= '9') bits[c] |= B_DIGIT;
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r') bits[c] |= B_BLANK;
      // Bytes that start something or end a line; the others are plain in code.
      if (c == '"' || c == '\'' || c == '/' || c == '#' || c == '\\' || c == '\n' || c == '\r')
        bits[c] |= B_SPECIAL;
    }
  }
} BYTES;

bool is_word_start(uint8_t c) { return BYTES.bits[c] & B_WORD_START; }
bool is_digit(uint8_t c) { return BYTES.bits[c] & B_DIGIT; }
bool is_word_byte(uint8_t c) { return BYTES.bits[c] & (B_WORD_START | B_DIGIT); }
bool is_blank(uint8_t c) { return BYTES.bits[c] & B_BLANK; }
// A byte of code that starts nothing: punctuation, blanks but CR, bytes >= 0x80.
bool is_ordinary(uint8_t c) { return !(BYTES.bits[c] & (B_WORD_START | B_DIGIT | B_SPECIAL)); }

// The class of a byte of a token of class own, where the line or region
// around it decides first.
uint8_t around(const LexState& s, uint8_t own) {
  if (s.skip) return SYN_COMMENT;
  if (s.flags & F_PP) return SYN_PREPROC;
  return own;
}

// Enters a kind that keeps no text (the bytes past len are zero already).
void enter(LexState& s, uint8_t kind) {
  s.kind = kind;
  std::memset(s.text, 0, s.len < LEX_TEXT_MAX ? s.len : LEX_TEXT_MAX);
  s.len = 0;
  s.aux = 0;
}

void add_text(LexState& s, uint8_t c) {
  if (s.len < LEX_TEXT_MAX) s.text[s.len] = char(c);
  if (s.len < 255) s.len++;
}

bool text_is(const LexState& s, std::string_view w) {
  return s.len == w.size() && std::memcmp(s.text, w.data(), w.size()) == 0;
}

// 0: the word is no literal prefix; 1: of a string or character literal
// (L, u, U, u8); 2: of a raw string.
int literal_prefix(const LexState& s) {
  if (text_is(s, "L") || text_is(s, "u") || text_is(s, "U") || text_is(s, "u8")) return 1;
  if (text_is(s, "R") || text_is(s, "LR") || text_is(s, "uR") || text_is(s, "UR") || text_is(s, "u8R"))
    return 2;
  return 0;
}

// A line break (not inside a literal or a block comment). After a backslash
// the line goes on: a preprocessor line or a // comment continues.
void end_line(LexState& s) {
  if (s.flags & F_BACKSLASH) {
    s.flags &= uint8_t(~F_BACKSLASH);
    return;
  }
  if (s.flags & F_PP) {
    if (s.flags & F_IF0) s.skip = 1;
    s.flags &= uint8_t(~(F_PP | F_IF0));
  }
  s.flags |= F_LINE_START;
}

bool is_raw_delimiter_byte(uint8_t c) {
  return c > ' ' && c != '(' && c != ')' && c != '\\' && c != '"' && c != 0x7F;
}

struct Word {
  std::string text;
  uint8_t cls;
  bool operator<(const Word& o) const { return text < o.text; }
};

void collect(const CKeywordNode* node, std::vector<Word>& out) {
  if (!node) return;
  collect(node->left, out);
  if (node->data && std::strcmp(node->data, "main") != 0)
    out.push_back({node->data, node->color == ATTR_TYPENAME ? uint8_t(SYN_TYPE) : uint8_t(SYN_KEYWORD)});
  collect(node->right, out);
}

// The keyword tree's words (its colours giving keyword or type word) and
// the rest of C's and C++'s, sorted, each once.
std::vector<Word> make_words() {
  std::vector<Word> words;
  {
    CKeywordTree tree;
    load_keywords(tree);
    collect(tree.root, words);
  }
  static const char* const MORE_KEYWORDS[] = {
      "switch", "case", "default", "goto", "sizeof", "namespace", "using", "typename", "explicit",
      "export", "mutable", "throw", "noexcept", "nullptr", "true", "false", "constexpr", "consteval",
      "constinit", "decltype", "alignas", "alignof", "static_assert", "typeid", "static_cast",
      "dynamic_cast", "const_cast", "reinterpret_cast", "concept", "requires", "co_await",
      "co_return", "co_yield", "_Generic", "_Static_assert", "_Alignas", "_Alignof", "_Noreturn",
      "restrict", "NULL"};
  static const char* const MORE_TYPES[] = {
      "bool",     "signed",   "volatile", "register",     "auto",     "wchar_t",  "char8_t",
      "char16_t", "char32_t", "_Bool",    "_Complex",     "_Atomic",  "thread_local",
      "_Thread_local"};
  for (const char* w : MORE_KEYWORDS) words.push_back({w, SYN_KEYWORD});
  for (const char* w : MORE_TYPES) words.push_back({w, SYN_TYPE});
  std::stable_sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end(),
                          [](const Word& a, const Word& b) { return a.text == b.text; }),
              words.end());
  return words;
}

}  // namespace

bool LexState::operator==(const LexState& o) const {
  return kind == o.kind && flags == o.flags && skip == o.skip && len == o.len && aux == o.aux &&
         std::memcmp(text, o.text, sizeof text) == 0;
}

namespace {

// The words in an open-addressed hash table: one hash over at most 16 bytes
// and, mostly, one comparison per lookup.
struct WordTable {
  static constexpr size_t SLOTS = 512;  // a power of two, several times the words
  struct Slot {
    uint8_t len = 0;  // 0: empty
    uint8_t cls = 0;
    char text[LEX_TEXT_MAX] = {};
  };
  Slot slots[SLOTS];

  static size_t hash(const char* w, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ uint8_t(w[i])) * 16777619u;
    return h & (SLOTS - 1);
  }
  WordTable() {
    for (const Word& w : make_words()) {
      if (w.text.size() > size_t(LEX_TEXT_MAX)) continue;
      size_t i = hash(w.text.data(), w.text.size());
      while (slots[i].len) i = (i + 1) & (SLOTS - 1);
      slots[i].len = uint8_t(w.text.size());
      slots[i].cls = w.cls;
      std::memcpy(slots[i].text, w.text.data(), w.text.size());
    }
  }
  uint8_t find(const char* w, size_t n) const {
    for (size_t i = hash(w, n);; i = (i + 1) & (SLOTS - 1)) {
      const Slot& s = slots[i];
      if (!s.len) return SYN_PLAIN;
      if (s.len == n && std::memcmp(s.text, w, n) == 0) return s.cls;
    }
  }
};

}  // namespace

uint8_t word_class(const char* word, size_t n) {
  static const WordTable table;
  if (n == 0 || n > LEX_TEXT_MAX) return SYN_PLAIN;
  return table.find(word, n);
}

void Lexer::patch(size_t count, uint8_t c) {
  if (!out_) return;
  const size_t k = count < written_ ? count : written_;
  for (size_t j = 1; j <= k; j++) out_[-ptrdiff_t(j)] = c;
}

void Lexer::finish() {
  LexState& s = state;
  if (s.kind == K_WORD && around(s, SYN_PLAIN) == SYN_PLAIN && s.len <= LEX_TEXT_MAX) {
    const uint8_t c = word_class(s.text, s.len);
    if (c != SYN_PLAIN) patch(s.len, c);
  }
}

void Lexer::feed(const char* text, size_t n, uint8_t* out) {
  LexState& s = state;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const size_t written_before = written_;
  size_t i = 0;
  // Classes go to out[i]; patch() writes behind out_ = out + i.
  auto put = [&](uint8_t c) {
    if (out) out[i] = c;
  };
  auto back = [&](size_t count, uint8_t c) {
    if (!out) return;
    out_ = out + i;
    written_ = written_before + i;
    patch(count, c);
  };
  auto end_word = [&] {
    if (out && around(s, SYN_PLAIN) == SYN_PLAIN && s.len <= LEX_TEXT_MAX) {
      const uint8_t c = word_class(s.text, s.len);
      if (c != SYN_PLAIN) back(s.len, c);
    }
  };
  // The directive's name is complete: #if, #ifdef and #ifndef open a level,
  // #endif closes one; inside an #if 0 region its own #else, #elif or
  // #endif ends it, and that line is shown as a directive.
  auto end_directive = [&] {
    const bool opens = text_is(s, "if") || text_is(s, "ifdef") || text_is(s, "ifndef");
    if (s.skip) {
      bool ends = false;
      if (opens) {
        if (s.skip < 0xFFFF) s.skip++;
      } else if (text_is(s, "endif")) {
        ends = --s.skip == 0;
      } else if ((text_is(s, "else") || text_is(s, "elif")) && s.skip == 1) {
        s.skip = 0;
        ends = true;
      }
      if (ends) back(s.aux, SYN_PREPROC);
      enter(s, K_CODE);
      return;
    }
    enter(s, text_is(s, "if") ? K_IF : K_CODE);
  };

  while (i < n) {
    const uint8_t c = p[i];
    switch (s.kind) {
      case K_CODE: {
        if (c == '\n') {
          put(around(s, SYN_PLAIN));
          end_line(s);
          break;
        }
        if (c == '#' && (s.flags & F_LINE_START)) {
          s.flags = uint8_t((s.flags | F_PP) & ~F_LINE_START);
          enter(s, K_HASH);
          s.aux = 1;
          put(around(s, SYN_PLAIN));
          break;
        }
        if (is_ordinary(c)) {  // a run of bytes that start nothing
          size_t j = i;
          bool blank = true;
          for (; j < n && is_ordinary(p[j]); j++) blank = blank && is_blank(p[j]);
          if (!blank) s.flags &= uint8_t(~(F_LINE_START | F_IF0));
          s.flags &= uint8_t(~F_BACKSLASH);
          if (out) std::memset(out + i, around(s, SYN_PLAIN), j - i);
          i = j;
          continue;
        }
        if (!is_blank(c)) s.flags &= uint8_t(~F_LINE_START);
        // #if 0 is the 0 alone (comments and continued lines aside).
        if ((s.flags & F_IF0) && !is_blank(c) && c != '\\' && c != '/') s.flags &= uint8_t(~F_IF0);
        if (c == '\\')
          s.flags |= F_BACKSLASH;
        else if (c != '\r')
          s.flags &= uint8_t(~F_BACKSLASH);
        uint8_t own = SYN_PLAIN;
        if (is_word_start(c)) {
          s.kind = K_WORD;
          add_text(s, c);
        } else if (is_digit(c)) {
          s.kind = K_NUMBER;
          s.aux = c;
          own = SYN_NUMBER;
        } else if (c == '"') {
          s.kind = K_STRING;
          own = SYN_STRING;
        } else if (c == '\'') {
          s.kind = K_CHAR;
          own = SYN_STRING;
        } else if (c == '/') {
          s.kind = K_SLASH;
        }
        put(around(s, own));
        break;
      }
      case K_WORD:
        if (is_word_byte(c)) {
          size_t j = i;
          while (j < n && is_word_byte(p[j])) add_text(s, p[j++]);
          if (out) std::memset(out + i, around(s, SYN_PLAIN), j - i);
          i = j;
          continue;
        }
        if (c == '"' || c == '\'') {
          const int prefix = literal_prefix(s);
          if (prefix != 0 && (prefix == 1 || c == '"')) {
            back(s.len, around(s, SYN_STRING));
            enter(s, prefix == 2 ? K_RAW_DELIM : c == '"' ? K_STRING : K_CHAR);
            put(around(s, SYN_STRING));
            break;
          }
        }
        end_word();
        enter(s, K_CODE);
        continue;
      case K_NUMBER:
        if (is_word_byte(c) || c == '.' || (c == '\'' && is_word_byte(s.aux)) ||
            ((c == '+' || c == '-') && ((s.aux | 0x20) == 'e' || (s.aux | 0x20) == 'p'))) {
          s.aux = c;
          put(around(s, SYN_NUMBER));
          break;
        }
        enter(s, K_CODE);
        continue;
      case K_SLASH:
        if (c == '/' || c == '*') {
          back(1, SYN_COMMENT);
          enter(s, c == '/' ? K_LINE_COMMENT : K_BLOCK_COMMENT);
          put(SYN_COMMENT);
          break;
        }
        s.flags &= uint8_t(~F_IF0);
        enter(s, K_CODE);
        continue;
      case K_STRING:
      case K_CHAR: {
        const uint8_t cls = around(s, SYN_STRING);
        const uint8_t quote = s.kind == K_STRING ? '"' : '\'';
        if (c == quote) {
          put(cls);
          enter(s, K_CODE);
        } else if (c == '\\') {
          put(cls);
          s.kind = s.kind == K_STRING ? K_STRING_ESC : K_CHAR_ESC;
        } else if (c == '\n') {  // not closed on its line: it ends there
          put(cls);
          enter(s, K_CODE);
          end_line(s);
        } else {
          size_t j = i + 1;
          while (j < n && p[j] != quote && p[j] != '\\' && p[j] != '\n') j++;
          if (out) std::memset(out + i, cls, j - i);
          i = j;
          continue;
        }
        break;
      }
      case K_STRING_ESC:
      case K_CHAR_ESC:
        // The escaped byte, a line break too (the literal goes on); a CR
        // before it is part of that line break.
        put(around(s, SYN_STRING));
        if (c != '\r') s.kind = s.kind == K_STRING_ESC ? K_STRING : K_CHAR;
        break;
      case K_RAW_DELIM:
        if (c == '(') {
          s.kind = K_RAW_BODY;
        } else if (is_raw_delimiter_byte(c) && s.len < LEX_TEXT_MAX) {
          add_text(s, c);
        } else {  // no raw string after all: an ordinary one
          enter(s, K_STRING);
          continue;
        }
        put(around(s, SYN_STRING));
        break;
      case K_RAW_BODY: {
        const uint8_t cls = around(s, SYN_STRING);
        const void* close = std::memchr(p + i, ')', n - i);
        const size_t j = close ? size_t(static_cast<const uint8_t*>(close) - p) : n;
        if (out) std::memset(out + i, cls, j - i);
        i = j;
        if (close) {
          put(cls);
          s.kind = K_RAW_CLOSE;
          s.aux = 0;
          i++;
        }
        continue;
      }
      case K_RAW_CLOSE:
        if (s.aux == s.len && c == '"') {
          put(around(s, SYN_STRING));
          enter(s, K_CODE);
        } else if (s.aux < s.len && c == uint8_t(s.text[s.aux])) {
          put(around(s, SYN_STRING));
          s.aux++;
        } else if (c == ')') {  // no ')' in a delimiter: a match can only start here
          put(around(s, SYN_STRING));
          s.aux = 0;
        } else {
          s.kind = K_RAW_BODY;
          s.aux = 0;
          continue;
        }
        break;
      case K_LINE_COMMENT: {
        if (c == '\n') {
          put(SYN_COMMENT);
          if (s.flags & F_BACKSLASH) {
            s.flags &= uint8_t(~F_BACKSLASH);
          } else {
            enter(s, K_CODE);
            end_line(s);
          }
          break;
        }
        const void* lf = std::memchr(p + i, '\n', n - i);
        const size_t j = lf ? size_t(static_cast<const uint8_t*>(lf) - p) : n;
        if (out) std::memset(out + i, SYN_COMMENT, j - i);
        // Whether the line break is escaped: the last byte before it, CRs aside.
        for (size_t k = j; k > i; k--) {
          if (p[k - 1] == '\r') continue;
          if (p[k - 1] == '\\')
            s.flags |= F_BACKSLASH;
          else
            s.flags &= uint8_t(~F_BACKSLASH);
          break;
        }
        i = j;
        continue;
      }
      case K_BLOCK_COMMENT: {
        const void* star = std::memchr(p + i, '*', n - i);
        const size_t j = star ? size_t(static_cast<const uint8_t*>(star) - p) : n;
        if (out) std::memset(out + i, SYN_COMMENT, j - i);
        i = j;
        if (star) {
          put(SYN_COMMENT);
          s.kind = K_BLOCK_STAR;
          i++;
        }
        continue;
      }
      case K_BLOCK_STAR:
        put(SYN_COMMENT);
        if (c == '/')
          enter(s, K_CODE);
        else if (c != '*')
          s.kind = K_BLOCK_COMMENT;
        break;
      case K_HASH:
        if (c == ' ' || c == '\t') {
          if (s.aux < 255) s.aux++;
        } else if (is_word_start(c)) {
          s.kind = K_DIRECTIVE;
          add_text(s, c);
          if (s.aux < 255) s.aux++;
        } else {
          enter(s, K_CODE);
          continue;
        }
        put(around(s, SYN_PLAIN));
        break;
      case K_DIRECTIVE:
        if (is_word_byte(c)) {
          add_text(s, c);
          if (s.aux < 255) s.aux++;
          put(around(s, SYN_PLAIN));
          break;
        }
        end_directive();
        continue;
      case K_IF:
        if (c == ' ' || c == '\t') {
          put(around(s, SYN_PLAIN));
        } else if (c == '0') {
          put(around(s, SYN_NUMBER));
          s.kind = K_IF_ZERO;
        } else {
          enter(s, K_CODE);
          continue;
        }
        break;
      case K_IF_ZERO:
        if (is_word_byte(c) || c == '.' || c == '\'') {  // a longer number than 0
          enter(s, K_NUMBER);
          s.aux = '0';
        } else {
          s.flags |= F_IF0;
          enter(s, K_CODE);
        }
        continue;
      default:
        enter(s, K_CODE);
        continue;
    }
    i++;
  }
  written_ = written_before + (out ? n : 0);
  out_ = out ? out + n : nullptr;
}

LexState lex_state_after(const LexState& from, const char* text, size_t n) {
  Lexer lexer(from);
  lexer.feed(text, n, nullptr);
  return lexer.state;
}

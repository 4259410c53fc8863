// SPDX-License-Identifier: MIT
#include "syntax/colorize.h"

#include <cstring>

#include "strings/strings.h"
#include "syntax/keywords.h"

namespace {

bool is_delimiter(char c) {
  // memchr, not strchr: strchr would also match the terminating zero.
  return std::memchr(TOKEN_DELIMITERS, c, sizeof TOKEN_DELIMITERS - 1) != nullptr;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Sets the attribute of count cells from row[first], keeping their characters.
void paint_cells(Cell* row, int first, int count, uint8_t attr) {
  for (int i = first; i < first + count; i++) row[i] = make_cell(cell_char(row[i]), attr);
}

}  // namespace

void color_line_cells(const CKeywordTree& tree, uint8_t& lex_state, const char* line,
                      int32_t width, int32_t scroll_col, Cell* row) {
  if (line == nullptr) line = "";
  // Only the characters up to the window's right edge are scanned, so a word
  // that crosses the edge is classified by its visible part. Every token then
  // ends at or before cell width, whatever scroll_col is.
  int64_t limit = int64_t(width) + scroll_col;
  if (limit < 0) limit = 0;
  int count = int(strnlen(line, size_t(limit)));
  // The working copy is ours, so each token is cut out in place with a zero.
  CStr copy(line, 0, count);
  char* text = copy.text;

  uint8_t color = ATTR_DEFAULT;
  int pos = 0;
  while (pos < count) {
    if (is_delimiter(text[pos])) {
      pos++;
      continue;
    }
    int off = pos;
    while (pos < count && !is_delimiter(text[pos])) pos++;
    int n = pos - off;
    char* token = text + off;
    char f = token[0];
    char z = token[n - 1];

    if (lex_state == LEX_CODE) {
      if (is_quote(f)) {
        color = ATTR_LITERAL;
        // A token that closes its own literal, or a lone quote, opens nothing.
        if (!is_quote(z)) lex_state = LEX_LITERAL;
      } else if (f == '#') {
        color = ATTR_PREPROC;
        lex_state = LEX_PREPROC;
      } else if (f == '/') {
        if (n > 1 && token[1] == '/') {
          color = ATTR_COMMENT;
          lex_state = LEX_COMMENT;
        } else {
          color = ATTR_TEXT;
        }
      } else {
        char saved = token[n];
        token[n] = '\0';
        color = tree.color_of(token);
        token[n] = saved;
      }
    } else if (lex_state == LEX_LITERAL) {
      // The closing token keeps the literal's colour.
      if (is_quote(z) || is_quote(f)) lex_state = LEX_CODE;
    }
    // LEX_PREPROC and LEX_COMMENT: the rest of the line keeps the colour of
    // the token that entered the state.

    int d = off - scroll_col;
    if (d > 0) {
      paint_cells(row, d, n, color);
    } else if (n + d > 0) {
      paint_cells(row, 0, n + d, color);
    }
  }
  lex_state = LEX_CODE;
}

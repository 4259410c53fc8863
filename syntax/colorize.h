// SPDX-License-Identifier: MIT
// The line colouriser: sets the attribute bytes of the cells that show the
// words of one drawn line (keywords, type names, literals, preprocessor lines,
// // comments). The view's color_line forwards here.
#pragma once

#include <cstdint>

#include "console/console.h"

class CKeywordTree;

// Scanner states kept between tokens of one line.
constexpr uint8_t LEX_CODE = 1;
constexpr uint8_t LEX_LITERAL = 2;
constexpr uint8_t LEX_PREPROC = 3;
constexpr uint8_t LEX_COMMENT = 4;

constexpr uint8_t ATTR_LITERAL = 0x8A;
constexpr uint8_t ATTR_PREPROC = 0x82;
constexpr uint8_t ATTR_COMMENT = 0x83;

// The characters that separate tokens: 24 punctuation characters, then tab,
// CR, LF and space. A token is a maximal run of other characters; the slash,
// '#', the quotes, the backslash and '_' belong to tokens.
inline constexpr char TOKEN_DELIMITERS[] = "|({[]})*=;.,:!<>?%^~&$+-\t\r\n ";

// row[0] shows document column scroll_col; only attribute bytes change, and
// lex_state is LEX_CODE again on return.
void color_line_cells(const CKeywordTree& tree, uint8_t& lex_state, const char* line,
                      int32_t width, int32_t scroll_col, Cell* row);

// SPDX-License-Identifier: MIT
#include "syntax/keywords.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

char* copy_word(const char* word) {
  if (word == nullptr) return nullptr;
  size_t n = std::strlen(word);
  char* copy = new char[n + 1];
  std::memcpy(copy, word, n + 1);
  return copy;
}

const char* word_or_empty(const char* word) { return word != nullptr ? word : ""; }

// The built-in table: groups of words, each list ended by a null word, the
// list of groups ended by a null group, and one colour per group. The order
// of the words fixes the shape of the tree ("template" is listed twice on
// purpose: the second copy lands in the right subtree of the first).
const char* const KEYWORD_WORDS[] = {
    "main",   "public", "private",  "protected", "class",  "this",    "template", "union",
    "struct", "template", "operator", "friend",  "typedef", "asm",    "enum",     "if",
    "else",   "for",    "while",    "do",        "break",  "continue", "return",  "inline",
    "virtual", "new",   "delete",   "try",       "catch",  nullptr};
const char* const TYPENAME_WORDS[] = {"void",  "static", "extern", "far",    "huge",
                                      "const", "unsigned", "int",  "short",  "float",
                                      "double", "char",  "long",   nullptr};
const char* const* const KEYWORD_GROUPS[] = {KEYWORD_WORDS, TYPENAME_WORDS, nullptr};
const uint8_t KEYWORD_GROUP_COLORS[] = {ATTR_KEYWORD, ATTR_TYPENAME};

// Releases one node that has been unlinked, but not the children it had.
void release_alone(CKeywordNode* node) {
  node->left = nullptr;
  node->right = nullptr;
  delete node;
}

// Removes the first node equal to entry from the subtree under top; returns
// the subtree's new top.
CKeywordNode* remove_from(CKeywordNode* top, const CKeyword& entry) {
  if (top == nullptr) return nullptr;
  if (*top == entry) {
    CKeywordNode* left = top->left;
    CKeywordNode* right = top->right;
    release_alone(top);
    if (left == nullptr) return right;
    if (right == nullptr) return left;
    // Everything on the left is less than everything on the right, so the
    // left subtree fits below the right subtree's smallest word.
    CKeywordNode* leftmost = right;
    while (leftmost->left != nullptr) leftmost = leftmost->left;
    leftmost->left = left;
    return right;
  }
  if (*top < entry) {
    top->right = remove_from(top->right, entry);
  } else {
    top->left = remove_from(top->left, entry);
  }
  return top;
}

void dump_from(const CKeywordNode* node) {
  if (node == nullptr) return;
  std::fputs("The data field: ", stdout);
  std::fputs(word_or_empty(node->data), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fputs("The color field: ", stdout);
  std::fputc(node->color, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  dump_from(node->left);
  dump_from(node->right);
}

}  // namespace

CKeyword::CKeyword() : data(nullptr), color(0) {}

CKeyword::CKeyword(const char* word, uint8_t color) : data(copy_word(word)), color(color) {}

CKeyword::CKeyword(const CKeyword& other) : data(copy_word(other.data)), color(other.color) {}

CKeyword& CKeyword::operator=(const CKeyword& other) {
  // Copy before releasing, so that assigning an entry to itself keeps its word.
  char* copy = copy_word(other.data);
  delete[] data;
  data = copy;
  color = other.color;
  return *this;
}

CKeyword::~CKeyword() { delete[] data; }

bool CKeyword::operator<(const CKeyword& other) const {
  return std::strcmp(word_or_empty(data), word_or_empty(other.data)) < 0;
}

bool CKeyword::operator>(const CKeyword& other) const { return other < *this; }

bool CKeyword::operator==(const CKeyword& other) const {
  return std::strcmp(word_or_empty(data), word_or_empty(other.data)) == 0;
}

bool CKeyword::operator!=(const CKeyword& other) const { return !(*this == other); }

CKeywordNode::CKeywordNode() : left(nullptr), right(nullptr) {}

CKeywordNode::~CKeywordNode() {
  delete left;
  delete right;
  // The word is released by ~CKeyword, after both subtrees.
}

CKeywordTree::CKeywordTree() : root(nullptr) {}

CKeywordTree::~CKeywordTree() { delete root; }

void CKeywordTree::insert(const CKeyword& entry) {
  CKeywordNode** link = &root;
  while (*link != nullptr) {
    link = entry < **link ? &(*link)->left : &(*link)->right;
  }
  CKeywordNode* node = new (std::nothrow) CKeywordNode;
  if (node == nullptr) return;
  static_cast<CKeyword&>(*node) = entry;
  *link = node;
}

CKeywordNode* CKeywordTree::find(const CKeyword& entry) const {
  CKeywordNode* node = root;
  while (node != nullptr) {
    if (entry == *node) return node;
    node = entry < *node ? node->left : node->right;
  }
  return nullptr;
}

void CKeywordTree::remove(const CKeyword& entry) { root = remove_from(root, entry); }

void CKeywordTree::dump() const { dump_from(root); }

uint8_t CKeywordTree::color_of(const char* word) const {
  CKeyword probe(word_or_empty(word), 0);
  const CKeywordNode* node = find(probe);
  return node != nullptr ? node->color : ATTR_DEFAULT;
}

void load_keywords(CKeywordTree& tree) {
  for (int g = 0; KEYWORD_GROUPS[g] != nullptr; g++) {
    for (const char* const* word = KEYWORD_GROUPS[g]; *word != nullptr; word++) {
      tree.insert(CKeyword(*word, KEYWORD_GROUP_COLORS[g]));
    }
  }
}

// SPDX-License-Identifier: MIT
// The keyword colour tree: maps a word of C/C++ source text to the screen
// attribute it is drawn in.
//
// A plain, unbalanced binary search tree of CKeyword entries ordered by a
// byte-wise comparison of their words. Its shape is fixed by the order of
// insertion; the built-in table (load_keywords) gives 42 nodes, height 8,
// "main" at the root. The view builds one at start-up and never changes it.
#pragma once

#include <cstdint>

constexpr uint8_t ATTR_KEYWORD = 0x8B;   // light cyan on dark grey: C/C++ keywords
constexpr uint8_t ATTR_TYPENAME = 0x8E;  // yellow on dark grey: type words and storage classes
constexpr uint8_t ATTR_DEFAULT = 0x87;   // light grey on dark grey: any other word

// One entry: a word and its colour. The entry owns its word; copies make
// their own heap copy. A null word compares like the empty word.
class CKeyword {
public:
  char* data;     // zero-terminated heap copy owned by the entry, or null
  uint8_t color;  // attribute byte for the word

  CKeyword();  // null word, colour 0
  CKeyword(const char* word, uint8_t color);  // word may be null
  CKeyword(const CKeyword& other);
  CKeyword& operator=(const CKeyword& other);
  ~CKeyword();

  // Case-sensitive byte-wise comparison of the words.
  bool operator<(const CKeyword& other) const;
  bool operator>(const CKeyword& other) const;
  bool operator==(const CKeyword& other) const;
  bool operator!=(const CKeyword& other) const;
};

// One node: an entry followed by its two children (null when absent). Words in
// the left subtree compare less than the node's word, words in the right
// subtree greater or equal. A node owns its whole subtree.
class CKeywordNode : public CKeyword {
public:
  CKeywordNode* left;
  CKeywordNode* right;

  CKeywordNode();  // null word, colour 0, no children
  // Destroys the left subtree, then the right one, then releases the word.
  virtual ~CKeywordNode();

  CKeywordNode(const CKeywordNode&) = delete;
  CKeywordNode& operator=(const CKeywordNode&) = delete;
};

class CKeywordTree {
public:
  CKeywordNode* root;  // null for an empty tree; the tree owns every node

  CKeywordTree();   // empty
  ~CKeywordTree();  // releases every node and every word copy

  // Adds a node holding a copy of the entry; an equal word goes to the right,
  // so duplicates are kept, not merged. A node that cannot be allocated
  // leaves the word out.
  void insert(const CKeyword& entry);
  // The first node on the search path whose word equals the entry's (of two
  // equal words, the one inserted first), or null. Only the word matters.
  CKeywordNode* find(const CKeyword& entry) const;
  // Unlinks and releases the first node whose word equals the entry's; does
  // nothing when there is none.
  void remove(const CKeyword& entry);
  // Diagnostic: writes every entry, in pre-order, to standard output as
  // "The data field: WORD\n" then "The color field: " + the colour as one raw
  // byte + "\n", flushing at each line end.
  void dump() const;
  // The colour of the word's node, or ATTR_DEFAULT when it is not in the tree.
  // word may be null (treated as the empty word).
  uint8_t color_of(const char* word) const;

  CKeywordTree(const CKeywordTree&) = delete;
  CKeywordTree& operator=(const CKeywordTree&) = delete;
};

// Inserts the built-in table: every keyword (ATTR_KEYWORD) in table order,
// then every type word (ATTR_TYPENAME).
void load_keywords(CKeywordTree& tree);

// SPDX-License-Identifier: MIT
#include "syntax/keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An empty subtree counts as 0, so the total drops by exactly one when a removal loses nothing but
// its own node. The removal tests rely on this to notice a subtree that was cut off with it.
int count_nodes(const CKeywordNode* node) {
  return node == nullptr ? 0 : 1 + count_nodes(node->left) + count_nodes(node->right);
}

// Counts nodes on the longest path, not links: an empty tree gives 0 and a lone root 1.
int height(const CKeywordNode* node) {
  if (node == nullptr) return 0;
  return 1 + std::max(height(node->left), height(node->right));
}

// Every word on the left is less than the node's, every word on the right
// greater or equal, all the way down.
void expect_ordered(const CKeywordNode* node, const char* low, const char* high) {
  // low and high are the limits set by the ancestors, null where there is none yet. Passing them
  // down catches a word that is right for its parent but wrong for a node further up.
  if (node == nullptr) return;
  // A failed ASSERT leaves only this call, before strcmp could be given the null; the callers go
  // on with the other branches.
  ASSERT_NE(node->data, nullptr);
  if (low != nullptr) {
    EXPECT_GE(std::strcmp(node->data, low), 0) << node->data;
  }
  if (high != nullptr) {
    EXPECT_LT(std::strcmp(node->data, high), 0) << node->data;
  }
  // The node's word becomes the upper limit on the left, where an equal word fails, and the lower
  // limit on the right, where an equal word passes. That is how the second "template" is accepted.
  expect_ordered(node->left, low, node->data);
  expect_ordered(node->right, node->data, high);
}

// Searches both sides without using the order, so it finds a word even where a lookup by
// comparison would miss it.
bool subtree_has(const CKeywordNode* node, const char* word) {
  if (node == nullptr) return false;
  return std::strcmp(node->data, word) == 0 || subtree_has(node->left, word) ||
         subtree_has(node->right, word);
}

// Each word is followed by a space, so the result ends in one too. For distinct words in search
// order this sequence fixes the whole shape of the tree, so comparing one string is enough.
std::string preorder(const CKeywordNode* node) {
  if (node == nullptr) return "";
  return std::string(node->data) + " " + preorder(node->left) + preorder(node->right);
}

// 28 different words, with "template" listed once although the built-in tree holds it twice. With
// the 13 type names and that second copy the tree has 42 nodes.
const std::vector<const char*> KEYWORDS = {
    "main",   "public",   "private",  "protected", "class",  "this",     "template", "union",
    "struct", "operator", "friend",   "typedef",   "asm",    "enum",     "if",       "else",
    "for",    "while",    "do",       "break",     "continue", "return", "inline",   "virtual",
    "new",    "delete",   "try",      "catch"};
const std::vector<const char*> TYPENAMES = {"void",  "static",   "extern", "far",   "huge",
                                            "const", "unsigned", "int",    "short", "float",
                                            "double", "char",    "long"};

struct BuiltinTree : ::testing::Test {
  CKeywordTree tree;
  // Each test gets a freshly loaded tree, so removals in one test do not reach the next.
  void SetUp() override { load_keywords(tree); }
};

TEST_F(BuiltinTree, HasTheShapeTheTableOrderGives) {
  ASSERT_NE(tree.root, nullptr);
  EXPECT_STREQ(tree.root->data, "main");
  EXPECT_EQ(count_nodes(tree.root), 42);
  // Depends on the order in which the words are inserted: moving a table entry can change the
  // height without changing the count.
  EXPECT_EQ(height(tree.root), 8);
  expect_ordered(tree.root, nullptr, nullptr);

  // find gives the copy nearest the root. Equal words are inserted to the right, so the other copy
  // has to be in its right subtree.
  CKeywordNode* first = tree.find(CKeyword("template", 0));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(subtree_has(first->right, "template"));
  EXPECT_FALSE(subtree_has(first->left, "template"));
}

TEST_F(BuiltinTree, ColorOfEveryTableWordAndOfNonKeywords) {
  for (const char* w : KEYWORDS) EXPECT_EQ(tree.color_of(w), ATTR_KEYWORD) << w;
  for (const char* w : TYPENAMES) EXPECT_EQ(tree.color_of(w), ATTR_TYPENAME) << w;
  // Near misses: other case, a shorter or longer word, and a blank before or after. Only the exact
  // word may take a colour.
  for (const char* w : {"printf", "Main", "", "#include", "Int", "int8", "main2", "mai",
                        "templates", "INT", " int", "int "}) {
    EXPECT_EQ(tree.color_of(w), ATTR_DEFAULT) << '"' << w << '"';
  }
  EXPECT_EQ(tree.color_of(nullptr), ATTR_DEFAULT);
  EXPECT_EQ(ATTR_KEYWORD, 0x8B);
  EXPECT_EQ(ATTR_TYPENAME, 0x8E);
  EXPECT_EQ(ATTR_DEFAULT, 0x87);
}

TEST_F(BuiltinTree, RemovingEveryWordInTurnKeepsTheRestFindable) {
  std::vector<const char*> left = KEYWORDS;
  // Has to be listed, or the count and the lookups would be one word short. After the 28 keywords
  // are gone, 14 nodes remain: this copy and the 13 type names.
  left.push_back("template");  // the second copy
  left.insert(left.end(), TYPENAMES.begin(), TYPENAMES.end());
  int nodes = 42;
  while (!left.empty()) {
    // Copies the pointer before the erase; it points to a string literal, so it stays valid
    // afterwards.
    const char* gone = left.front();
    left.erase(left.begin());
    // The first word removed is "main", the root, so the root is replaced at the very start. With
    // duplicates, one call takes out one node.
    tree.remove(CKeyword(gone, 0));
    nodes--;
    ASSERT_EQ(count_nodes(tree.root), nodes) << "after removing " << gone;
    expect_ordered(tree.root, nullptr, nullptr);
    for (const char* w : left) ASSERT_NE(tree.find(CKeyword(w, 0)), nullptr) << w;
  }
  EXPECT_EQ(tree.root, nullptr);
}

TEST_F(BuiltinTree, DuplicateTemplateSurvivesRemovalOfTheFirst) {
  tree.remove(CKeyword("template", 0));
  EXPECT_EQ(count_nodes(tree.root), 41);
  EXPECT_EQ(tree.color_of("template"), ATTR_KEYWORD);
  tree.remove(CKeyword("template", 0));
  EXPECT_EQ(count_nodes(tree.root), 40);
  EXPECT_EQ(tree.color_of("template"), ATTR_DEFAULT);
}

TEST(KeywordTree, EmptyTree) {
  CKeywordTree tree;
  EXPECT_EQ(tree.find(CKeyword("main", 0)), nullptr);
  for (const char* w : {"main", "int", "", "x"}) EXPECT_EQ(tree.color_of(w), ATTR_DEFAULT);
  tree.remove(CKeyword("main", 0));
  EXPECT_EQ(tree.root, nullptr);
  // Output is held back from here until GetCapturedStdout, so the comparison sees just what dump
  // prints.
  testing::internal::CaptureStdout();
  tree.dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(KeywordTree, EqualWordsGoRightAndTheFirstIsFound) {
  CKeywordTree tree;
  // The colours 1, 2 and 3 tell the equal words apart, which their text cannot do.
  tree.insert(CKeyword("if", 1));
  tree.insert(CKeyword("if", 2));
  tree.insert(CKeyword("if", 3));
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.root->left, nullptr);
  ASSERT_NE(tree.root->right, nullptr);
  ASSERT_NE(tree.root->right->right, nullptr);
  EXPECT_EQ(tree.root->right->right->color, 3);
  // Compares addresses, since any of the three nodes would have the right word.
  EXPECT_EQ(tree.find(CKeyword("if", 0)), tree.root);
  EXPECT_EQ(tree.color_of("if"), 1);
}

TEST(KeywordTree, InsertCopiesTheWord) {
  CKeywordTree tree;
  char word[] = "while";
  tree.insert(CKeyword(word, ATTR_KEYWORD));
  // Changes the caller's buffer after the insert. A tree that had kept the pointer would now hold
  // "While" and fail both checks below.
  word[0] = 'W';
  EXPECT_EQ(tree.color_of("while"), ATTR_KEYWORD);
  EXPECT_EQ(tree.color_of("While"), ATTR_DEFAULT);
}

// m
// ├─ f
// │  ├─ b
// │  │  └─ a (left)
// │  └─ h
// └─ t
//    ├─ p
//    └─ w
struct SmallTree : ::testing::Test {
  CKeywordTree tree;
  // Inserted in this order to give the shape drawn above. Word i gets colour i + 1, so "m" has 1
  // and "a" has 8, and a colour identifies its word.
  std::vector<std::string> words = {"m", "f", "t", "b", "h", "p", "w", "a"};
  void SetUp() override {
    for (size_t i = 0; i < words.size(); i++) tree.insert(CKeyword(words[i].c_str(), uint8_t(i + 1)));
    // A fatal failure in SetUp keeps the test body from running on a tree of the wrong shape.
    ASSERT_EQ(preorder(tree.root), "m f b a h t p w ");
  }
  // Checks that the named word is gone and the others kept their own colours. An empty string
  // matches none of the words, so it asks for all eight.
  void expect_all_but(const std::string& gone) {
    for (size_t i = 0; i < words.size(); i++) {
      if (words[i] == gone) {
        EXPECT_EQ(tree.find(CKeyword(gone.c_str(), 0)), nullptr) << gone;
      } else {
        EXPECT_EQ(tree.color_of(words[i].c_str()), i + 1) << words[i];
      }
    }
    expect_ordered(tree.root, nullptr, nullptr);
  }
};

TEST_F(SmallTree, RemoveLeaf) {
  tree.remove(CKeyword("h", 0));
  EXPECT_EQ(preorder(tree.root), "m f b a t p w ");
  expect_all_but("h");
}

TEST_F(SmallTree, RemoveNodeWithOneChild) {
  tree.remove(CKeyword("b", 0));
  // The only child, "a", moves up into the place of "b".
  EXPECT_EQ(preorder(tree.root), "m f a h t p w ");
  expect_all_but("b");
}

TEST_F(SmallTree, RemoveNodeWithTwoChildrenHangsLeftUnderRightsSmallest) {
  tree.remove(CKeyword("f", 0));
  // h takes f's place and b's subtree hangs as its left.
  EXPECT_EQ(preorder(tree.root), "m h b a t p w ");
  EXPECT_STREQ(tree.root->left->data, "h");
  EXPECT_STREQ(tree.root->left->left->data, "b");
  expect_all_but("f");
}

TEST_F(SmallTree, RemoveRoot) {
  tree.remove(CKeyword("m", 0));
  EXPECT_STREQ(tree.root->data, "t");
  // "t" becomes the root, and the old left subtree under "f" hangs to the left of "p", the
  // smallest word in the right subtree.
  EXPECT_EQ(preorder(tree.root), "t p f b a h w ");
  expect_all_but("m");
}

TEST_F(SmallTree, RemoveAbsentWordChangesNothing) {
  // The searches run out at different places: "c" to the right of "b", "z" to the right of "w",
  // "mm" to the left of "p", and "" and "M" to the left of "a".
  for (const char* w : {"c", "z", "", "mm", "M"}) tree.remove(CKeyword(w, 0));
  EXPECT_EQ(preorder(tree.root), "m f b a h t p w ");
  expect_all_but("");
}

TEST_F(SmallTree, DumpIsPreOrderWithRawColourBytes) {
  testing::internal::CaptureStdout();
  tree.dump();
  std::string out = testing::internal::GetCapturedStdout();
  std::string expected;
  const std::pair<const char*, char> order[] = {{"m", 1}, {"f", 2}, {"b", 4}, {"a", 8},
                                                {"h", 5}, {"t", 3}, {"p", 6}, {"w", 7}};
  for (auto [word, color] : order) {
    expected += std::string("The data field: ") + word + "\n";
    // Adding a char appends that one byte, not its digits: for "m" the byte 1, not the character
    // '1'.
    expected += std::string("The color field: ") + color + "\n";
  }
  EXPECT_EQ(out, expected);
}

TEST(KeywordTree, DumpOfOneWordByteForByte) {
  CKeywordTree tree;
  tree.insert(CKeyword("main", ATTR_KEYWORD));
  testing::internal::CaptureStdout();
  tree.dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string("The data field: main\nThe color field: \x8B\n"));
}

TEST(Keyword, CopyAssignAndCompare) {
  CKeyword a("int", ATTR_TYPENAME);
  CKeyword b(a);
  // The copy needs a buffer of its own, so that neither object depends on the other's lifetime.
  ASSERT_NE(b.data, a.data);
  EXPECT_STREQ(b.data, "int");
  EXPECT_EQ(b.color, ATTR_TYPENAME);

  CKeyword c("long-word-to-release", 1);
  c = a;
  EXPECT_STREQ(c.data, "int");
  EXPECT_EQ(c.color, ATTR_TYPENAME);
  CKeyword& same = c;
  // An assignment that released the old word before copying would lose its own source here.
  c = same;  // self-assignment keeps the word
  EXPECT_STREQ(c.data, "int");

  CKeyword empty;
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.color, 0);
  // Assigning a blank keyword must replace the word held before with null, not leave it in place.
  c = empty;
  EXPECT_EQ(c.data, nullptr);

  CKeyword x("abc", 0), y("abd", 9), z("abc", 5);
  EXPECT_TRUE(x < y);
  EXPECT_FALSE(y < x);
  EXPECT_TRUE(y > x);
  EXPECT_TRUE(x == z);  // the colour takes no part
  EXPECT_TRUE(x != y);
  // 'B' is 0x42 and 'a' is 0x61, so capitals sort before small letters.
  EXPECT_TRUE(CKeyword("B", 0) < CKeyword("a", 0));  // byte order, case-sensitive
  // A null word compares as the empty string; strcmp itself may not be given a null.
  EXPECT_TRUE(empty == CKeyword("", 0));
  EXPECT_TRUE(empty < x);
}

TEST(KeywordNode, DefaultNodeIsBlank) {
  CKeywordNode node;
  EXPECT_EQ(node.data, nullptr);
  EXPECT_EQ(node.color, 0);
  EXPECT_EQ(node.left, nullptr);
  EXPECT_EQ(node.right, nullptr);
}

}  // namespace

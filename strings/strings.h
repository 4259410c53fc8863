// SPDX-License-Identifier: MIT
// CStr: the program's one string type.
//
// A zero-terminated byte string on the heap with a recorded length. Every
// string owns exactly one buffer of exactly `len` + 1 bytes; every change that
// makes it longer allocates a new buffer and copies. Nothing is shared.
//
// The content of a string is the bytes of `text` before its first zero (its
// visible content); appends, insert and the substring constructors go by
// visible content. Normally the visible length equals `len`. The one
// exception is made by the substring constructors: they record the requested
// count in `len` even when the source runs out earlier (the rest of their
// buffer is zero), and that `len` travels with copies and appends. No
// operation recomputes `len` from the content.
//
// Copies (the copy constructor and copy assignment) take all `len` bytes,
// zero bytes and what follows them included, so a text with zero bytes
// survives being passed or returned by value. A move takes the other
// string's buffer and leaves it empty and valid, as the default constructor
// makes it (a one-byte buffer holding zero, len 0).
#pragma once

#include <cstdint>

class CStr {
public:
  char* text;    // owned buffer, never null after construction
  uint32_t len;  // recorded length (see above)

  CStr();
  CStr(const char* s);
  CStr(const CStr& other);
  CStr(CStr&& other);
  // Substring: count -1 means everything from start to the end of s.
  CStr(const char* s, int start, int count);
  CStr(const CStr& src, int start, int count);
  // count copies of ch; count 0 gives the empty string.
  CStr(char ch, int count);
  virtual ~CStr();

  virtual void reset();                  // len 0, text null, nothing released
  virtual void resize(unsigned new_len); // keeps min(len, new_len) bytes, zero beyond
  virtual void zero_fill();              // all len + 1 bytes become zero
  virtual CStr& operator+=(const CStr& s);
  virtual CStr& operator+=(const char* s);
  virtual CStr& operator+=(char ch);

  CStr& operator=(const CStr& other);
  CStr& operator=(CStr&& other);
  CStr& operator=(const char* s);
  CStr& operator=(char ch);

  CStr& append(const CStr& s);
  CStr& append(const char* s);
  CStr& append(char ch);
  CStr& repeat(int times);  // times >= 1
  // Every byte of s, all s.len of them (zero bytes included), after every
  // byte of this string; len becomes the sum of both. One copy of each.
  CStr& append_bytes(const CStr& s);

  CStr& insert(unsigned pos, const CStr& s);  // pos >= len appends
  CStr& remove(unsigned pos, unsigned num);   // num -1 cuts at pos; asserts num <= len
  CStr& replace(unsigned pos, unsigned old_count, const CStr& src, int start, unsigned count);
  // Exchanges the two strings' buffers and lengths; nothing is copied.
  void swap(CStr& other);
};

CStr operator+(const CStr& a, const CStr& b);
CStr operator+(const CStr& a, const char* b);
CStr operator+(const char* a, const CStr& b);

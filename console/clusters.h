// SPDX-License-Identifier: MIT
// Clusters: characters of more than one code point (a letter with its
// combining marks, an emoji joined with others), kept once each so that a
// screen cell can name one by a number.
//
// The table lives as long as the program and only grows; each distinct
// cluster takes its bytes once. It is used from the main thread only.
#pragma once

#include <cstdint>
#include <string_view>

// The longest cluster kept; the window shows a longer one cut to the
// characters that fit (a base and its first marks).
constexpr int CLUSTER_MAX_BYTES = 32;
// Ids run from 0 below this; a full table gives CLUSTER_NONE.
constexpr uint32_t CLUSTER_IDS = 1u << 20;
constexpr uint32_t CLUSTER_NONE = UINT32_MAX;

// The id of the cluster made of the n UTF-8 bytes at p (1 <= n <=
// CLUSTER_MAX_BYTES), the same id for the same bytes every time;
// CLUSTER_NONE when the table is full or memory runs out.
uint32_t cluster_id(const char* p, int n);
// The bytes of the cluster with that id; empty for an id never given.
std::string_view cluster_bytes(uint32_t id);

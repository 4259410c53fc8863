// SPDX-License-Identifier: MIT
// The seed of a randomized test: 1, or VELLOMAR_SEED (a number, or "random"
// for a fresh one). It is printed so that a failure can be replayed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

inline uint32_t test_seed() {
  uint32_t seed = 1;
  if (const char* env = std::getenv("VELLOMAR_SEED"); env && *env)
    seed = std::strcmp(env, "random") == 0 ? std::random_device{}() : uint32_t(std::strtoul(env, nullptr, 0));
  std::printf("seed %u (VELLOMAR_SEED=%u replays it)\n", seed, seed);
  return seed;
}

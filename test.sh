#!/usr/bin/env bash
# Builds vellomar twice, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer,
# and runs every test (unit, end-to-end, reliability, short fuzz runs) in both builds.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for kind in plain sanitize; do
  dir=build/test-$kind
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_WERROR=ON)
  if [ "$kind" = sanitize ]; then
    flags+=(-DVELLOMAR_SANITIZE=ON -DVELLOMAR_BENCH=OFF)
  fi
  echo "== $kind build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $kind tests"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
done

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
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_WERROR=ON -DVELLOMAR_REQUIRE_GTEST=ON)
  if [ "$kind" = sanitize ]; then
    flags+=(-DVELLOMAR_SANITIZE=ON -DVELLOMAR_BENCH=OFF)
  fi
  echo "== $kind build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $kind tests"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
done

# Short bounded fuzz runs (longer ones: see the README). New inputs go to a
# scratch corpus, so the committed seeds stay as they are.
fuzz_ok=0
if command -v clang++ >/dev/null 2>&1; then
  # clang without its runtime libraries cannot link a fuzzer.
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 && fuzz_ok=1
  rm -rf "$probe"
fi
if [ "$fuzz_ok" = 1 ]; then
  dir=build/test-fuzz
  echo "== fuzz build"
  cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_WERROR=ON -DVELLOMAR_FUZZ=ON \
    -DVELLOMAR_TESTS=OFF -DVELLOMAR_BENCH=OFF >/dev/null
  targets=(fuzz_editbuf fuzz_keys)
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
  echo "== fuzz runs"
  passed=0
  for t in "${targets[@]}"; do
    scratch="$dir/corpus-$t"
    mkdir -p "$scratch"
    "$dir/fuzz/$t" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -print_final_stats=0 \
      "$scratch" "fuzz/corpus/${t#fuzz_}" 2>"$dir/$t.log" || { tail -n 40 "$dir/$t.log"; echo "fuzz: $passed passed, 1 failed"; exit 1; }
    tail -n 1 "$dir/$t.log"
    passed=$((passed + 1))
  done
  echo "fuzz: $passed passed, 0 failed"
else
  echo "== fuzz runs skipped: clang++ with its fuzzer runtime (libclang-rt-dev) not found"
fi

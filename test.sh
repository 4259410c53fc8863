#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test command. First it checks that every tool the tests need is there
# and stops with a list of what is missing. Then:
#   1. text files against .editorconfig;
#   2. gcc, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer:
#      everything built, every test run (unit, end-to-end, reliability);
#   3. clang with warnings as errors: everything built (unit tests and
#      benchmarks), the unit tests run;
#   4. short fuzz runs (clang, libFuzzer);
#   5. the packages, built as the README says: file lists, version, lintian
#      (no error or warning, pedantic), the source package's file list, the
#      packaged binary started once in a pseudo-terminal.
# JOBS=N sets the parallelism (default: every core); FUZZ_SECONDS the length
# of each fuzz run (default 20); VELLOMAR_SEED the seed of the randomized
# tests and fuzz runs (default 1; "random" for a fresh one).
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "test.sh: $*" >&2
  exit 1
}

# --- What the tests need -----------------------------------------------------
missing=()
need_program() {  # program, what it is for, Debian package
  command -v "$1" >/dev/null 2>&1 || missing+=("$1 ($2; Debian package $3)")
}
need_program cmake "every build" cmake
need_program g++ "the gcc builds" g++
need_program tmux "the end-to-end tests" tmux
need_program python3 "the end-to-end tests and the package start" python3
need_program clang++ "the clang build and the fuzz runs" clang
need_program dpkg-deb "the Debian package" dpkg
need_program dpkg-shlibdeps "the package's library dependencies" dpkg-dev
need_program file "the package's library dependencies" file
need_program gzip "the compressed man page" gzip
need_program lintian "the Debian package check" lintian
if command -v cmake >/dev/null 2>&1 && command -v g++ >/dev/null 2>&1; then
  mkdir -p "$scratch/probe"
  cat >"$scratch/probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(probe CXX)
find_package(GTest QUIET)
find_package(benchmark QUIET)
find_path(UTF8PROC_INCLUDE_DIR utf8proc.h)
find_library(UTF8PROC_LIBRARY utf8proc)
set(found "")
if(UTF8PROC_INCLUDE_DIR AND UTF8PROC_LIBRARY)
  string(APPEND found " utf8proc")
endif()
if(GTest_FOUND)
  string(APPEND found " gtest")
endif()
if(benchmark_FOUND)
  string(APPEND found " benchmark")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/found "${found} ")
EOF
  cmake -S "$scratch/probe" -B "$scratch/probe/build" >/dev/null 2>&1 || true
  found=$(cat "$scratch/probe/build/found" 2>/dev/null || true)
  [[ $found == *" utf8proc "* ]] || missing+=("libutf8proc (the UTF-8 character layer and its tests; Debian package libutf8proc-dev)")
  [[ $found == *" gtest "* ]] || missing+=("GoogleTest (the unit tests; Debian packages libgtest-dev libgmock-dev)")
  [[ $found == *" benchmark "* ]] || missing+=("Google Benchmark (the benchmarks; Debian package libbenchmark-dev)")
fi
if command -v clang++ >/dev/null 2>&1; then
  # clang without its runtime libraries cannot link a fuzzer.
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$scratch/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$scratch/p.cpp" -o "$scratch/p" >/dev/null 2>&1 ||
    missing+=("clang's fuzzer runtime (the fuzz runs; Debian package libclang-rt-dev)")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "test.sh: cannot run every test; missing:" >&2
  printf '  - %s\n' "${missing[@]}" >&2
  echo "Install them, or run .ci/run, which installs them all." >&2
  exit 1
fi

seed=${VELLOMAR_SEED:-1}
[ "$seed" = random ] && seed=$(((RANDOM << 15 | RANDOM) + 1))
[[ $seed =~ ^[0-9]+$ ]] || fail "VELLOMAR_SEED must be a number or \"random\", not \"$seed\""
export VELLOMAR_SEED=$seed
echo "== randomized tests and fuzz runs use seed $seed (replay: VELLOMAR_SEED=$seed ./test.sh)"

# --- 1. Text files -----------------------------------------------------------
echo "== text files against .editorconfig"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | grep -v '^fuzz/corpus/')
else
  mapfile -t files < <(find . \( -path ./build -o -path ./.git -o -path ./fuzz/corpus \) -prune -o -type f -print)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
bad=$(
  grep -IlP '\t' -- "${existing[@]}" | sed 's/$/: a tab character/' || true
  grep -IlP '[ \t]$' -- "${existing[@]}" | sed 's/$/: trailing white space/' || true
  grep -IlP '\r' -- "${existing[@]}" | sed 's/$/: a CR byte/' || true
  for f in "${existing[@]}"; do
    if [ -s "$f" ] && [ -n "$(tail -c 1 "$f")" ] && grep -Iq . "$f"; then echo "$f: no line end at the end"; fi
  done
  true
)
[ -z "$bad" ] || fail "text files break .editorconfig:"$'\n'"$bad"

# --- 2, 3. gcc and clang builds ----------------------------------------------
# Every test program and benchmark is built; none is left out for want of a tool.
check_complete() {  # build dir, whether the end-to-end tests belong to it
  compgen -G "$1/bench/bench_*" >/dev/null || fail "$1: no benchmarks were built"
  if [ "$2" = e2e ]; then
    ctest --test-dir "$1" -N -R '^e2e_' | grep -q 'Total Tests: [1-9]' || fail "$1: no end-to-end tests"
  fi
}
for kind in plain sanitize clang; do
  dir=build/test-$kind
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_WERROR=ON -DVELLOMAR_REQUIRE_GTEST=ON -DVELLOMAR_REQUIRE_UTF8PROC=ON)
  case $kind in
    sanitize) flags+=(-DVELLOMAR_SANITIZE=ON -DVELLOMAR_BENCH=OFF) ;;
    clang) flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  echo "== $kind build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  case $kind in
    plain) check_complete "$dir" e2e ;;
    clang) check_complete "$dir" unit ;;
  esac
  if [ "$kind" = clang ]; then
    echo "== $kind unit tests"
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure -E '^e2e_'
  else
    echo "== $kind tests"
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure
  fi
done

# --- 4. Fuzz runs --------------------------------------------------------------
# Short bounded runs, side by side (longer ones: see the README). New inputs
# go to a scratch corpus, so the committed seeds stay as they are.
dir=build/test-fuzz
echo "== fuzz build"
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_WERROR=ON -DVELLOMAR_FUZZ=ON -DVELLOMAR_REQUIRE_UTF8PROC=ON \
  -DVELLOMAR_TESTS=OFF -DVELLOMAR_BENCH=OFF >/dev/null
targets=(fuzz_editbuf fuzz_keys fuzz_view)
cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
echo "== fuzz runs (${FUZZ_SECONDS:-20} s each)"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus-$t"
  "$dir/fuzz/$t" -seed="$seed" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$dir/" "$dir/corpus-$t" "fuzz/corpus/${t#fuzz_}" \
    >"$dir/$t.log" 2>&1 &
  pids+=($!)
done
passed=0 failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$t: $(tail -n 1 "$dir/$t.log")"
    passed=$((passed + 1))
  else
    echo "== $t failed:"
    tail -n 40 "$dir/$t.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ] || exit 1

# --- 5. Packages -----------------------------------------------------------------
dir=build/test-package
echo "== package build"
rm -f "$dir"/vellomar_*.deb "$dir"/vellomar-*.tar.gz
# The README's configure: no build type given, so Release.
cmake -S . -B "$dir" -DVELLOMAR_WERROR=ON -DVELLOMAR_TESTS=OFF -DVELLOMAR_BENCH=OFF >/dev/null
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$dir/CMakeCache.txt" || fail "a plain configure is not a Release build"
cmake --build "$dir" -j"$jobs"
(cd "$dir" && cpack >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^constexpr char VELLOMAR_VERSION\[\] = "\([^"]*\)".*/\1/p' "$dir/generated/shell/version.h")
[ -n "$version" ] || fail "no version in $dir/generated/shell/version.h"
deb=$dir/vellomar_${version}_$(dpkg --print-architecture).deb
tgz=$dir/vellomar-$version-Linux.tar.gz
[ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack did not make $deb and $tgz"

echo "== package contents ($deb, $tgz)"
want="bin/vellomar
share/doc/vellomar/changelog.Debian.gz
share/doc/vellomar/changelog.gz
share/doc/vellomar/copyright
share/man/man1/vellomar.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
[ "$got" = "$want" ] || fail "the Debian package holds"$'\n'"$got"$'\n'"instead of /usr/ +"$'\n'"$want"
got=$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
[ "$got" = "$want" ] || fail "the tar.gz holds"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
[ "$(dpkg-deb -f "$deb" Package)" = vellomar ] || fail "the package is not named vellomar"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package's Depends line lacks libc6"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "the package has no long description"

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin/vellomar
file "$bin" | grep -q ', stripped' || fail "the packaged binary is not stripped"
zcat "$root/usr/share/man/man1/vellomar.1.gz" | grep "^\.TH" | grep -qF "\"vellomar $version\"" ||
  fail "the man page does not name version $version"
zcat "$root/usr/share/doc/vellomar/changelog.gz" | grep -qF "## [$version]" || fail "the change log has no $version"
zcat "$root/usr/share/doc/vellomar/changelog.Debian.gz" | head -n 1 | grep -q "^vellomar ($version) " ||
  fail "the Debian change log does not begin with version $version"
copyright=$root/usr/share/doc/vellomar/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in Debian's machine-readable format"
# The licence text, each line indented by one space and blank lines as " .".
sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /' >"$scratch/licence"
[ "$(tail -n "$(wc -l <"$scratch/licence")" "$copyright")" = "$(cat "$scratch/licence")" ] ||
  fail "the copyright file does not end with the licence text of LICENSE"
echo "== lintian --pedantic $deb"
# No error or warning, and none of the hardening notes (only informational
# for lintian, but the build is meant to have all of it).
tags=$(lintian --pedantic --display-info --fail-on none "$deb" 2>/dev/null) || fail "lintian could not check $deb"
[ -z "$tags" ] || echo "$tags"
! grep -qE '^[EW]: |hardening-' <<<"$tags" || fail "lintian found errors, warnings or missing hardening in $deb"
! grep -qaF "$PWD/" "$bin" || fail "the packaged binary holds the source folder's absolute path"

echo "== source package"
src=$dir/vellomar-$version.tar.gz
rm -f "$src"
(cd "$dir" && cpack --config CPackSourceConfig.cmake >"$scratch/cpack-source.log" 2>&1) ||
  { cat "$scratch/cpack-source.log"; fail "the source package failed"; }
[ -f "$src" ] || fail "cpack did not make $src"
got=$(tar -tzf "$src" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Exactly the files the repository holds, or would hold (not ignored).
  want=$(git ls-files --cached --others --exclude-standard | while IFS= read -r f; do
    if [ -f "$f" ]; then echo "$f"; fi
  done | sort)
  [ "$got" = "$want" ] || fail "the source package differs from the repository's files:"$'\n'"$(diff <(echo "$want") <(echo "$got") | head -n 20)"
fi
! grep -qE '^(build(-[^/]*)?/|\.git(/|$))' <<<"$got" || fail "the source package holds a build folder or .git"
echo "source package: $(wc -l <<<"$got") files"
out=$("$bin" --version </dev/null 2>&1) || fail "vellomar --version failed: $out"
[ "$out" = "vellomar $version" ] || fail "vellomar --version says \"$out\", not \"vellomar $version\""
echo "packaged binary: $out"
mkdir "$scratch/run"
python3 tests/package/start_in_pty.py "$bin" "$scratch/run"
echo "== all tests passed"

#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite, the suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
# race tick's tests under ThreadSanitizer, and a short run of every fuzz
# target on its seed corpus. Exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-5}"

bash "$here/scripts/install-deps.sh"

# The window tests need a display: without one, the suites run inside a
# virtual X server (24-bit colour, so the GL context gets a true-colour visual).
with_display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  with_display=(xvfb-run -a -s "-screen 0 1024x768x24")
fi

echo "=== Build and test (release with assertions) ==="
bash "$here/scripts/build.sh" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build/test" && "${with_display[@]}" ctest --output-on-failure -j "$jobs")

echo "=== Build and test (AddressSanitizer + UndefinedBehaviorSanitizer) ==="
bash "$here/scripts/build.sh" "$here/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNERIG_SANITIZE=ON -DDUNERIG_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
(cd "$here/build/asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp" \
  "${with_display[@]}" ctest --output-on-failure -j "$jobs")

echo "=== Race tick on several threads (ThreadSanitizer) ==="
# Only the tests of the threaded tick: the whole suite under the thread checker
# would take longer than the rest of this script together.
BUILD_TARGETS=test_workers bash "$here/scripts/build.sh" "$here/build/tsan" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNERIG_SANITIZE=thread -DDUNERIG_BENCH=OFF
(cd "$here/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  DUNERIG_TEST=1 ./tests/test_workers)

echo "=== Fuzz targets (${fuzz_seconds} s each) ==="
bash "$here/scripts/build.sh" "$here/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNERIG_FUZZ=ON \
  -DDUNERIG_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fuzz_failed=0
fuzz_count=0
for target in "$here"/build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"; name="${name#fuzz_}"
  corpus="$here/fuzz/corpus/$name"
  work="$(mktemp -d)"
  mkdir -p "$work/corpus"
  if [ -d "$corpus" ]; then cp -r "$corpus"/. "$work/corpus"/; fi
  echo "--- fuzz $name"
  dict=(); [ -f "$here/fuzz/dict/$name.dict" ] && dict=(-dict="$here/fuzz/dict/$name.dict")
  if (cd "$work" && "$target" -max_total_time="$fuzz_seconds" -max_len=65536 -rss_limit_mb=2048 \
        "${dict[@]}" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1); then
    grep -E 'stat::number_of_executed_units|Done ' "$work/log" | tail -2 || true
  else
    echo "FAILED: fuzz $name"; tail -40 "$work/log"; fuzz_failed=1
  fi
  fuzz_count=$((fuzz_count + 1))
  rm -rf "$work"
done
echo "fuzz targets run: $fuzz_count"
if [ "$fuzz_failed" -ne 0 ]; then exit 1; fi
echo "All tests, sanitizer tests and fuzz runs passed."

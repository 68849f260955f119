#!/usr/bin/env bash
# Runs fuzz targets for a while and keeps what they find:
#   scripts/fuzz.sh TARGET[,TARGET...]|all MINUTES
# Each target runs for MINUTES on a copy of its seed corpus (fuzz/corpus/<name>,
# with fuzz/dict/<name>.dict when there is one), as many at once as there are
# cores. New inputs are merged into the seed corpus, minimized with -merge=1.
# Prints each target's executions, coverage and findings; crashes, leaks,
# timeouts and out-of-memory inputs are kept under build/fuzz-findings/<name>/
# and make the script exit non-zero.
# FUZZ_NO_BUILD=1 skips building the targets (build/fuzz must be up to date).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "usage: $0 TARGET[,TARGET...]|all MINUTES" >&2
  exit 2
fi
which="$1"
seconds="$(awk -v m="$2" 'BEGIN { s = int(m * 60); print (s < 1 ? 1 : s) }')"
build="$here/build/fuzz"
findings="$here/build/fuzz-findings"
jobs="$(nproc)"

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNERIG_FUZZ=ON \
    -DDUNERIG_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || exit 1
fi

targets=()
if [ "$which" = all ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
else
  IFS=, read -r -a targets <<<"$which"
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$name" ] || { echo "no fuzz target '$name'" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One target's run in its own folder: copy the seeds, fuzz, merge back.
run_one() {
  local name="$1" dir="$work/$1" target="$build/fuzz/fuzz_$1"
  local seeds="$here/fuzz/corpus/$name" dict="$here/fuzz/dict/$name.dict"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$seeds"
  cp -r "$seeds"/. "$dir/corpus"/ 2>/dev/null
  local args=(-max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=25
              -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  (cd "$dir" && "$target" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1)
  echo $? >"$dir/status"
  # Only inputs that add coverage join the seeds.
  mkdir -p "$dir/merge"
  (cd "$dir" && "$target" -merge=1 -max_len=65536 -rss_limit_mb=2048 -timeout=25 \
     "$seeds" "$dir/corpus" >"$dir/merge.log" 2>&1) || echo "merge failed" >>"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0
printf '%-18s %12s %10s %12s %s\n' target executions per-second cov/ft findings
for name in "${targets[@]}"; do
  dir="$work/$name"
  units="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)"
  cov="$(grep -oE '(cov|coverage): [0-9]+' "$dir/log" | tail -1 | grep -o '[0-9]*$')"
  ft="$(grep -oE 'ft: [0-9]+' "$dir/log" | tail -1 | grep -o '[0-9]*$')"
  added="$(grep -oE 'MERGE-OUTER: [0-9]+ new files' "$dir/merge.log" | grep -o '[0-9]*' | head -1)"
  found=()
  for a in "$dir"/artifacts/*; do [ -e "$a" ] && found+=("$(basename "$a")"); done
  status="$(head -1 "$dir/status")"
  text="none"
  if [ ${#found[@]} -gt 0 ] || [ "$status" != 0 ] || grep -q "merge failed" "$dir/status"; then
    failed=1
    mkdir -p "$findings/$name"
    cp "$dir"/artifacts/* "$findings/$name"/ 2>/dev/null
    cp "$dir/log" "$findings/$name/log"
    text="${found[*]:-exit status $status} (kept in $findings/$name)"
  fi
  printf '%-18s %12s %10s %12s %s; %s new seeds\n' "$name" "${units:-?}" \
    "$(( ${units:-0} / seconds ))" "${cov:-?}/${ft:-?}" "$text" "${added:-0}"
done
exit "$failed"

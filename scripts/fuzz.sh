#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (tests/fuzz/<Name>Fuzz.cpp, program
# <name>_fuzz) for FUZZ_SECONDS seconds (60 by default), FUZZ_JOBS at a time (4), each on a copy
# of its seeds (tests/fuzz/seeds/<Name>/) in a temporary folder, so the seeds never change.
# Fails on any crash, hang, leak, out-of-memory or sanitizer report; the inputs that caused one are
# kept under build/fuzz/artifacts/<Name>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-4}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local name=$1 target=$2
  local corpus=$work/$name/corpus artifacts=$work/$name/artifacts/
  mkdir -p "$corpus" "$artifacts"
  if [ -d "tests/fuzz/seeds/$name" ]; then
    cp -R "tests/fuzz/seeds/$name/." "$corpus/"
  fi
  # A target may bring a dictionary of the names its input is made of (tests/fuzz/<Name>.dict).
  local dict=()
  if [ -f "tests/fuzz/$name.dict" ]; then
    dict=(-dict="tests/fuzz/$name.dict")
  fi
  # The outer limit only catches a target that never starts or never stops; libFuzzer's own
  # -timeout reports a slow input as a hang.
  local status=0
  timeout --kill-after=30 $((seconds + 300)) "$target" "$corpus" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -artifact_prefix="$artifacts" -print_final_stats=1 >"$work/$name/log" 2>&1 || status=$?
  echo "$status" >"$work/$name/status"
}

names=()
for source in tests/fuzz/*Fuzz.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" Fuzz.cpp)
  target=$build/tests/fuzz/${name,,}_fuzz
  if [ ! -x "$target" ]; then
    echo "fuzz: $target was not built" >&2
    exit 1
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "fuzz: $name for ${seconds}s"
  run_target "$name" "$target" &
  names+=("$name")
done
wait

if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no targets under tests/fuzz" >&2
  exit 1
fi

failed=0
for name in "${names[@]}"; do
  status=$(cat "$work/$name/status" 2>/dev/null || echo 1)
  log=$work/$name/log
  # A report that did not stop the run still counts.
  if [ "$status" -eq 0 ] && grep -qE '^==[0-9]+==(ERROR|WARNING): |runtime error: |^SUMMARY: ' "$log"; then
    status=1
  fi
  runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name passed ($runs runs)"
  else
    failed=1
    echo "fuzz: $name FAILED (status $status); the end of its log:" >&2
    tail -n 60 "$log" >&2
    if [ -n "$(ls -A "$work/$name/artifacts")" ]; then
      mkdir -p "$build/artifacts/$name"
      cp -R "$work/$name/artifacts/." "$build/artifacts/$name/"
      echo "fuzz: the failing inputs are in $build/artifacts/$name/" >&2
    fi
  fi
done
exit $failed

#!/usr/bin/env bash
# Installs what is missing, builds both builds and runs every test: the native build, the native
# build under the address and undefined-behaviour sanitizers, the 32-bit DLL under Wine, each
# libFuzzer target for a few seconds, and the release package (scripts/release.sh).
#
# Prints one line per stage (what ran, how many passed and failed, how long, where its log is)
# and ends with the total on a line of its own, "N passed, N failed". The units counted are the
# ctest tests of each preset, one per fuzz target and one for the release package; a build that
# fails counts as one failed unit, since its tests never ran. Each stage's whole output stays in
# build/test-all/STAGE.log; a failing stage's last lines are printed below its line. The status
# is 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
logs=build/test-all
fuzz_seconds=5
mkdir -p "$logs"
rm -f "$logs"/*.log

passed=0 failed=0 any_failed=0

# report NAME STATUS SECONDS PASSED FAILED WHERE [LOG...]: the stage's line; when it failed, the
# last lines of each LOG (by default WHERE, the stage's log).
report() {
  local name=$1 status=$2 seconds=$3 p=$4 f=$5 where=$6
  shift 6
  local outcome=passed tails=("$@")
  [ "$status" -ne 0 ] && outcome=FAILED
  printf '%-10s %-6s %4d passed, %d failed  %4d s  %s\n' "$name" "$outcome" "$p" "$f" "$seconds" "$where"
  passed=$((passed + p))
  failed=$((failed + f))
  [ "$status" -eq 0 ] && return
  any_failed=1
  [ ${#tails[@]} -gt 0 ] || tails=("$where")
  local log
  for log in "${tails[@]}"; do
    # ctest's lines for the tests that passed and started say nothing about the failure.
    echo "    ---- last lines of $log, passing tests left out"
    grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+: ' "$log" | tail -n 30 | sed 's/^/    /'
  done
}

# The counts of ctest's summary line in a log: "P F", nothing when ctest did not get that far.
ctest_counts() {
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" | tail -n 1 |
    awk '{print $2 - $1, $1}'
}

start=$(date +%s)
setup_log=$logs/setup.log
if ! bash scripts/setup.sh >"$setup_log" 2>&1; then
  report setup 1 $(($(date +%s) - start)) 0 1 "$setup_log"
  echo "0 passed, 1 failed"
  exit 1
fi
# Not a unit of its own: nothing is tested there.
printf '%-10s %-6s %30s  %s\n' setup ready "$(($(date +%s) - start)) s" "$setup_log"

run_preset() {
  local preset=$1 log=$logs/$1.log t0 status counts
  t0=$(date +%s)
  {
    cmake --preset "$preset" >/dev/null &&
      cmake --build --preset "$preset" -j "$jobs" &&
      ctest --preset "$preset"
  } >"$log" 2>&1
  status=$?
  counts=$(ctest_counts "$log")
  if [ -z "$counts" ]; then
    # Configured or built wrong: none of its tests ran.
    report "$preset" 1 $(($(date +%s) - t0)) 0 1 "$log"
  else
    local p f
    read -r p f <<<"$counts"
    # A failure after the tests (none here today) still fails the stage.
    [ "$status" -ne 0 ] && [ "$f" -eq 0 ] && f=1
    report "$preset" "$status" $(($(date +%s) - t0)) "$p" "$f" "$log"
  fi
}

run_preset linux
run_preset linux-asan
run_preset win32

# Each libFuzzer target a few seconds over its corpus, as a smoke test; statistics go to the logs.
t0=$(date +%s)
fuzz_build=$logs/fuzz-build.log
if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs"; } >"$fuzz_build" 2>&1; then
  report fuzz 1 $(($(date +%s) - t0)) 0 1 "$fuzz_build"
else
  fp=0 ff=0 failed_logs=()
  for src in fuzz/*.cpp; do
    t=$(basename "$src" .cpp)
    [ -x "build/fuzz/fuzz/$t" ] || continue
    if scripts/fuzz.sh "$fuzz_seconds" "$t" >"$logs/fuzz-$t.log" 2>&1; then
      fp=$((fp + 1))
    else
      ff=$((ff + 1))
      failed_logs+=("$logs/fuzz-$t.log")
    fi
  done
  report fuzz $((ff > 0)) $(($(date +%s) - t0)) "$fp" "$ff" "$logs/fuzz-*.log (${fuzz_seconds} s each)" \
    "${failed_logs[@]}"
fi

# The release package, built and checked as its takers would, and built again in another folder.
t0=$(date +%s)
release_log=$logs/release.log
if bash scripts/release.sh >"$release_log" 2>&1; then
  report release 0 $(($(date +%s) - t0)) 1 0 "$release_log"
else
  report release 1 $(($(date +%s) - t0)) 0 1 "$release_log"
fi

echo "total: $(($(date +%s) - start)) s; counted: the ctest tests of linux, linux-asan and win32, one per fuzz target, one for the release package"
echo "$passed passed, $failed failed"
[ "$any_failed" -eq 0 ] && [ "$failed" -eq 0 ]

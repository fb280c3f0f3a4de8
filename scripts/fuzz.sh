#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them for SECONDS in all (default 60):
# two thirds for the scene reader (any bytes as a scene, stepped with one of
# the three solver methods), one third for the headless tool's command line
# and output paths. Each starts from its seeds (the shipped example scenes,
# fuzz/seeds/) and keeps the corpus it grows in build/fuzz/corpus-NAME for the
# next run. Findings are kept in build/fuzz/findings.
#
# A crash, a leak, undefined behaviour or too much memory fails the script. A
# unit slower than TOK_FUZZ_UNIT_SECONDS (default 20; the instrumented build
# runs a crowded scene a hundred times slower than a release build) is a
# finding to report, not a failure: it is run again alone with
# TOK_FUZZ_HANG_SECONDS (default 300), printed with the time it took, kept as
# findings/NAME-slow-*, and fuzzing goes on for the time left. Only an input
# that does not finish alone within that limit is a hang, and fails. (The
# slowest input found in a 30-minute run took 87 s alone: four steps that
# take 2.3 s in a release build, in the decomposition of the islands method.)
#
#   scripts/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
unit_limit=${TOK_FUZZ_UNIT_SECONDS:-20}
hang_limit=${TOK_FUZZ_HANG_SECONDS:-300}
scripts/install-deps.sh || exit 1

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOK_FUZZ=ON \
  -DTOK_BUILD_APP=OFF -DTOK_BUILD_TESTS=OFF -DTOK_BUILD_BENCHMARKS=OFF >/dev/null || exit 1
cmake --build build/fuzz -j"$(nproc)" --target scene_fuzzer command_line_fuzzer || exit 1

# Absolute paths: the command-line fuzzer works in a folder of its own.
root=$(pwd)
findings=$root/build/fuzz/findings
mkdir -p "$findings"
# The command-line fuzzer meets scenes too: its dictionary holds both.
cat fuzz/command-line.dict fuzz/scene.dict >build/fuzz/command-line-all.dict
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0

# fuzz NAME SECONDS DICT SEED-FOLDER...
fuzz() {
  local name=$1 budget=$2 dict=$3
  shift 3
  local binary=$root/build/fuzz/fuzz/${name}_fuzzer corpus=$root/build/fuzz/corpus-$name
  mkdir -p "$corpus"
  for seeds in "$@"; do find "$seeds" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;; done
  local end=$((SECONDS + budget))
  while ((SECONDS < end)); do
    "$binary" "$corpus" -dict="$root/$dict" -max_total_time=$((end - SECONDS)) \
      -timeout="$unit_limit" -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$findings/$name-" -print_final_stats=1
    local status=$?
    ((status == 0)) && return
    if ((status != 70)); then
      echo "fuzz.sh: $name fuzzer found a fault (status $status); see $findings" >&2
      failed=1
      return
    fi
    local slow
    slow=$(ls -t "$findings/$name"-timeout-* 2>/dev/null | head -n 1)
    if [[ -z $slow ]]; then
      echo "fuzz.sh: $name fuzzer timed out without saving the input" >&2
      failed=1
      return
    fi
    local start=$SECONDS
    timeout $((hang_limit + 30)) "$binary" -timeout="$hang_limit" -rss_limit_mb=2048 "$slow" \
      >/dev/null 2>&1
    local alone=$? took=$((SECONDS - start))
    if ((alone == 0)); then
      local kept=${slow/-timeout-/-slow-}
      mv "$slow" "$kept"
      # Out of the corpus, if it came from there, so that the next round does
      # not stop on it again.
      local sum
      sum=$(sha1sum <"$kept" | cut -d' ' -f1)
      find "$corpus" -type f -exec sha1sum {} + | awk -v s="$sum" '$1 == s { print $2 }' |
        xargs -r rm -f
      echo "fuzz.sh: finding (not a failure): a slow unit, over ${unit_limit} s in the run and" \
        "${took} s alone; kept as $kept" >&2
    else
      echo "fuzz.sh: $name fuzzer hangs: $slow does not finish alone within ${hang_limit} s" >&2
      failed=1
      return
    fi
  done
}

fuzz scene $((seconds * 2 / 3)) fuzz/scene.dict tools/headless/scenes fuzz/seeds/scene
fuzz command_line $((seconds - seconds * 2 / 3)) build/fuzz/command-line-all.dict \
  fuzz/seeds/command-line
exit $failed

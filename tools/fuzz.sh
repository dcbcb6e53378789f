#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and AddressSanitizer in build-fuzz/
# and runs each for the given number of inputs (default 100000), starting from the
# seeds and kept findings in fuzz/corpus/<target>/. A crash stops with the target's
# report and leaves the input as build-fuzz/crash-*; fix it, then keep the input in
# the target's corpus folder as a regression case.
# ECHO_FUZZ_SEED fixes libFuzzer's random seed (0, the default, picks one).
#   tools/fuzz.sh [inputs [target...]]
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-100000}"
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_settingsfile fuzz_phraselist fuzz_textrules fuzz_picture)

./tools/build.sh packages
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DECHO_FUZZ=ON \
  -DECHO_BUILD_TESTS=OFF -DECHO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

scratch_folder() { if [ -d /dev/shm ] && [ -w /dev/shm ]; then echo /dev/shm; else echo "${TMPDIR:-/tmp}"; fi; }

cd build-fuzz
for target in "${targets[@]}"; do
  # New inputs the fuzzer finds go to a scratch folder; the corpus in git stays as it is.
  scratch="corpus-$target"
  mkdir -p "$scratch"
  log="$target.log"
  # Input files go to memory (the settings target writes and flushes one per input).
  if ! TMPDIR="$(scratch_folder)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 QT_QPA_PLATFORM=offscreen \
      "./bin/$target" -runs="$runs" -seed="${ECHO_FUZZ_SEED:-0}" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
      "$scratch" "../fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target: a finding, input kept as build-fuzz/crash-* (log: build-fuzz/$log)" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | tr '\n' ' ')"
done

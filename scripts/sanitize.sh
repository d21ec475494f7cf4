#!/usr/bin/env bash
# The checks that need other builds: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and each libFuzzer
# target for a bounded time from its seed corpus. CI runs it after the test command.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 60)
#   SANITIZE_ONLY=asan|tsan|fuzz   one part only
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}
only=${SANITIZE_ONLY:-}
jobs=$(nproc)
# No -Werror here: the compilers' flow warnings are unreliable under instrumentation.
# Without NDEBUG: the UI-thread assertions are checked here, where the threaded tests run.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g"
  -DQUILTRA_BENCHMARKS=OFF)
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizer/tsan.supp

if [ -z "$only" ] || [ "$only" = asan ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
  cmake -S . -B build-asan "${common[@]}" -DQUILTRA_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ctest --output-on-failure -j "$jobs")
fi

if [ -z "$only" ] || [ "$only" = tsan ]; then
  echo "== ThreadSanitizer: queues, worker, the log's compression, the UI save during the worker's bulk write"
  cmake -S . -B build-tsan "${common[@]}" -DQUILTRA_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$jobs" --target core_tests store_tests sync_tests lock_probe \
    exit_probe
  (cd build-tsan && ctest --output-on-failure -j "$jobs" \
    -R 'TaskQueue|ActivityLog|RotatingLogFile|QuotationTest|Notification|Polling|Worker|Transport|ConcurrentTransfers|CompressedAnswers|Tls|TokenCheck|RequestHealth|AnswerPrefetch')
fi

if [ -z "$only" ] || [ "$only" = fuzz ]; then
  echo "== libFuzzer: each reader of a service answer for ${fuzz_seconds} s"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${common[@]}" -DBUILD_TESTING=OFF \
    -DQUILTRA_FUZZERS=ON -DQUILTRA_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  for corpus in "$PWD"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    work=$(mktemp -d)
    echo "-- ${name}"
    # New inputs go to a scratch folder: the kept corpus changes only by hand.
    # The target works in a temporary folder of its own: every path given is absolute.
    "$PWD/build-fuzz/fuzz/${name}_fuzzer" "$work" "$corpus" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -close_fd_mask=3 \
      -artifact_prefix="$PWD/build-fuzz/${name}-" 2>&1 | tail -n 12
    rm -rf "$work"
  done
fi
echo "Sanitizers and fuzzing: all clean."

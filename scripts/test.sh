#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the normal build, once in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of concurrent use once more
# under ThreadSanitizer. Any of them failing fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1 filter=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DNUMBERLIST_BENCH=OFF "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${filter:+-R "$filter"}
}

echo "== normal build"
run_suite build/test "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== address and undefined behaviour sanitizers"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
run_suite build/sanitize "" -DCMAKE_BUILD_TYPE=Debug -DNUMBERLIST_SANITIZE=address,undefined
echo "== thread sanitizer: concurrent use"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1"
run_suite build/tsan "Threads\.|Concurrent|AWriterThread|FromTwoThreads|WhileAnotherThread|AWorkerWrit|EachRowIsTheRecord" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMBERLIST_SANITIZE=thread

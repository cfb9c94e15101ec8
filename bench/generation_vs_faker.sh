#!/usr/bin/env bash
# The generation against its yardstick, in one run: RUNS times, interleaved, a generation of a
# million rows of 移动/广东省 in the real window (bench/generation_bench, a fresh process each time,
# so that every run has a first selection after start-up) and faker-js making a million zh_CN phone
# numbers in node (bench/faker, its loop alone). Prints each run's figures, then the medians and the
# generation's figures over faker-js's time. usage: bench/generation_vs_faker.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

bash scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERLIST_TESTS=OFF -DNUMBERLIST_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target generation_bench >/dev/null
command -v node >/dev/null || { echo "node (20.19 or later) is needed for the faker-js yardstick"; exit 1; }
(cd bench/faker && npm ci --no-audit --no-fund --silent)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for ((i = 1; i <= runs; i++)); do
  echo "== run $i"
  build/bench/bench/generation_bench 2>/dev/null | tee -a "$log"
  # One loop a process, like the generation: node's own warm-up counts as faker-js's.
  node bench/faker/phone_numbers.mjs 1000000 1 | tee -a "$log"
done
/usr/bin/python3 - "$log" <<'PY'
import re, statistics, sys
text = open(sys.argv[1]).read()
def values(pattern):
    return [float(v) for v in re.findall(pattern, text)]
faker = values(r"faker-js \d+ zh_CN phone numbers: ([\d.]+) s")
generation = values(r"click to finished flag: ([\d.]+) s")
first = values(r"first ([\d.]+) s")
again = values(r"again ([\d.]+) s")
f = statistics.median(faker)
print(f"\nmedians over {len(faker)} runs: faker-js {f:.3f} s")
for name, v, goal in (("generation of 1,000,000 rows", generation, 0.35), ("first selection", first, 0.12),
                      ("repeated selection", again, 0.08)):
    m = statistics.median(v)
    print(f"{name}: {m:.3f} s = {m / f:.3f} x faker-js (goal <= {goal} x); fastest {min(v):.3f} s")
PY

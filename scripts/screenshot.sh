#!/usr/bin/env bash
# Starts the tool under Xvfb and saves two pictures of its window: alone on the X server
# (window.png) and under the openbox window manager, as on a desktop (window-openbox.png).
# usage: scripts/screenshot.sh [FOLDER] (default docs)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-docs}

bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERLIST_TESTS=OFF -DNUMBERLIST_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target numberlist number_database screenshot

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# An X server on a display that nobody uses: Xvfb picks the number and writes it once it is ready.
exec {out}>"$scratch/display"
Xvfb -displayfd "$out" -screen 0 800x480x24 -nolisten tcp 2>/dev/null &
pids+=($!)
exec {out}>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"

# Starts the tool, saves the screen once its window is up, and ends the tool.
shot() {
  QT_QPA_PLATFORM=xcb build/release/app/numberlist &
  local tool=$!
  QT_QPA_PLATFORM=xcb build/release/tools/screenshot "$1" 2500
  kill "$tool"
  wait "$tool" 2>/dev/null || true
  echo "saved $1"
}

mkdir -p "$folder"
shot "$folder/window.png"

HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
shot "$folder/window-openbox.png"

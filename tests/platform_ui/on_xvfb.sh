#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb on a display number that the server picks itself
# (so that runs side by side never meet), with Qt's xcb platform. The server ends with the command.
set -uo pipefail
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
number=
read -r number <"$dir/display"
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
# No session bus goes with this server: Qt is told there is none rather than have libdbus try to
# start one for it (which also leaves memory behind that LeakSanitizer reports).
DISPLAY=":$number" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$@"

#!/usr/bin/env bash
# Runs a command on a display and a desktop bus of its own, with the
# accessibility bus up, as a screen reader's desktop has them: a private X
# server (Xvfb), a private session bus, and the AT-SPI bus and registry
# that the bus starts on request.
#   session.sh COMMAND [ARG...]
set -euo pipefail
if [ -z "${A11Y_SESSION:-}" ]; then
  # The accessibility bus keeps its socket in the runtime folder: one of
  # its own, so that sessions side by side do not share it.
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  A11Y_SESSION=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$0" "$@"
  exit
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# The program finds the accessibility bus when it starts: ask for it first.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
"$@"

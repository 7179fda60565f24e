#!/bin/sh
# Runs a test program in an X server of its own, on a session bus of its own, with the accessibility bus started
# as a desktop session starts it (the bridge of Qt only comes on once that bus is there; it does not start it).
# Usage: run_with_accessibility_bus.sh PROGRAM [ARGS...]
set -e
if [ -z "$VELTARO_IN_SESSION_BUS" ]; then
  VELTARO_IN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"

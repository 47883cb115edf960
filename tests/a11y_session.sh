#!/usr/bin/env bash
# Runs a Qt test where screen readers would listen: a D-Bus session with the accessibility bus,
# on a virtual X server, so that the view's accessibility events are really sent.
# Usage: dbus-run-session -- xvfb-run -a tests/a11y_session.sh TEST [FUNCTION...]
set -u
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill $launcher 2>/dev/null' EXIT
# The bus answers once the launcher has it running.
for _ in $(seq 100); do
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 BRAKOLIN_A11Y_REQUIRED=1 "$@"

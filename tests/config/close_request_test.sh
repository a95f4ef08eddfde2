#!/usr/bin/env bash
# The main window under a real X server (Xvfb): the close request that a title bar's close button
# makes (WM_DELETE_WINDOW, sent as a window manager sends it) and Escape ask the exit question as
# Exit does while no video format is associated; No keeps the window, Yes closes the program.
# Usage: close_request_test.sh PEEKORA_CONF. Exits 77 (skipped) with the reason where Xvfb, xdotool
# or python3-xlib is missing (scripts/setup.sh installs them).
set -euo pipefail
program=$1
python=/usr/bin/python3

skip() { echo "skipped: $*" >&2; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed"
"$python" -c 'import Xlib' 2>/dev/null || skip "python3-xlib is not installed"

work=$(mktemp -d)
server=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Waits (at most a minute, so that a broken program fails instead of hanging) until `condition`
# holds.
wait_for() {
  local what=$1; shift
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

# Xvfb chooses a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
wait_for "Xvfb did not start: $(cat "$work/xvfb.log")" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

# A sanitized build keeps every check but one: libdbus, which Qt's X11 platform loads, keeps a
# buffer for the life of the process that LeakSanitizer would report at exit. (grep reads all of
# ldd's output: with -q it could stop early, and under pipefail ldd's broken pipe would read as "not
# sanitized".)
if ldd "$program" | grep libasan >/dev/null; then
  printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
  export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
fi

mkdir -p "$work/home"
HOME="$work/home" PEEKORA_ROOT="$work/root" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config" \
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 "$program" >"$work/app.log" 2>&1 &
app=$!

alive() { kill -0 "$app" 2>/dev/null; }
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
window_count() { windows "$1" | grep -c . || true; }
has_window() { [ "$(window_count "$1")" -ge 1 ]; }
no_window() { [ "$(window_count "$1")" -eq 0 ]; }

main_title="Peekora Configuration"
question_title="Information"
wait_for "the main window did not appear: $(cat "$work/app.log")" has_window "$main_title"
main=$(windows "$main_title" | head -n1)
[ "$(window_count "$question_title")" -eq 0 ] || fail "a box was open before any close request"

# What the window manager does for the close button: a WM_PROTOCOLS client message naming
# WM_DELETE_WINDOW, which the window must list among its protocols.
close_request() {
  "$python" - "$1" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
if delete not in (window.get_wm_protocols() or []):
    sys.exit("the window does not take WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
d.flush()
PY
}
press() { xdotool windowfocus --sync "$1" key --clearmodifiers "$2"; }

# Each way of closing: the question appears; No (Escape in the box) keeps the window.
for way in "close request" "Escape"; do
  if [ "$way" = "close request" ]; then close_request "$main"; else press "$main" Escape; fi
  wait_for "$way: no question appeared" has_window "$question_title"
  [ "$(window_count "$question_title")" -eq 1 ] || fail "$way: more than one box"
  press "$(windows "$question_title" | head -n1)" Escape
  wait_for "$way: the question did not go after No" no_window "$question_title"
  alive || fail "$way: the program ended after No"
  has_window "$main_title" || fail "$way: the window went after No"
  echo "$way: asked; No kept the window"
done

# Yes closes: the program ends by itself, successfully.
close_request "$main"
wait_for "no question before Yes" has_window "$question_title"
press "$(windows "$question_title" | head -n1)" alt+y
wait_for "the program did not end after Yes" bash -c "! kill -0 $app 2>/dev/null"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || { tail -n 30 "$work/app.log" >&2; fail "the program ended with status $status after Yes"; }
echo "close request, Yes: the program closed"

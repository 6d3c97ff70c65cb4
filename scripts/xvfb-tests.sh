#!/usr/bin/env bash
# Runs a program in a fresh Xvfb of its own: a private folder with a new authority cookie, a
# server that listens on no TCP port and tells its display number through a descriptor, the
# program run with DISPLAY, XAUTHORITY and LC_ALL=C.UTF-8, then the server stopped by its PID and
# the folder removed. Passes on the program's status. No window manager runs.
#   scripts/xvfb-tests.sh <program> [arguments...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi
# 77: the tests are skipped (CTest SKIP_RETURN_CODE) on a machine without the server.
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed" >&2; exit 77; }
command -v xauth >/dev/null || { echo "$0: xauth is not installed" >&2; exit 77; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/oxc-xvfb.XXXXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT

# The server loads every cookie of its authority file at start, whatever display an entry names;
# clients look their cookie up by display, so the same cookie is written again for the display
# the server chose once it is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$folder/auth"
xauth -q -f "$folder/auth" add :0 . "$cookie"
mkfifo "$folder/displayfd"
Xvfb -displayfd 3 -auth "$folder/auth" -nolisten tcp -screen 0 1920x1080x24 +extension RANDR \
  3>"$folder/displayfd" >"$folder/xvfb.log" 2>&1 &
server=$!
display=
if ! read -r -t 30 display <"$folder/displayfd" || [ -z "$display" ]; then
  echo "$0: Xvfb did not start" >&2
  cat "$folder/xvfb.log" >&2 || true
  exit 2
fi
xauth -q -f "$folder/auth" add ":$display" . "$cookie"

status=0
DISPLAY=":$display" XAUTHORITY="$folder/auth" LC_ALL=C.UTF-8 "$@" || status=$?
exit "$status"

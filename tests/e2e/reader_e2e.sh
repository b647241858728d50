#!/usr/bin/env bash
# The real reader in a real X server (a private Xvfb started here):
#   a built book opens with its title; the bare reader shows one error box and
#   exits non-zero with no main window; a book whose reader image was altered
#   is refused by the self-check.
# usage: reader_e2e.sh TOMEL-BUILD READER BOOK.JSON
set -euo pipefail
tool=$1 reader=$2 manifest=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/xvfb.log ]] && sed 's/^/Xvfb: /' "$work/xvfb.log" >&2
  exit 1
}

source "$(dirname "$0")/x_server.sh"
start_x_server

# Waits for a process to end; prints its exit status.
wait_exit() {
  local pid=$1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && echo 0 || echo $?; return; }
    sleep 0.1
  done
  kill "$pid"; echo timeout
}

"$tool" build "$manifest" -o "$work/Sample Book" --reader "$reader" >/dev/null

# 1. The book opens, titled by its file name and first chapter.
"$work/Sample Book" & pid=$!
wait_window '^Sample Book - Welcome aboard$' >/dev/null || fail "the book's window did not appear"
kill "$pid"; wait "$pid" || true
echo "ok: the book opens with its title"

# Runs a program that must refuse to start: one error box, no window of the
# given name, a failure status once the box is closed.
expect_refused() {
  local what=$1 program=$2 forbidden=$3 pid box status
  "$program" & pid=$!
  box=$(wait_window '^Error$') || fail "no error box for $what"
  xdotool search --onlyvisible --name "$forbidden" >/dev/null 2>&1 && fail "$what showed its window"
  xdotool windowfocus --sync "$box" key Return
  status=$(wait_exit "$pid")
  [[ $status != 0 && $status != timeout ]] || fail "$what ended with status $status"
  echo "ok: $what is refused with one error box (status $status)"
}

# 2. The bare reader: no book behind it.
expect_refused "the bare reader" "$reader" '^Tomel'

# 3. One byte of the reader image changed: refused before anything else.
cp "$work/Sample Book" "$work/Altered"
at=$(grep -obUa 'Chapter Content' "$work/Altered" | head -1 | cut -d: -f1)
[[ -n $at ]] || fail "no text to alter in the image"
printf 'X' | dd of="$work/Altered" bs=1 seek="$at" conv=notrunc status=none
expect_refused "the altered book" "$work/Altered" 'Welcome aboard'
echo "3 passed, 0 failed"

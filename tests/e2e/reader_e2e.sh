#!/usr/bin/env bash
# The real reader in a real X server (a private Xvfb started here):
#   a built book opens with its title, also when its file is removed right
#   after the start; the bare reader shows one error box and
#   exits non-zero with no main window; a book whose reader image was altered
#   is refused by the self-check, in the reader's error box when the reader
#   itself is intact, in the starter's own window when it is not.
# usage: reader_e2e.sh TOMEL-BUILD READER BOOK.JSON
set -euo pipefail
tool=$1 reader=$2 manifest=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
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

# 1b. A copy removed (and its name taken by another file) the moment it starts
# still opens: the reader reads the file it runs, not the name.
cp "$work/Sample Book" "$work/Gone Book"
"$work/Gone Book" & pid=$!
# Removed once the program runs, not before: the shell's child may not have
# started it yet, and would then find the other file.
for _ in $(seq 1 200); do
  [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$work/Gone Book"* ]] && break
  sleep 0.05
done
rm "$work/Gone Book"
echo "another file" > "$work/Gone Book"
wait_window '^Gone Book - Welcome aboard$' >/dev/null || fail "a book removed after its start did not open"
kill "$pid"; wait "$pid" || true
echo "ok: a book removed after its start still opens"

# Runs a program that must refuse to start: one error box, no window of the
# given name, a failure status once the box is closed, and (when given) a
# text on standard error.
expect_refused() {
  local what=$1 program=$2 forbidden=$3 said=${4:-} pid box status
  "$program" 2>"$work/stderr" & pid=$!
  box=$(wait_window '^Error$') || fail "no error box for $what"
  xdotool search --onlyvisible --name "$forbidden" >/dev/null 2>&1 && fail "$what showed its window"
  xdotool windowfocus --sync "$box" key Return
  status=$(wait_exit "$pid")
  [[ $status != 0 && $status != timeout ]] || fail "$what ended with status $status"
  [[ -z $said ]] || grep -qF -- "$said" "$work/stderr" || fail "$what did not say \"$said\" on stderr"
  echo "ok: $what is refused with one error box (status $status)"
}

# 2. The bare reader: no book behind it.
expect_refused "the bare reader" "$reader" '^Tomel'

# The sealed image's length, from its seal slot (marker, then the length, little-endian).
image_length() {
  local at
  at=$(grep -obUa 'TomelSealSlot01' "$1" | head -1 | cut -d: -f1)
  [[ -n $at ]] || fail "no seal slot in $1"
  od -An -tu4 -j $((at + 16)) -N4 "$1" | tr -d ' '
}
alter() {  # FILE OFFSET: flips one byte
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 0x40)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
length=$(image_length "$work/Sample Book")

# 3. A byte of the zeros behind the image changed: the reader runs and refuses first.
cp "$work/Sample Book" "$work/Altered"
alter "$work/Altered" $((length + 10))
expect_refused "the book altered behind its image" "$work/Altered" 'Welcome aboard'

# 4. A byte of the reader the image carries (most of the image, the middle
# included) changed: the starter refuses in its own window.
cp "$work/Sample Book" "$work/Altered reader"
alter "$work/Altered reader" $((length / 2))
expect_refused "the book with an altered reader" "$work/Altered reader" 'Welcome aboard' \
  "This program file has been altered"
echo "4 passed, 0 failed"

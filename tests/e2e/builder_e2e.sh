#!/usr/bin/env bash
# The reader hands a book to the installed builder, in a real X server (a
# private Xvfb started here):
#   the build is installed into a temporary prefix, whose bin/ is on the
#   search path as /usr/bin is after `apt install`; a book made by the
#   installed tomel-build opens; its Edit command starts the installed
#   builder with the book; a sentence typed there is saved with Ctrl+S; a new
#   book made there with the keyboard gets the installed reader; the first
#   book then opens again and holds the sentence.
# usage: builder_e2e.sh BUILD-DIR BOOK.JSON
set -euo pipefail
build=$(realpath "$1") manifest=$(realpath "$2")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/xvfb.log ]] && sed 's/^/Xvfb: /' "$work/xvfb.log" >&2
  [[ -s $work/builder.log ]] && sed 's/^/builder: /' "$work/builder.log" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
export PATH="$prefix/bin:/usr/bin:/bin"
[[ $(command -v tomel-builder) == "$prefix/bin/tomel-builder" ]] || fail "tomel-builder is not installed in bin/"

source "$(dirname "$0")/x_server.sh"
start_x_server 1280x1024x24

book="$work/books/Sample Book"
mkdir -p "$work/books"
tomel-build build "$manifest" -o "$book" >/dev/null

# 1. The book opens; right-clicking its text and choosing Edit hands it over.
"$book" & reader=$!
id=$(wait_window '^Sample Book - Welcome aboard$') || fail "the book's window did not appear"
xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT * 2 / 3)) click 3
sleep 1
xdotool key e
for _ in $(seq 1 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
kill -0 "$reader" 2>/dev/null && fail "the reader did not close after Edit"
echo "ok: the reader's Edit hands the book over and closes"

# 2. The installed builder shows the book; a sentence typed and saved.
builder=$(wait_window '^Sample Book - Welcome aboard - Tomel Builder$') || fail "the builder did not open the book"
pid=$(xdotool getwindowpid "$builder")
[[ $(readlink "/proc/$pid/exe") == "$prefix/bin/tomel-builder" ]] || fail "not the installed builder: $(readlink "/proc/$pid/exe")"
xdotool windowactivate --sync "$builder" 2>/dev/null || xdotool windowfocus --sync "$builder"
# The chapter text has the focus: type at its end.
xdotool key ctrl+End Return
xdotool type --delay 20 "Edited in the builder."
wait_window '^\*Sample Book - Welcome aboard - Tomel Builder$' >/dev/null || fail "the edit does not show as unsaved"
xdotool key ctrl+s
wait_window '^Sample Book - Welcome aboard - Tomel Builder$' >/dev/null || fail "Ctrl+S did not save"
echo "ok: the builder saves the change"

# 3. A book from nothing, with the keyboard: it gets the installed reader.
xdotool key ctrl+n
wait_window '^Untitled - Chapter 1 - Tomel Builder$' >/dev/null || fail "Ctrl+N made no new book"
xdotool type --delay 20 "A new book."
xdotool key ctrl+s
dialog=$(wait_window '^Save Book As$') || fail "no save dialog for the new book"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 10 "$work/books/New Book"
xdotool key Return
wait_window '^New Book - Chapter 1 - Tomel Builder$' >/dev/null || fail "the new book was not saved"
image=$(find "$prefix" -path "*/tomel/tomel" -type f)
cmp -s -n "$(stat -c %s "$image")" "$work/books/New Book" "$image" || fail "the new book does not begin with the installed reader"
echo "ok: a new book is saved behind the installed reader"
# Without a window manager the focus does not come back from a closed dialog.
xdotool windowfocus --sync "$builder" 2>/dev/null || true
xdotool key ctrl+q
wait_gone 'Tomel Builder$' || fail "Ctrl+Q did not close the builder"

# 4. The book opens with the change, and still checks itself whole.
[[ -x $book ]] || fail "the saved book is not executable"
tomel-build unpack "$book" -o "$work/unpacked" >/dev/null
grep -q "Edited in the builder." "$work"/unpacked/chapters/0001.* || fail "the change is not in the book"
"$book" & reader=$!
wait_window '^Sample Book - Welcome aboard$' >/dev/null || fail "the saved book does not open"
kill "$reader"; wait "$reader" 2>/dev/null || true
echo "ok: the book opens with the change"
echo "4 passed, 0 failed"

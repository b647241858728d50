#!/usr/bin/env bash
# A book that carries its own title, author, language and description, opened
# by a reader built before books carried them (tests/data/old-reader/tomel,
# kept as it was built): it opens as the same book without them does, with
# the same window title and, pixel for pixel, the same window.
# usage: old_reader_e2e.sh TOMEL-BUILD OLD-READER BOOK.JSON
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

# The same book twice, the second with its own texts.
folder=$(dirname "$manifest")
mkdir -p "$work/plain" "$work/described"
cp -r "$folder"/. "$work/plain/"
cp -r "$folder"/. "$work/described/"
sed -i '0,/{/s//{\n  "title": "Das Buch \\u05e1\\u05e4\\u05e8", "author": "Vic", "language": "de",\n  "description": "vc\\nic\\n*END*\\nTomel 3.1",/' \
  "$work/described/book.json"
"$tool" build "$work/plain" -o "$work/plain/Book" --reader "$reader" --quiet
"$tool" build "$work/described" -o "$work/described/Book" --reader "$reader" --quiet
"$tool" info "$work/described/Book" | grep -q '^Author: *Vic$' || fail "the second book carries no author"
cmp -s "$work/plain/Book" "$work/described/Book" && fail "the two books are the same file"

# Opens a book; prints a digest of its window's pixels once they stop changing.
window_pixels() {
  local book=$1 pid id last="" now
  "$book" & pid=$!
  id=$(wait_window '^Book - Welcome aboard$') || fail "$book: the old reader showed no window \"Book - Welcome aboard\""
  if command -v xwd >/dev/null; then
    for _ in $(seq 1 30); do
      sleep 0.3
      now=$(xwd -silent -id "$id" | tail -c +200 | md5sum)
      [[ $now == "$last" ]] && break
      last=$now
    done
  fi
  echo "$last"
  kill "$pid"; wait "$pid" || true
}

plain=$(window_pixels "$work/plain/Book")
described=$(window_pixels "$work/described/Book")
echo "ok: the old reader opens both books as \"Book - Welcome aboard\""
if command -v xwd >/dev/null; then
  [[ -n $plain ]] || fail "no picture of the window"
  [[ $plain == "$described" ]] || fail "the old reader shows the book with its own texts differently"
  echo "ok: and shows the same window"
else
  echo "xwd missing (x11-apps): the windows' pixels were not compared"
fi

#!/usr/bin/env bash
# check_install.sh BUILD SOURCE: installs BUILD into a temporary prefix (with
# --strip, as a packager would) and uses it with no build tree on the PATH: the
# tools and the builder run from the prefix, tomel-build finds the installed
# reader by itself, and the book it makes starts; the builder's menu entry and
# the kinds of file it opens are in place; a file manager knows a book as one
# (xdg-mime, when xdg-utils is installed) and its "Open" runs it.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log"
export PATH="$prefix/bin:/usr/bin:/bin"
# Whatever the tools and the reader keep for the user stays in the work folder.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache

for tool in tomel-build tomel-lang tomel-picture tomel-builder; do
  [[ $(command -v "$tool") == "$prefix/bin/$tool" ]] || fail "$tool is not installed in bin/"
  page=$prefix/share/man/man1/$tool.1.gz
  [[ -f $page ]] || fail "no man page for $tool"
  gzip -dc "$page" | grep -q '^\.SH DESCRIPTION' || fail "the man page of $tool has no description"
  gzip -dc "$page" | grep -q -- "$tool" || fail "the man page of $tool does not name it"
done

mapfile -t readers < <(find "$prefix" -path '*/tomel/tomel' -type f)
[[ ${#readers[@]} -eq 1 ]] || fail "expected one installed reader, found: ${readers[*]:-none}"
reader=${readers[0]}
[[ -x $reader ]] || fail "the installed reader is not executable"
cmp "$reader" "$build/src/app/tomel" || fail "the installed reader differs from the sealed build"
[[ -z $(find "$prefix" -name 'tomel-seal*') ]] || fail "the sealing program was installed"

[[ -f $prefix/share/icons/hicolor/scalable/apps/tomel.svg ]] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  [[ -f $prefix/share/icons/hicolor/${size}x${size}/apps/tomel.png ]] || fail "no ${size}x${size} icon"
done

entry=$prefix/share/applications/tomel-builder.desktop
[[ -f $entry ]] || fail "no menu entry for the builder"
grep -qx 'Name=Tomel Builder' "$entry" || fail "the menu entry is not named Tomel Builder"
grep -q '^Categories=.*Office;' "$entry" || fail "the menu entry is not in the Office category"
grep -qx 'Icon=tomel' "$entry" || fail "the menu entry does not show the book icon"
grep -q '^MimeType=.*application/x-tomel-manifest;' "$entry" || fail "the menu entry does not open manifests"
opener=$prefix/share/applications/tomel-book.desktop
[[ -f $opener ]] || fail "no entry that opens books"
grep -qx 'MimeType=application/x-tomel-book;' "$opener" || fail "the book entry does not open books"
grep -qx "Exec=$(dirname "$reader")/tomel-open %F" "$opener" || fail "the book entry does not run tomel-open: $(grep Exec "$opener")"
[[ -x $(dirname "$reader")/tomel-open ]] || fail "tomel-open is not installed beside the reader"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the menu entry is not valid"
  desktop-file-validate "$opener" || fail "the book entry is not valid"
fi
[[ -f $prefix/share/mime/packages/tomel.xml ]] || fail "the kinds of book file are not described"
tomel-builder --help | grep -q 'BOOK' || fail "tomel-builder --help does not describe its argument"

# Build a book from outside both trees, with the reader the tool finds itself.
cd "$work"
tomel-build build "$source/examples/sample-book/book.json" -o Book >"$work/build.log"
[[ -x Book ]] || fail "the book is not executable"
cmp -n "$(stat -c %s "$reader")" Book "$reader" || fail "the book does not begin with the installed reader"
tomel-build info Book >"$work/info.txt" || fail "tomel-build info cannot read the book"

# The book starts and keeps running (it would end at once if its libraries or
# its book were missing); it is stopped after a few seconds. Whatever it keeps
# of the book goes to the work folder.
export XDG_STATE_HOME=$work/state
status=0
QT_QPA_PLATFORM=offscreen timeout 3 ./Book >"$work/run.log" 2>&1 || status=$?
[[ $status -eq 124 ]] || { cat "$work/run.log" >&2; fail "the book ended with status $status"; }

# In a file manager: the book is a Tomel book by the magic at its offset, the
# reader alone and other programs are not; "Open" runs a book the user may
# run, and refuses one that may not run.
if command -v xdg-mime >/dev/null && command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime"
  export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CURRENT_DESKTOP=X-Generic
  unset DE KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID 2>/dev/null || true
  [[ $(xdg-mime query filetype Book) == application/x-tomel-book ]] ||
    fail "xdg-mime calls the book $(xdg-mime query filetype Book)"
  for other in "$reader" "$prefix/bin/tomel-build"; do
    [[ $(xdg-mime query filetype "$other") != application/x-tomel-book ]] || fail "xdg-mime calls $other a book"
  done
  # Which program opens a book is told by the desktop database (desktop-file-utils).
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$prefix/share/applications"
    [[ $(xdg-mime query default application/x-tomel-book) == tomel-book.desktop ]] ||
      fail "books open with $(xdg-mime query default application/x-tomel-book)"
  fi
else
  echo "xdg-mime or update-mime-database is missing (Debian packages xdg-utils, shared-mime-info): the book's file type is not checked"
fi
open=$(dirname "$reader")/tomel-open
cp Book "Unmarked book"
chmod -x "Unmarked book"
status=0
"$open" "Unmarked book" 2>"$work/open.log" || status=$?
[[ $status -eq 1 ]] && grep -q 'chmod +x' "$work/open.log" || fail "tomel-open did not refuse a book that may not run"
status=0
"$open" "$prefix/bin/tomel-build" 2>"$work/open.log" || status=$?
[[ $status -eq 1 ]] && grep -q 'not a Tomel book' "$work/open.log" || fail "tomel-open ran a program that is not a book"
QT_QPA_PLATFORM=offscreen "$open" "$work/Book" || fail "tomel-open did not open the book"
for _ in $(seq 50); do
  pgrep -f -x "$work/Book" >/dev/null && break
  sleep 0.1
done
pid=$(pgrep -f -x "$work/Book") || fail "the book opened with tomel-open is not running"
kill "$pid"
echo "installed and used: $prefix"

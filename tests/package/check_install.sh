#!/usr/bin/env bash
# check_install.sh BUILD SOURCE: installs BUILD into a temporary prefix (with
# --strip, as a packager would) and uses it with no build tree on the PATH: the
# tools and the builder run from the prefix, tomel-build finds the installed
# reader by itself, and the book it makes starts; the builder's menu entry and
# the kinds of file it opens are in place.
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
grep -q '^MimeType=.*application/x-tomel-book;.*application/x-tomel-manifest;' "$entry" ||
  fail "the menu entry does not open books and manifests"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the menu entry is not valid"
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
# its book were missing); it is stopped after a few seconds.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 ./Book >"$work/run.log" 2>&1 || status=$?
[[ $status -eq 124 ]] || { cat "$work/run.log" >&2; fail "the book ended with status $status"; }
echo "installed and used: $prefix"

#!/usr/bin/env bash
# check_deb.sh BUILD: makes the Debian package from BUILD with CPack and looks
# inside: the files and their places, the sealed reader byte for byte, the
# dependencies a book needs to open, and lintian (when installed) without errors.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
mapfile -t debs < <(find "$work" -maxdepth 1 -name 'tomel_*.deb')
[[ ${#debs[@]} -eq 1 ]] || fail "expected one package, found: ${debs[*]:-none}"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's,^\./,/,' >"$work/contents"
for path in /usr/bin/tomel-build /usr/bin/tomel-lang /usr/bin/tomel-picture /usr/bin/tomel-builder \
            /usr/share/man/man1/tomel-build.1.gz /usr/share/man/man1/tomel-lang.1.gz \
            /usr/share/man/man1/tomel-picture.1.gz /usr/share/man/man1/tomel-builder.1.gz \
            /usr/share/applications/tomel-builder.desktop /usr/share/applications/tomel-book.desktop \
            /usr/share/mime/packages/tomel.xml \
            /usr/share/icons/hicolor/scalable/apps/tomel.svg \
            /usr/share/icons/hicolor/48x48/apps/tomel.png \
            /usr/share/doc/tomel/copyright /usr/share/doc/tomel/changelog.gz; do
  grep -qx -- "$path" "$work/contents" || fail "the package lacks $path"
done
grep -Eqx '/usr/lib/([^/]+/)?tomel/tomel' "$work/contents" || fail "the package lacks the reader"
! grep -q 'tomel-seal' "$work/contents" || fail "the package holds the sealing program"

grep -Eqx '/usr/lib/([^/]+/)?tomel/tomel-open' "$work/contents" || fail "the package lacks tomel-open"

dpkg-deb -x "$deb" "$work/root"
open=$(cd "$work/root" && find usr/lib -path '*/tomel/tomel-open' -type f)
grep -qx "Exec=/$open %F" "$work/root/usr/share/applications/tomel-book.desktop" ||
  fail "the book entry does not run /$open: $(grep Exec "$work/root/usr/share/applications/tomel-book.desktop")"
cmp "$(find "$work/root/usr/lib" -path '*/tomel/tomel' -type f)" "$build/src/app/tomel" ||
  fail "the packaged reader differs from the sealed build"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 zlib1g libzip4 \
               qt6-qpa-plugins fonts-liberation; do
  grep -qxF -- "$package" <<<"$names" || fail "Depends does not name $package"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: not run"
fi

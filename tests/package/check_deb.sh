#!/usr/bin/env bash
# check_deb.sh BUILD [SPEECH]: makes the Debian packages from BUILD with CPack
# and looks inside: the files and their places, the sealed reader byte for
# byte, the dependencies a book needs to open, and lintian (when installed)
# without errors. SPEECH is "tomel-speech" when BUILD has the read-aloud
# plugin: it is then a package of its own, whose plugin lies where the reader
# looks for it (Qt's plugin folder) and loads there, and the reader's package
# does not depend on Qt's text-to-speech.
set -euo pipefail
build=$(realpath "$1")
speech=${2:-none}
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
! grep -qi 'speech' <<<"$names" || fail "the reader's package depends on speech: $depends"
! grep -q 'tomel-speech\.so' "$work/contents" || fail "the reader's package holds the read-aloud plugin"

mapfile -t speech_debs < <(find "$work" -maxdepth 1 -name 'tomel-speech_*.deb')
if [[ $speech == none ]]; then
  [[ ${#speech_debs[@]} -eq 0 ]] || fail "a speech package without the plugin: ${speech_debs[*]}"
else
  [[ ${#speech_debs[@]} -eq 1 ]] || fail "expected one tomel-speech package, found: ${speech_debs[*]:-none}"
  speech_deb=${speech_debs[0]}
  version=$(dpkg-deb -f "$deb" Version)
  [[ $(dpkg-deb -f "$speech_deb" Version) == "$version" ]] || fail "tomel-speech is not version $version"
  speech_depends=$(dpkg-deb -f "$speech_deb" Depends)
  echo "tomel-speech Depends: $speech_depends"
  grep -qE "(^|, )tomel \(= $version\)(,|$)" <<<"$speech_depends" || fail "tomel-speech does not depend on tomel $version"
  grep -q 'libqt6texttospeech6' <<<"$speech_depends" || fail "tomel-speech does not depend on Qt's text-to-speech"
  grep -q 'tomel-speech' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "tomel does not recommend tomel-speech"

  # Both installed, as apt would: the plugin in the folder the reader's Qt
  # searches for plugins, where it loads with the machine's libraries and
  # offers the reader its entry.
  dpkg-deb -x "$speech_deb" "$work/root"
  dpkg-deb -c "$speech_deb" | awk '$1 !~ /^d/ {print $6}' | sed 's,^\./,/,' | sort >"$work/speech-contents"
  qtpaths=$(command -v qtpaths6 || command -v qtpaths || true)
  [[ -n $qtpaths ]] || fail "qtpaths6 (Debian package qt6-base-dev-tools) is needed to find Qt's plugin folder"
  plugin=$("$qtpaths" --query QT_INSTALL_PLUGINS)/tomel/tomel-speech.so
  printf '%s\n' "$plugin" /usr/share/doc/tomel-speech/changelog.gz /usr/share/doc/tomel-speech/copyright | sort |
    cmp -s - "$work/speech-contents" || fail "tomel-speech holds: $(tr '\n' ' ' <"$work/speech-contents")"
  [[ -f $work/root$plugin ]] || fail "the plugin is not in Qt's plugin folder ($plugin)"
  ! ldd "$work/root$plugin" | grep -q 'not found' || fail "the installed plugin lacks libraries: $(ldd "$work/root$plugin")"
  nm -D --defined-only "$work/root$plugin" | grep -qw tomel_read_aloud_open || fail "the installed plugin has no entry"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" ${speech_deb:+"$speech_deb"} || fail "lintian reports errors"
else
  echo "lintian is not installed: not run"
fi

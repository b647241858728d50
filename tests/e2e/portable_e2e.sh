#!/usr/bin/env bash
# A plain and a portable book (tomel-build build --portable) on a machine
# without Qt 6, in a private X server. The machine's Qt is hidden in a private
# mount namespace (each Qt library masked by /dev/null, the plugin folder by an
# empty one), so this needs root or user namespaces; where neither is allowed
# it is skipped (status 77).
#   - with Qt, the portable book opens on the machine's Qt and unpacks nothing;
#   - without Qt, a plain book says what to install, in a window and on
#     standard error, and fails; the portable book unpacks its runtime once and
#     opens; a second start unpacks nothing; a damaged cache is replaced; two
#     books started at once both open; a full disk is a clear error;
#   - with Qt but without its platform plugins, a plain book says so and the
#     portable book opens on its own runtime.
# usage: portable_e2e.sh TOMEL-BUILD READER BOOK.JSON
set -euo pipefail
tool=$1 reader=$2 manifest=$3
self=$(realpath "$0")

if [[ ${PORTABLE_E2E_PHASE:-} == "" ]]; then
  source "$(dirname "$self")/x_server.sh"
  if ! unshare -m true 2>/dev/null && ! unshare -rm true 2>/dev/null; then
    echo "SKIP: no mount namespaces here (needs root or user namespaces)"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
  "$tool" build "$manifest" -o "$work/Plain Book" --reader "$reader" >/dev/null
  "$tool" build "$manifest" -o "$work/Portable Book" --reader "$reader" --portable >/dev/null
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb WORK=$work
  status=0
  for phase in with-qt without-qt without-plugins; do
    if [[ $phase == with-qt ]]; then
      PORTABLE_E2E_PHASE=$phase "$self" "$@" || status=1
    else
      unshare -m env PORTABLE_E2E_PHASE=$phase "$self" "$@" || unshare -rm env PORTABLE_E2E_PHASE=$phase "$self" "$@" || status=1
    fi
  done
  [[ $status == 0 ]] && echo "$(cat "$work/passed") passed, 0 failed"
  exit $status
fi

work=$WORK
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL ($PORTABLE_E2E_PHASE): $*" >&2; exit 1; }
passed() {
  echo "ok: $*"
  echo $(($(cat "$work/passed" 2>/dev/null || echo 0) + 1)) >"$work/passed"
}

# Visible windows whose name matches; waits until there are at least N.
wait_windows() {
  local pattern=$1 count=${2:-1} ids
  for _ in $(seq 1 300); do
    ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true)
    [[ $(grep -c . <<<"$ids") -ge $count ]] && { echo "$ids"; return 0; }
    sleep 0.1
  done
  return 1
}
stop() { kill "$@" 2>/dev/null || true; wait "$@" 2>/dev/null || true; }
title='^Portable Book - Welcome aboard$'

# Hides the machine's Qt plugins behind empty folders.
hide_plugins() {
  local folder
  for folder in /usr/lib/*/qt6/plugins /usr/lib64/qt6/plugins; do
    if [[ -d $folder ]]; then mount -t tmpfs none "$folder"; fi
  done
}

# Starts the portable book, waits for its window and ends it; `why` is the failure.
expect_opens() {
  local why=$1 pid
  "$work/Portable Book" & pid=$!
  wait_windows "$title" >/dev/null || fail "$why"
  stop "$pid"
}

# A plain book that cannot open: the window says what to install, so does
# standard error, and the book fails once the window is closed.
expect_install_message() {
  local what=$1 pid box status
  "$work/Plain Book" 2>"$work/stderr" & pid=$!
  box=$(wait_windows '^Error$') || fail "$what: no message window"
  grep -qF "libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins" "$work/stderr" || fail "$what: stderr names no packages"
  grep -qF "qt6-qtbase-gui" "$work/stderr" || fail "$what: stderr names no Fedora package"
  xdotool windowfocus --sync "$(head -1 <<<"$box")" key Return
  status=0
  wait "$pid" || status=$?
  [[ $status != 0 ]] || fail "$what: the book ended with status 0"
  passed "$what: the plain book says what to install and fails (status $status)"
}

case $PORTABLE_E2E_PHASE in
  with-qt)
    export XDG_CACHE_HOME=$work/cache-with-qt
    expect_opens "the portable book did not open on the machine's Qt"
    [[ ! -e $XDG_CACHE_HOME/tomel ]] || fail "the portable book unpacked its runtime on a machine with Qt"
    passed "with Qt: the portable book opens on the machine's Qt and unpacks nothing"
    ;;

  without-qt)
    # Hide the machine's Qt 6: every Qt library and the plugins.
    for file in /usr/lib/*/libQt6* /lib/*/libQt6* /usr/lib/libQt6* /usr/lib64/libQt6*; do
      if [[ -f $file && ! -L $file ]]; then mount --bind /dev/null "$file"; fi
    done
    hide_plugins
    expect_install_message "without Qt"

    export XDG_CACHE_HOME=$work/cache
    expect_opens "the portable book did not open without Qt"
    runtime=$(echo "$XDG_CACHE_HOME"/tomel/runtime/*/)
    [[ -f $runtime/lib/libQt6Core.so.6 && -f $runtime/plugins/platforms/libqxcb.so ]] || fail "no runtime in $runtime"
    ls "$runtime"/licenses/*/copyright >/dev/null || fail "no licence texts in the runtime"
    passed "without Qt: the portable book unpacks its runtime and opens"

    # Made where the read-aloud plugin is built, the book carries it: Read
    # Aloud (the pop-up menu's R) opens it from the runtime, with Qt's
    # text-to-speech from beside it, whether or not an engine then speaks
    # (without one it says so in a message box).
    speech=${runtime%/}/plugins/tomel/tomel-speech.so
    if [[ -f $speech ]]; then
      "$work/Portable Book" & pid=$!
      window=$(wait_windows "$title" | head -1) || fail "the portable book did not open to read aloud"
      xdotool mousemove --window "$window" 200 150 click 3
      sleep 0.5
      xdotool key r
      for _ in $(seq 1 50); do grep -qF "$speech" "/proc/$pid/maps" && break; sleep 0.1; done
      grep -qF "$speech" "/proc/$pid/maps" || fail "Read Aloud did not open the carried plugin"
      grep -qF "${runtime%/}/plugins/tomel/libQt6TextToSpeech.so.6" "/proc/$pid/maps" ||
        fail "the carried plugin did not load Qt's text-to-speech from beside it"
      stop "$pid"
      passed "without Qt: Read Aloud opens the carried plugin and the library beside it"
    fi

    before=$(stat -c '%i %Z' "$runtime/lib/libQt6Core.so.6")
    expect_opens "the portable book did not open a second time"
    [[ $(stat -c '%i %Z' "$runtime/lib/libQt6Core.so.6") == "$before" ]] || fail "the second start unpacked again"
    passed "without Qt: a second start unpacks nothing"

    cp "$runtime/lib/libQt6Widgets.so.6" "$work/widgets"
    printf 'XXXX' | dd of="$runtime/lib/libQt6Widgets.so.6" bs=1 seek=100000 conv=notrunc status=none
    rm "$runtime/plugins/platforms/libqxcb.so"
    expect_opens "the portable book did not open over a damaged cache"
    cmp -s "$runtime/lib/libQt6Widgets.so.6" "$work/widgets" || fail "the damaged library was not replaced"
    [[ -f $runtime/plugins/platforms/libqxcb.so ]] || fail "the missing plugin was not replaced"
    passed "without Qt: a damaged cache is replaced"

    export XDG_CACHE_HOME=$work/cache-twice
    "$work/Portable Book" & first=$!
    "$work/Portable Book" & second=$!
    wait_windows "$title" 2 >/dev/null || fail "two books started at once did not both open"
    stop "$first" "$second"
    [[ -z $(find "$XDG_CACHE_HOME/tomel/runtime" -mindepth 1 -maxdepth 1 -name '.*') ]] || fail "leftovers in the cache"
    passed "without Qt: two books started at once both open"

    export XDG_CACHE_HOME=$work/full
    mkdir -p "$XDG_CACHE_HOME" && mount -t tmpfs -o size=2m none "$XDG_CACHE_HOME"
    "$work/Portable Book" 2>"$work/stderr" & pid=$!
    box=$(wait_windows '^Error$') || fail "no message on a full disk"
    grep -q "not enough free space" "$work/stderr" || fail "stderr does not say the disk is full: $(cat "$work/stderr")"
    xdotool windowfocus --sync "$(head -1 <<<"$box")" key Return
    status=0
    wait "$pid" || status=$?
    [[ $status != 0 ]] || fail "the book on a full disk ended with status 0"
    [[ -z $(find "$XDG_CACHE_HOME/tomel/runtime" -mindepth 1 -maxdepth 1) ]] || fail "leftovers on the full disk"
    passed "without Qt: a full disk is a clear error (status $status)"
    ;;

  without-plugins)
    hide_plugins
    expect_install_message "Qt without its platform plugins"
    export XDG_CACHE_HOME=$work/cache
    expect_opens "the portable book did not open on its own runtime"
    passed "Qt without its platform plugins: the portable book opens on its own runtime"
    ;;
esac

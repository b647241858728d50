# Sourced by the end-to-end tests: a private X server, and waiting for
# windows on it. The caller has a private folder $work and a function fail.
# Sourcing it skips the test (status 77) where Xvfb or xdotool is missing.

for x_tool in Xvfb xdotool; do
  if ! command -v "$x_tool" >/dev/null; then
    echo "SKIP: $x_tool is not installed (Debian packages xvfb and xdotool; scripts/bootstrap installs them)"
    exit 77
  fi
done

# Starts Xvfb on a display number it picks itself (-displayfd), so that no
# other X server on the machine can be mistaken for it, and points DISPLAY
# and Qt at it. -noreset: otherwise the server resets whenever its last
# client leaves, and refuses the next program while it does.
start_x_server() {
  local screen=${1:-1024x768x24}
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
  export QT_QPA_PLATFORM=xcb
}

# Waits until a visible window's name matches the pattern; prints its id.
wait_window() {
  local pattern=$1 id
  for _ in $(seq 1 200); do
    if id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1) && [[ -n $id ]]; then
      echo "$id"; return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits until no visible window's name matches the pattern.
wait_gone() {
  for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

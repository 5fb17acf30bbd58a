# shellcheck shell=sh
# What the scripts under scripts/ share, sourced by bash and sh scripts alike (so POSIX sh only,
# no `local`: the functions' own variables start with vl_ and do not survive a nested call of
# the same function): an environment without the machine's proxies, bounded waits, a private
# virtual X server, and the environment and the stop of a Wine prefix.
#
#   . "$script_dir/lib/common.sh"
#
# Every function returns non-zero on failure with a line on stderr, so the scripts' `set -e`
# and their own `|| ...` both work with them.

# Tests never depend on the machine's proxy settings (upper or lower case).
vl_clear_proxies() {
  unset http_proxy https_proxy all_proxy no_proxy ftp_proxy \
    HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY FTP_PROXY
}

# vl_wait_for TENTHS COMMAND...: runs COMMAND until it succeeds, a tenth of a second apart;
# returns 1 once it has not within TENTHS tenths of a second.
vl_wait_for() {
  vl_wait_limit=$1
  vl_wait_tenths=0
  shift
  until "$@"; do
    if [ "$vl_wait_tenths" -ge "$vl_wait_limit" ]; then
      return 1
    fi
    sleep 0.1
    vl_wait_tenths=$((vl_wait_tenths + 1))
  done
}

# --- a private X server --------------------------------------------------------------------------

VL_XVFB_PID=
# The first display number our X servers try (below it: the numbers people's own sessions take),
# and how many numbers a start tries when the server is refused the one picked because another
# server took it meanwhile (two of ours starting side by side pick the same free number).
VL_X_DISPLAY_BASE=10
VL_X_START_TRIES=10

# vl_free_display_number FROM: the first display number from FROM up that no X server holds,
# neither by its lock file nor by its socket file (a server started without the lock).
vl_free_display_number() {
  vl_free_number=$1
  while [ -e "/tmp/.X$vl_free_number-lock" ] || [ -e "/tmp/.X11-unix/X$vl_free_number" ]; do
    vl_free_number=$((vl_free_number + 1))
  done
  echo "$vl_free_number"
}

# True once the Xvfb being started has ended, or holds the lock of its number and answers a
# connection there.
vl_xvfb_ready_or_gone() {
  kill -0 "$VL_XVFB_PID" 2>/dev/null || return 0
  [ "$({ tr -d ' ' <"/tmp/.X$vl_xvfb_number-lock"; } 2>/dev/null)" = "$VL_XVFB_PID" ] &&
    xdpyinfo -display ":$vl_xvfb_number" >/dev/null 2>&1
}

# vl_start_xvfb WIDTHxHEIGHT LOG_FILE: an Xvfb of that size, not listening on TCP, on a display
# number it holds with the standard lock (/tmp/.X<N>-lock): a server started later in another
# network namespace, whose own abstract sockets are free, is then refused instead of replacing
# the socket file that programs in private networks reach ours through. N is the first number
# from VL_X_DISPLAY_BASE up that no server holds; a server refused because another took N
# meanwhile is started again on the next free number, VL_X_START_TRIES times at most. Waits at
# most 15 s for the server to answer, then exports DISPLAY. VL_XVFB_PID is its process id. On
# failure the server is stopped, the end of its log is shown and the result is 1.
vl_start_xvfb() {
  vl_xvfb_number=$(vl_free_display_number "$VL_X_DISPLAY_BASE")
  vl_xvfb_tries=0
  while [ "$vl_xvfb_tries" -lt "$VL_X_START_TRIES" ]; do
    vl_xvfb_tries=$((vl_xvfb_tries + 1))
    # -noreset: a server whose last client leaves resets itself, refusing whoever connects
    # meanwhile.
    Xvfb ":$vl_xvfb_number" -screen 0 "${1}x24" -nolisten tcp -noreset >"$2" 2>&1 &
    VL_XVFB_PID=$!
    if ! vl_wait_for 150 vl_xvfb_ready_or_gone; then
      echo "Xvfb on :$vl_xvfb_number did not answer within 15 s; the end of $2:" >&2
      tail -n 20 "$2" >&2
      vl_stop_xvfb
      return 1
    fi
    if kill -0 "$VL_XVFB_PID" 2>/dev/null; then
      DISPLAY=":$vl_xvfb_number"
      export DISPLAY
      return 0
    fi
    vl_xvfb_status=0
    wait "$VL_XVFB_PID" || vl_xvfb_status=$?
    VL_XVFB_PID=
    if ! grep -q "already active" "$2"; then
      echo "Xvfb on :$vl_xvfb_number ended (exit code $vl_xvfb_status) before it answered; the end of $2:" >&2
      tail -n 20 "$2" >&2
      return 1
    fi
    vl_xvfb_number=$(vl_free_display_number $((vl_xvfb_number + 1)))
  done
  echo "Xvfb was refused $VL_X_START_TRIES display numbers in a row, taken by other servers as it started; the end of $2:" >&2
  tail -n 20 "$2" >&2
  return 1
}

# Stops the server vl_start_xvfb started, if any, and waits for it to end.
vl_stop_xvfb() {
  if [ -n "$VL_XVFB_PID" ]; then
    kill -TERM "$VL_XVFB_PID" 2>/dev/null || true
    wait "$VL_XVFB_PID" 2>/dev/null || true
    VL_XVFB_PID=
  fi
}

# vl_with_xvfb WIDTHxHEIGHT COMMAND...: COMMAND (a program or a function) on a private Xvfb of
# that size (vl_start_xvfb), stopped again afterwards; COMMAND's exit code. Runs in a subshell,
# so the caller's DISPLAY stays as it was.
vl_with_xvfb() (
  vl_with_log=$(mktemp)
  trap 'vl_stop_xvfb; rm -f "$vl_with_log"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  vl_start_xvfb "$1" "$vl_with_log" || exit 1
  shift
  "$@"
)

# --- Fuzz harnesses ------------------------------------------------------------------------------

# vl_fuzz_max_len NAME: the bound on one input's size for harness NAME, given explicitly because
# libFuzzer's default follows the largest seed. The store's load refuses files over 64 KiB and its
# mutations reach past that; the pictures need room for a bomb of many ancillary chunks (2.3 MB on
# the wire for 300 zTXt chunks of 7.9 MB each); the light maps for the generated maps and for
# headers and chunk tables grown well past them.
vl_fuzz_max_len() {
  case "$1" in
    user_default) echo 131072 ;;
    image | banner) echo 3145728 ;;
    hdr_decode) echo 2097152 ;;
    *) echo 1048576 ;;
  esac
}

# --- Wine ----------------------------------------------------------------------------------------

# vl_wine_environment PREFIX: Wine runs in PREFIX with the Mono and Gecko install prompts off and
# its debugger off (a crash ends the program at once instead of waiting in the debugger).
# WINEDEBUG, when set, keeps picking Wine's log channels.
vl_wine_environment() {
  WINEPREFIX=$1
  WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  WINEDEBUG=${WINEDEBUG:--all}
  export WINEPREFIX WINEDLLOVERRIDES WINEDEBUG
}

# The program's user data folder (%APPDATA%\velorin-lighting) in the prefix.
vl_wine_data_folder() {
  echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/velorin-lighting"
}

# Ends the prefix's wineserver and every Wine process of the prefix (services, explorer, the
# program), waiting at most 30 s for them to go.
vl_stop_wine() {
  wineserver -k 2>/dev/null || true
  if ! timeout 30 wineserver -w 2>/dev/null; then
    echo "the wineserver of $WINEPREFIX did not end within 30 s" >&2
    return 1
  fi
}

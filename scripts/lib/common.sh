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
vl_xvfb_file=

# True once Xvfb has written its display number, or once it has ended (checked afterwards).
vl_xvfb_reported() {
  grep -q '^[0-9]' "$vl_xvfb_file" || ! kill -0 "$VL_XVFB_PID" 2>/dev/null
}

# vl_start_xvfb WIDTHxHEIGHT LOG_FILE: an Xvfb of that size on a display number it picks itself
# (-displayfd: none is guessed), not listening on TCP; waits at most 15 s for the number and 10 s
# more for the server to answer, then exports DISPLAY. VL_XVFB_PID is its process id. On failure
# the server is stopped, the end of its log is shown and the result is 1.
vl_start_xvfb() {
  vl_xvfb_file=$(mktemp) || return 1
  # -noreset: a server whose last client leaves resets itself, refusing whoever connects meanwhile.
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$vl_xvfb_file" >"$2" 2>&1 &
  VL_XVFB_PID=$!
  if ! vl_wait_for 150 vl_xvfb_reported || ! grep -q '^[0-9]' "$vl_xvfb_file"; then
    if kill -0 "$VL_XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not report a display number within 15 s; the end of $2:" >&2
    else
      echo "Xvfb ended before it reported a display number; the end of $2:" >&2
    fi
    tail -n 20 "$2" >&2
    rm -f "$vl_xvfb_file"
    vl_stop_xvfb
    return 1
  fi
  DISPLAY=":$(head -n 1 "$vl_xvfb_file")"
  export DISPLAY
  rm -f "$vl_xvfb_file"
  if ! vl_wait_for 100 xdpyinfo >/dev/null 2>&1; then
    echo "Xvfb on $DISPLAY did not answer within 10 s; the end of $2:" >&2
    tail -n 20 "$2" >&2
    vl_stop_xvfb
    return 1
  fi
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

# shellcheck shell=bash
# windows_build, build_dir, data_home, launcher and program are the tour's own, set before it
# sources this file.
# shellcheck disable=SC2154
# Tour steps of a table of one's own: a second run of the program shows the sample table
# (bin/tables/sample, copied) with --table over the demo's window; a slider is pressed, a flasher
# fired by its key, one map replaced live (a rename into the folder), then replaced by a broken
# file whose notice the window shows; Escape ends that run and the demo's window is back.
#
# Sourced by scripts/tour like the other feature tours. The Windows build's tour leaves it out
# (its table runs are covered by the Windows tests).

table_tour() {
  if [ "$windows_build" -eq 1 ]; then
    echo "tour: the table tour runs on the native build only"
    return 0
  fi
  local sample="$build_dir/bin/tables/sample"
  if [ ! -f "$sample/table.json" ]; then
    echo "tour: no sample table in $sample" >&2
    return 1
  fi
  local table log table_pid
  table=$(mktemp -d)
  cp -r "$sample/." "$table/"
  log="$OUT/table-program.log"
  local before
  before=$(grab_file table-before)
  grab_screen "$before" || return 1
  # Started as the demo's run was: in a private network of its own, with its news server.
  XDG_DATA_HOME="$data_home" setsid "${launcher[@]}" "$program" --table "$table" >"$log" 2>&1 &
  table_pid=$!
  table_running() { kill -0 "$table_pid" 2>/dev/null; }
  table_fail() {
    echo "tour: $1 (see $log)" >&2
    if table_running; then
      kill -TERM -- "-$table_pid" 2>/dev/null || true
      wait "$table_pid" 2>/dev/null || true
    fi
    rm -rf "$table"
    return 1
  }

  # The news panel opens over the table as over the demo: closed with its close hot spot.
  local close_point close_x close_y
  close_point=$(click_point news_close_x news_close_y) || return 1
  read -r close_x close_y <<<"$close_point"
  if ! await_screen table-panel-open 60 screen_changed_from "$before"; then
    table_fail "the sample table's window did not show within 60 s"
    return 1
  fi
  sleep 3  # past the splash, which the panel follows
  await_screen table-panel-steady 30 screen_steady || {
    table_fail "the sample table did not hold still within 30 s"
    return 1
  }
  click "$close_x" "$close_y"
  if ! shot_when 30-table-start 15 screen_changed_from "$(grab_file table-panel-steady)"; then
    table_fail "the sample table's news panel did not close within 15 s"
    return 1
  fi

  # A press at the top of the first slider (where the demo's first slider stands) sets it to 1.
  local sliders
  sliders=$(layout sliders.reference_width sliders.desktop_factor sliders.track_width \
    sliders.env_x sliders.env_drop) || return 1
  local slider_x slider_top
  read -r slider_x slider_top <<<"$(awk -v w="$W" -v sliders="$sliders" 'BEGIN {
    split(sliders, f, " "); s = w / f[1] * f[2]; l = f[3] * s
    printf "%d %d\n", f[4] * s + 0.5, (f[5] - 1) * l - 4 }')"
  click "$slider_x" "$slider_top"
  if ! shot_when 31-table-slider 15 screen_changed_from "$(grab_file 30-table-start)"; then
    table_fail "the first slider pressed at its top did not change the table within 15 s"
    return 1
  fi

  # The left flasher's key; its flash lights the playfield's upper part.
  local field_width=$((H / 2)) field_left=$(((W - H / 2) / 2))
  xdotool mousemove $((W / 2)) $((H / 2))
  if ! shot_flash 32-table-flasher 3 "${field_width}x$((H / 2))+${field_left}+0" 4 \
    xdotool key a; then
    table_fail "the left flasher's key showed no flash"
    return 1
  fi

  # A new bake of the environment map lands by a rename: the table shows it, nothing else moves.
  await_screen table-before-reload 15 screen_steady || true
  cp "$sample/gi_playfield.exr" "$table/.incoming.exr"
  mv "$table/.incoming.exr" "$table/env.exr"
  if ! shot_when 33-table-reloaded 15 screen_changed_from "$(grab_file table-before-reload)"; then
    table_fail "the replaced map did not show within 15 s"
    return 1
  fi
  grep -q "^Reloaded $table/env.exr\$" "$log" || {
    table_fail "no 'Reloaded' line for the replaced map"
    return 1
  }

  # A broken replacement: the old map stays, the notice at the bottom names the file.
  printf 'not a light map\n' >"$table/.incoming.exr"
  mv "$table/.incoming.exr" "$table/env.exr"
  if ! shot_when 34-table-broken-map 15 screen_changed_from "$(grab_file 33-table-reloaded)"; then
    table_fail "the broken replacement's notice did not show within 15 s"
    return 1
  fi
  grep -q "^Table notice: env.exr: not an OpenEXR file" "$log" || {
    table_fail "no notice line for the broken replacement"
    return 1
  }

  xdotool key Escape
  local tenths=0
  while table_running; do
    if [ "$tenths" -ge 100 ]; then
      table_fail "the table run did not end within 10 s of Escape"
      return 1
    fi
    sleep 0.1
    tenths=$((tenths + 1))
  done
  wait "$table_pid" 2>/dev/null || true
  rm -rf "$table"
  echo "tour: the sample table run ended with Escape"
}

table_tour

# shellcheck shell=bash
# Tour steps of the lighting controls: the table at its start levels, both sliders at the top and
# at the bottom, and the flashers fired by presses in the left, right and middle thirds.
#
# Sourced by scripts/tour after the splash, with DISPLAY, OUT, W, H and WINDOW set and the shell
# functions `shot NAME`, `shot_when`, `shot_flash`, `await_screen`, `grab_file`, the screen
# checks, `click X Y` (top-left origin), `layout KEY...` and `click_point KEY...` defined.

lighting_tour() {
  # A press on a slider sets its value from the press position, so clicks at its ends and in
  # its middle move it. The layout follows the scene, by the program's layout file: slider
  # scale s = W / reference width x desktop factor, length L = track width x s, the environment
  # slider at x = env_x s with its bottom end env_drop L below the top edge and its top end one
  # L higher; the general-illumination slider beside it at x = gi_x_beside s, or below it (bottom
  # end gi_drop_below L down) on a portrait screen.
  local sliders
  sliders=$(layout sliders.reference_width sliders.desktop_factor sliders.track_width \
    sliders.env_x sliders.gi_x_beside sliders.env_drop sliders.gi_drop_below) || return 1
  local layout
  layout=$(awk -v w="$W" -v h="$H" -v sliders="$sliders" 'BEGIN {
    split(sliders, f, " ")
    s = w / f[1] * f[2]; l = f[3] * s
    env_x = f[4] * s; gi_x = (w >= h) ? f[5] * s : env_x
    env_top = (f[6] - 1) * l; env_bottom = f[6] * l
    gi_top = (w >= h) ? env_top : (f[7] - 1) * l; gi_bottom = (w >= h) ? env_bottom : f[7] * l
    # Presses a few points past the ends (still on the thumb) give exactly 0 and 1.
    printf "%d %d %d %d %d %d %d %d %d %d\n", env_x + 0.5, gi_x + 0.5,
      env_top - 4, env_bottom + 4, (env_top + env_bottom) / 2,
      gi_top - 4, gi_bottom + 4, (gi_top + gi_bottom) / 2,
      w, h }')
  local env_x gi_x env_top env_bottom env_middle gi_top gi_bottom gi_middle width height
  read -r env_x gi_x env_top env_bottom env_middle gi_top gi_bottom gi_middle width height \
    <<<"$layout"

  # The news tour step, when there is one, leaves the panel closed; otherwise close it here
  # with its close hot spot.
  if [ ! -f "$(dirname "${BASH_SOURCE[0]}")/10-news.sh" ]; then
    local close_x close_y close_point
    close_point=$(click_point news_close_x news_close_y) || return 1
    read -r close_x close_y <<<"$close_point"
    await_screen lighting-panel-open 30 screen_steady || {
      echo "tour: the news panel did not hold still within 30 s" >&2
      return 1
    }
    click "$close_x" "$close_y"
    if ! await_screen lighting-panel-closed 15 screen_changed_from \
      "$(grab_file lighting-panel-open)"; then
      echo "tour: the close hot spot did not close the news panel within 15 s" >&2
      return 1
    fi
  fi

  # Each move of the two sliders changes the lit table; its picture is taken once it shows the
  # change and holds still.
  if ! shot_when 20-lighting-start-levels 15 screen_steady; then
    echo "tour: the table at its start levels did not hold still within 15 s" >&2
    return 1
  fi

  press_sliders "$env_x" "$env_top" "$gi_x" "$gi_top" shot_when 21-lighting-sliders-at-maximum \
    20-lighting-start-levels "at their top ends" || return 1

  press_sliders "$env_x" "$env_bottom" "$gi_x" "$gi_bottom" shot_when 22-lighting-sliders-at-zero \
    21-lighting-sliders-at-maximum "at their bottom ends" || return 1

  press_sliders "$env_x" "$env_middle" "$gi_x" "$gi_middle" await_screen \
    lighting-sliders-at-middle 22-lighting-sliders-at-zero "in their middles" || return 1

  # A flash peaks two to three frames after the press and is over after seven: each press is
  # followed grab by grab, and the picture is the brightest grab of the flasher's part of the
  # playfield (its upper part; the first flasher lights the left half, the second the right,
  # a press in the middle third fires both). The playfield is H / 2 wide, centred.
  local lower=$((height * 3 / 4)) left=$((width / 2 - height / 4)) half=$((height / 4))
  local top=$((height * 400 / 1080))
  flash_press $((width / 6)) "$lower" 23-lighting-flash-left "${half}x${top}+${left}+0" || return 1
  flash_press $((width * 5 / 6)) "$lower" 24-lighting-flash-right \
    "${half}x${top}+$((left + half))+0" || return 1
  flash_press $((width / 2)) "$lower" 25-lighting-flash-middle "$((2 * half))x${top}+${left}+0" ||
    return 1
}

# press_sliders ENV_X ENV_Y GI_X GI_Y WAIT NAME PREVIOUS WHERE: presses the environment slider at
# (ENV_X, ENV_Y) and the general-illumination one at (GI_X, GI_Y), then waits with WAIT
# (`shot_when` for a screenshot, `await_screen` for a grab only) for the grab NAME that differs
# from the grab PREVIOUS and holds still; fails, saying the sliders were pressed WHERE, when the
# table did not change within 15 s.
press_sliders() {
  click "$1" "$2"
  click "$3" "$4"
  if ! "$5" "$6" 15 screen_changed_from "$(grab_file "$7")"; then
    echo "tour: the sliders pressed $8 did not change the table within 15 s" >&2
    return 1
  fi
}

# flash_press X Y NAME REGION: presses at (x, y) and takes the screenshot NAME of the flash that
# lights REGION, then lets go; fails when REGION did not light up.
flash_press() {
  local status=0
  xdotool mousemove "$1" "$2"
  shot_flash "$3" 3 "$4" 8 xdotool mousedown 1 || status=1
  xdotool mouseup 1
  return "$status"
}

lighting_tour

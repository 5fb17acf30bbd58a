# Tour steps of the lighting controls: the table at its start levels, both sliders at the top and
# at the bottom, and the flashers fired by presses in the left, right and middle thirds.
#
# Sourced by scripts/tour after the splash, with DISPLAY, OUT, W, H and WINDOW set and the shell
# functions `shot NAME` and `click X Y` (top-left origin) defined.

lighting_tour() {
    # A press on a slider sets its value from the press position, so clicks at its ends and in
    # its middle move it. The layout follows the scene: slider scale s = W / 1440 x 0.5 on the
    # desktop, length L = 600 x s (the track picture is 600 points long), the environment slider
    # at x = 50 s from 0.5 L (top end) to 1.5 L (bottom end) below the top edge; the general
    # illumination slider beside it at x = 125 s, or below it (top 1.85 L, bottom 2.85 L) on a
    # portrait screen.
    local layout
    layout=$(awk -v w="$W" -v h="$H" 'BEGIN {
        s = w / 1440 * 0.5; l = 600 * s
        env_x = 50 * s; gi_x = (w >= h) ? 125 * s : env_x
        env_top = 0.5 * l; env_bottom = 1.5 * l
        gi_top = (w >= h) ? env_top : 1.85 * l; gi_bottom = (w >= h) ? env_bottom : 2.85 * l
        # Presses a few points past the ends (still on the thumb) give exactly 0 and 1.
        printf "%d %d %d %d %d %d %d %d %d %d\n", env_x + 0.5, gi_x + 0.5,
            env_top - 4, env_bottom + 4, (env_top + env_bottom) / 2,
            gi_top - 4, gi_bottom + 4, (gi_top + gi_bottom) / 2,
            w, h }')
    local env_x gi_x env_top env_bottom env_middle gi_top gi_bottom gi_middle width height
    read -r env_x gi_x env_top env_bottom env_middle gi_top gi_bottom gi_middle width height \
        <<<"$layout"

    # The news tour step, when there is one, leaves the panel closed; otherwise close it here
    # with its close hot spot: (1284, 1267) in the 1400 x 1360 panel picture, scaled by
    # 0.75 H / 1360 around the window centre.
    if [ ! -f "$(dirname "${BASH_SOURCE[0]}")/10-news.sh" ]; then
        local close_x close_y
        read -r close_x close_y <<<"$(awk -v w="$W" -v h="$H" 'BEGIN {
            s = h * 0.75 / 1360
            printf "%d %d\n", w / 2 + (1284 - 700) * s + 0.5, h / 2 - (1267 - 680) * s + 0.5 }')"
        click "$close_x" "$close_y"
        sleep 1
    fi

    shot 20-lighting-start-levels

    click "$env_x" "$env_top"
    click "$gi_x" "$gi_top"
    sleep 0.5
    shot 21-lighting-sliders-at-maximum

    click "$env_x" "$env_bottom"
    click "$gi_x" "$gi_bottom"
    sleep 0.5
    shot 22-lighting-sliders-at-zero

    click "$env_x" "$env_middle"
    click "$gi_x" "$gi_middle"
    sleep 0.5

    # A flash peaks two to three frames after the press and is over after seven, so the picture
    # is taken between pressing the button (which fires the flasher) and letting it go.
    local lower=$((height * 3 / 4))
    flash_shot $((width / 6)) "$lower" 23-lighting-flash-left
    flash_shot $((width * 5 / 6)) "$lower" 24-lighting-flash-right
    flash_shot $((width / 2)) "$lower" 25-lighting-flash-middle
}

# Presses at (x, y), takes the screenshot NAME while the button is down, then lets go.
flash_shot() {
    xdotool mousemove "$1" "$2"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.03
    quick_shot "$3"
    xdotool mouseup 1
    sleep 0.5
}

lighting_tour

# Tour steps of the news panel, sourced by scripts/tour once the splash has ended: the panel with
# its downloaded banner, closed with its close hot spot, shown again with the info button, and
# closed again, so that the steps after these find the playfield free.
# Uses the tour's DISPLAY, OUT, W, H and its functions shot and click (top-left origin).

# Where things are on a landscape screen: the panel picture (1400 x 1360 pixels) is scaled to
# three quarters of the screen height and centred; the close mark sits at (1284, 1267) in it
# (bottom-left origin); the info button (112 pixels) is scaled by 0.5 x W / 1152 and overhangs
# the top-left corner by 10 scaled pixels.
news_panel_scale=$(awk -v h="$H" 'BEGIN { print 0.75 * h / 1360 }')
news_close_x=$(awk -v w="$W" -v s="$news_panel_scale" 'BEGIN { printf "%d", w / 2 + (1284 - 700) * s }')
news_close_y=$(awk -v h="$H" -v s="$news_panel_scale" 'BEGIN { printf "%d", h / 2 - (1267 - 680) * s }')
news_info_xy=$(awk -v w="$W" 'BEGIN { printf "%d", 46 * 0.5 * w / 1152 }')
# A point of the banner away from the turning indicator: panel navy until the banner is there.
news_probe_x=$(awk -v w="$W" -v h="$H" 'BEGIN { printf "%d", w / 2 - 0.2 * h }')
news_probe_y=$(awk -v h="$H" 'BEGIN { printf "%d", h / 2 - 0.1 * h }')

# The red channel (0 to 255) of screenshot $1 at ($2, $3).
news_red_at() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)]" info: 2>/dev/null
}
# True when the banner's warm colours show at the probe point (the panel behind is dark blue).
news_banner_in() {
    local red
    red=$(news_red_at "$1" "$news_probe_x" "$news_probe_y") || return 1
    [ -n "$red" ] && [ "$red" -gt 100 ]
}
# True when the veil darkens the info button's white glyph, that is while the panel is shown.
news_veiled_in() {
    local red
    red=$(news_red_at "$1" "$news_info_xy" "$news_info_xy") || return 1
    [ -n "$red" ] && [ "$red" -lt 200 ]
}

news_tenths=0
until shot news-waiting && news_banner_in "$OUT/news-waiting.png"; do
    if [ "$news_tenths" -ge 150 ]; then
        echo "tour: the news banner did not appear within 15 s" >&2
        return 1
    fi
    sleep 0.5
    news_tenths=$((news_tenths + 5))
done
rm -f "$OUT/news-waiting.png"
shot news-panel-with-banner

click "$news_close_x" "$news_close_y"
sleep 0.5
shot news-panel-closed
if news_veiled_in "$OUT/news-panel-closed.png"; then
    echo "tour: the close hot spot did not close the news panel" >&2
    return 1
fi

click "$news_info_xy" "$news_info_xy"
sleep 0.5
shot news-panel-shown-again
if ! news_veiled_in "$OUT/news-panel-shown-again.png" ||
    ! news_banner_in "$OUT/news-panel-shown-again.png"; then
    echo "tour: the info button did not bring the news panel back" >&2
    return 1
fi

click "$news_close_x" "$news_close_y"
sleep 0.5
shot news-panel-closed-again
if news_veiled_in "$OUT/news-panel-closed-again.png"; then
    echo "tour: the news panel did not close the second time" >&2
    return 1
fi

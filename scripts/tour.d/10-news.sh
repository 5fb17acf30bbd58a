# shellcheck shell=bash
# Tour steps of the news panel, sourced by scripts/tour once the splash has ended: the panel with
# its downloaded banner, closed with its close hot spot, shown again with the info button, and
# closed again, so that the steps after these find the playfield free.
# Uses the tour's DISPLAY, OUT, W, H and its functions shot, shot_when, screen_steady, click
# (top-left origin) and click_point.

# Where the close hot spot and the info button are, by the program's layout file.
news_points=$(click_point news_close_x news_close_y info_x) || return 1
read -r news_close_x news_close_y news_info_xy <<<"$news_points"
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
# Checks for shot_when (a grab and the one before it): the panel has gone, or is back with its
# banner, and the screen has stopped changing.
news_closed() { ! news_veiled_in "$1" && screen_steady "$1" "$2"; }
news_shown() { news_veiled_in "$1" && news_banner_in "$1" && screen_steady "$1" "$2"; }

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
if ! shot_when news-panel-closed 15 news_closed; then
  echo "tour: the close hot spot did not close the news panel within 15 s" >&2
  return 1
fi

click "$news_info_xy" "$news_info_xy"
if ! shot_when news-panel-shown-again 15 news_shown; then
  echo "tour: the info button did not bring the news panel back within 15 s" >&2
  return 1
fi

click "$news_close_x" "$news_close_y"
if ! shot_when news-panel-closed-again 15 news_closed; then
  echo "tour: the news panel did not close the second time within 15 s" >&2
  return 1
fi

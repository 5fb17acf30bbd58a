// The pictures the scene's set-up shows, by the name the engine's file utilities find them under:
// one home for the names that its builders use and that the start-up decodes ahead of them.
#pragma once

inline constexpr char SPLASH_IMAGE[] = "splash.png";
inline constexpr char SLIDER_TRACK_FILE[] = "sliderTrack-hd.png";
inline constexpr char SLIDER_PROGRESS_FILE[] = "sliderProgress-hd.png";
inline constexpr char SLIDER_THUMB_FILE[] = "sliderThumb-hd.png";
inline constexpr char HOME_BUTTON_IMAGE[] = "btn_logo_zarim.png";
inline constexpr char FACEBOOK_BUTTON_IMAGE[] = "btn_facebook_zarim.png";
inline constexpr char TWITTER_BUTTON_IMAGE[] = "btn_twitter_zarim.png";
inline constexpr char NEWS_BUTTON_IMAGE[] = "btn_info_zarim.png";

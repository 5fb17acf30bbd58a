// The scene layer's stacking order and the touch priorities of the delegates that claim presses
// before the sliders and the scene layer's own handler, in one table: the news layer places its
// veil, panel menus and link buttons by it, the lighting layer its playfield, controls and splash.
// No includes: a table of facts only.
#pragma once

// Z-orders of the scene layer's children; the engine draws lower ones first.
constexpr int MIXER_Z_ORDER = 0;      // the lit playfield, from the end of the splash on
constexpr int CONTROLS_Z_ORDER = 1;   // link-button menus, sliders or the message in their place
constexpr int NEWS_VEIL_Z_ORDER = 2;  // the news panel's modal veil, with the panel on it
constexpr int SPLASH_Z_ORDER = 3;     // the splash cover, until the splash ends

// Targeted touch priorities; lower numbers are asked first. The sliders and the scene layer's
// standard handler see only the presses that none of these claims.
constexpr int NEWS_MENU_TOUCH_PRIORITY = -130;    // the panel's close hot spot and banner
constexpr int MODAL_LAYER_TOUCH_PRIORITY = -129;  // the veil: every other press in the window
constexpr int LINK_BUTTON_TOUCH_PRIORITY = -128;  // the link-button menus

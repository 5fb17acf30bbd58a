// Where the news layer's pieces stand in the scene layer's stacking order, and the touch
// priorities of the delegates that claim presses before the sliders and the scene layer's own
// handler. The scene layer builds the rest of its order (playfield, controls, splash) around
// these.
// No includes: a table of facts only.
#pragma once

// Z-orders among the scene layer's children; the engine draws lower ones first.
constexpr int LINK_BUTTON_Z_ORDER = 1;  // the link-button menus, with the scene's other controls
constexpr int NEWS_VEIL_Z_ORDER = 2;    // the news panel's modal veil, with the panel on it

// Targeted touch priorities; lower numbers are asked first. The sliders and the scene layer's
// standard handler see only the presses that none of these claims.
constexpr int NEWS_MENU_TOUCH_PRIORITY = -130;    // the panel's close hot spot and banner
constexpr int MODAL_LAYER_TOUCH_PRIORITY = -129;  // the veil: every other press in the window
constexpr int LINK_BUTTON_TOUCH_PRIORITY = -128;  // the link-button menus

// The scene layer's stacking order: the lit playfield, the controls, the news panel's veil and
// the splash cover. The news layer places its own pieces (news/NewsOrder.h); the rest fit around
// them.
#pragma once

#include "news/NewsOrder.h"

// Z-orders of the scene layer's children; the engine draws lower ones first.
constexpr int MIXER_Z_ORDER = 0;  // the lit playfield, from the end of the splash on
// The sliders or the message in their place, stacked with the link buttons.
constexpr int CONTROLS_Z_ORDER = LINK_BUTTON_Z_ORDER;
constexpr int SPLASH_Z_ORDER = 3;  // the splash cover, until the splash ends

static_assert(MIXER_Z_ORDER < CONTROLS_Z_ORDER && CONTROLS_Z_ORDER < NEWS_VEIL_Z_ORDER &&
                  NEWS_VEIL_Z_ORDER < SPLASH_Z_ORDER,
              "playfield, controls, news panel, splash: from the bottom up");

// The link buttons' geometry, shared by the program (which scales and places the buttons), the
// asset tool (which draws their pictures at these sizes) and the layout writer (which gives the
// scripts and the end-to-end drivers the buttons' click points).
// No includes: the tool uses it without the engine.
#pragma once

// The visible width at which a button is drawn at its platform factor times its image size.
constexpr float LINK_BUTTON_REFERENCE_WIDTH = 1152.0f;
// The platform factor on the desktop platforms; elsewhere it is 1.
constexpr float LINK_BUTTON_DESKTOP_FACTOR = 0.5f;
// Offsets are measured from this many image pixels beyond the visible area's edges.
constexpr float LINK_BUTTON_EDGE_OVERHANG = 10.0f;
// Picture sizes in pixels: the square buttons (info, share, bubble) and the logo button.
constexpr int LINK_BUTTON_PICTURE_SIZE = 112;
constexpr int LOGO_BUTTON_PICTURE_WIDTH = 300;
constexpr int LOGO_BUTTON_PICTURE_HEIGHT = 210;

// The buttons' scale on a desktop platform at content scale 1, for a visible area that wide.
constexpr float LinkButtonDesktopScale(float visibleWidth) {
    return LINK_BUTTON_DESKTOP_FACTOR * (visibleWidth / LINK_BUTTON_REFERENCE_WIDTH);
}

// How far a button's centre lies in from the side of its corner (or from the top edge): half its
// scaled size, plus its offset in image pixels less the edge overhang, at the buttons' scale.
constexpr float LinkButtonCentreInset(float scaledSize, float offset, float scale) {
    return scaledSize * 0.5f + (offset - LINK_BUTTON_EDGE_OVERHANG) * scale;
}

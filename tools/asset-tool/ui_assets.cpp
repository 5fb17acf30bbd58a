// Draws the interface pictures and writes the demo site's pages.
#include "ui_assets.h"

#include <cmath>
#include <cstdio>

namespace assettool {

namespace {

// GOLD and NAVY also feed makeIconSvg through svgColour, so changing either recolours the bitmap
// and SVG icons together. The h1 colour in page() is GOLD typed out as hex, #f2b840, and has to be
// changed by hand.
constexpr float PI = 3.14159265f;

const Color GOLD = rgb(0.95f, 0.72f, 0.25f);
const Color NAVY = rgb(0.06f, 0.08f, 0.20f);

// Fills a rounded box with a vertical gradient from top to bottom colour.
void gradientBox(Image& image, Vec2 centre, Vec2 halfSize, float radius, Color top, Color bottom) {
    // The distance function gives the rounded shape and its edge coverage, while the second
    // callback picks the colour of a covered pixel.
    rasterize(
        image, centre.x - halfSize.x, centre.y - halfSize.y, centre.x + halfSize.x,
        centre.y + halfSize.y, [&](Vec2 point) { return sdBox(point, centre, halfSize, radius); },
        [&](int x, int y, float coverage, float) {
            // Adding 0.5 samples at the pixel's centre. With centre.y 56 and half height 52, row 4
            // gives 0.5 / 104 = 0.005 and row 107 gives 0.995. The clamp holds the end colours for
            // edge pixels whose centres fall just outside the box. halfSize.y must not be zero.
            float down = clamp01((y + 0.5f - (centre.y - halfSize.y)) / (2 * halfSize.y));
            image.blend(x, y, lerp(top, bottom, down), coverage);
        });
}

// The outline of a "V" monogram inside the box centred at `centre` with half height
// `halfHeight`.
std::vector<Vec2> monogramOutline(Vec2 centre, float halfHeight) {
    // The seven points run clockwise on screen (y down): left arm's top, inner notch, right arm's
    // top, then the flat foot. For halfHeight 50, halfWidth is 47.5 and stroke 21, so the arms'
    // tops span 26.5 to 47.5 either side of the centre, the notch lies 17.5 below it and the foot
    // is 18.9 wide. Both makeIcon and makeIconSvg use this outline, which keeps their V the same.
    float halfWidth = halfHeight * 0.95f, stroke = halfHeight * 0.42f;
    return {Vec2{centre.x - halfWidth, centre.y - halfHeight},
            Vec2{centre.x - halfWidth + stroke, centre.y - halfHeight},
            Vec2{centre.x, centre.y + halfHeight * 0.35f},
            Vec2{centre.x + halfWidth - stroke, centre.y - halfHeight},
            Vec2{centre.x + halfWidth, centre.y - halfHeight},
            Vec2{centre.x + stroke * 0.45f, centre.y + halfHeight},
            Vec2{centre.x - stroke * 0.45f, centre.y + halfHeight}};
}

void monogramV(Image& image, Vec2 centre, float halfHeight, const Color& colour) {
    fillPolygon(image, monogramOutline(centre, halfHeight), colour);
}

// The square link buttons' face: a rounded box, `top` colour to `bottom`, under their white
// (BUTTON_WHITE) figure.
const Color BUTTON_WHITE = rgb(0.97f, 0.98f, 1.0f);
Image squareButtonFace(Color top, Color bottom) {
    Image image(LINK_BUTTON_PICTURE_SIZE, LINK_BUTTON_PICTURE_SIZE);
    // The literals put the face at 4 to 108 on both axes, so it is centred only while
    // LINK_BUTTON_PICTURE_SIZE is 112. The figures drawn on top use the same fixed coordinates and
    // don't follow a change of that size.
    gradientBox(image, Vec2{56, 56}, Vec2{52, 52}, 20, top, bottom);
    return image;
}

// The centre of the slider's pictures, where the rim and the groove inside it are centred.
const Vec2 SLIDER_CENTRE{300, 24};

// The rim the slider's track and its progress share (the progress is drawn over the track).
Image sliderRim() {
    Image image(SLIDER_TRACK_WIDTH, SLIDER_TRACK_HEIGHT);
    // Spans 2 to 598 across and 2 to 46 down. The radius equals the half height, which makes the
    // ends half circles. The fixed centre and sizes go with a 600 × 48 picture.
    fillBox(image, SLIDER_CENTRE, Vec2{298, 22}, 22, rgb(0.55f, 0.58f, 0.68f, 0.9f));
    return image;
}

std::string page(const std::string& title, const std::string& body) {
    // Title and body go in as they are, without escaping, so a caller must pass valid HTML with
    // characters such as & and < already written as entities.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title +
           "</title>\n<style>body{font-family:sans-serif;background:#10142e;color:#e8e8f0;"
           "max-width:40em;margin:3em auto;padding:0 1em}h1{color:#f2b840}a{color:#8cc8ff}"
           "</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace

int splashWidth(int height) {
    // Adding 8 before dividing by 9 rounds the 16 : 9 width up, then / 2 * 2 drops it to an even
    // number. Height 1080 gives 17288 / 9 = 1920; height 600 gives 9608 / 9 = 1067, then 1066. The
    // division order matters, because this is integer arithmetic.
    return (height * 16 + 8) / 9 / 2 * 2;
}

Image makeSplash(int height, const Font& font) {
    int width = splashWidth(height);
    Image image(width, height, rgb(0, 0, 0));
    const float tall = static_cast<float>(height);
    Vec2 centre{width * 0.5f, tall * 0.5f};
    const Color streakColour = rgb(0.45f, 0.28f, 0.08f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Measuring from the centre in units of the picture's height makes the splash look the
            // same at every size: y runs from -0.5 to 0.5 and x to about 0.89 either side.
            Vec2 point{(x + 0.5f - centre.x) / tall, (y + 0.5f - centre.y) / tall};
            float distance = length(point);
            // A round glow that is 1 at the centre and exp(-1.25), about 0.29, at the middle of
            // the top and bottom edges.
            float glow = std::exp(-distance * distance * 5.0f);
            // A horizontal flare: it falls to 1/e within 1/28 of the height vertically (about 39
            // pixels at 1080) but only after 0.83 of the height sideways.
            float streak =
                std::exp(-std::fabs(point.y) * 28.0f) * std::exp(-std::fabs(point.x) * 1.2f);
            // The + 10 keeps the noise coordinates positive over the whole picture, about 4.7 to
            // 15.3 across and 7 to 13 down.
            float noise = fractalNoise(point.x * 6 + 10, point.y * 6 + 10, 3u, 4);
            Color colour = rgb(0.02f, 0.025f, 0.06f);
            colour = lerp(colour, rgb(0.10f, 0.06f, 0.20f), glow * (0.6f + 0.4f * noise));
            // The streak is added rather than mixed in, so it brightens the glow beneath instead
            // of replacing it.
            colour += streakColour * streak;
            image.at(x, y) = colour;
        }
    }
    // Title, fitted to the narrowest common screen shape (5 : 4) so it is never cropped.
    TextMask title = font.renderFitting("Velorin Lighting Simulation", tall * 0.075f, tall * 1.1f);
    // All text sizes and offsets are fractions of the height, so the layout scales as one. The
    // title's centre is 0.04 above the middle, the rule 0.02 below and the subtitle 0.06 below;
    // raising a cap height eats into those gaps.
    drawTextShadowed(image, title, Vec2{centre.x, centre.y - tall * 0.04f},
                     rgb(0.98f, 0.82f, 0.45f), rgb(0, 0, 0, 0.8f),
                     Vec2{tall * 0.004f, tall * 0.004f});
    TextMask subtitle = font.renderFitting("HDR LIGHT MAPS  -  FOUR LIGHTS  -  ONE TABLE",
                                           tall * 0.022f, tall * 0.9f);
    drawTextCentred(image, subtitle, Vec2{centre.x, centre.y + tall * 0.06f},
                    rgb(0.70f, 0.74f, 0.85f));
    // The second size is a half height, so the lower limit of 1 keeps the rule about two pixels
    // thick on splashes under 667 pixels tall, where 0.0015 of the height drops below 1.
    fillBox(image, Vec2{centre.x, centre.y + tall * 0.02f},
            Vec2{tall * 0.35f, std::max(1.0f, tall * 0.0015f)}, 0.0f,
            rgb(0.95f, 0.72f, 0.25f, 0.6f));
    return image;
}

Image makeSliderTrack() {
    const Vec2 centre = SLIDER_CENTRE;
    Image image = sliderRim();
    // The groove is 3 pixels smaller than the rim on every side, so it must be painted after the
    // rim, leaving a 3-pixel border showing.
    gradientBox(image, centre, Vec2{295, 19}, 19, rgb(0.04f, 0.05f, 0.09f, 0.92f),
                rgb(0.14f, 0.15f, 0.22f, 0.92f));
    return image;
}

Image makeSliderProgress() {
    const Vec2 centre = SLIDER_CENTRE;
    Image image = sliderRim();
    rasterize(
        image, 0, 0, image.width(), image.height(),
        [&](Vec2 point) {
            // This is the same box as the track's groove; the two must stay equal for the progress
            // to cover the groove exactly when drawn over it.
            return sdBox(point, centre, Vec2{295, 19}, 19);
        },
        [&](int x, int y, float coverage, float) {
            // 599 is the last column of a 600-pixel picture, so along runs from 0 to 1. The
            // groove's top is 24 - 19 = 5 and its height 38, so down runs from 0 to 1 inside it;
            // edge rows can fall slightly outside, hence the clamp below.
            float along = x / 599.0f, down = (y + 0.5f - 5.0f) / 38.0f;
            Color colour = lerp(rgb(0.95f, 0.45f, 0.08f), rgb(1.0f, 0.85f, 0.30f), along);
            colour = lerp(colour, colour * 0.7f, clamp01(down));
            image.blend(x, y, colour, coverage);
        });
    // Gloss on the upper half.
    fillBox(image, Vec2{300, 14}, Vec2{285, 6}, 6, rgb(1, 1, 1, 0.30f));
    return image;
}

Image makeSliderThumb() {
    Image image(72, 72);
    Vec2 centre{36, 36};
    // The dark disc is 3 pixels larger in radius than the metal one drawn next, which leaves it
    // visible as a rim.
    fillCircle(image, centre, 34, rgb(0.15f, 0.15f, 0.2f, 0.95f));
    rasterize(
        image, 0, 0, 72, 72, [&](Vec2 point) { return sdCircle(point, centre, 31); },
        [&](int x, int y, float coverage, float) {
            // The highlight sits up and left of the centre, at (28, 26). The disc's farthest point
            // from it is about 12.8 + 31 = 43.8 pixels away, where shine is still 0.12, so the
            // shading fades across the whole disc without a flat dark patch.
            Vec2 fromHighlight{x + 0.5f - 28.0f, y + 0.5f - 26.0f};
            float shine = clamp01(1.0f - length(fromHighlight) / 50.0f);
            image.blend(x, y, lerp(rgb(0.55f, 0.57f, 0.62f), rgb(1, 1, 1), shine), coverage);
        });
    fillRing(image, centre, 18, 3, rgb(0.95f, 0.60f, 0.15f, 0.9f));
    return image;
}

Image makeActivityIndicator() {
    const int size = 128;
    Image image(size, size);
    Vec2 centre{64, 64};
    const float radius = 46, thickness = 12;
    // Faint full track, so the ring's shape reads at every angle.
    fillRing(image, centre, radius, thickness, rgb(1, 1, 1, 0.12f));
    // Head at the top; the tail trails behind it against the (clockwise) turn.
    const float head = -PI / 2, tailLength = 1.6f * PI;
    rasterize(
        image, 0, 0, size, size,
        [&](Vec2 point) { return std::fabs(sdCircle(point, centre, radius)) - thickness * 0.5f; },
        [&](int x, int y, float coverage, float) {
            float angle = std::atan2(y + 0.5f - centre.y, x + 0.5f - centre.x);
            // The angle by which this pixel trails the head, from 0 up to a full turn. fmod keeps
            // the sign of its first argument, so whole turns are added first to make it positive.
            // At the left, angle PI gives 2.5 PI, so 0.5 PI behind; at the right, angle 0 gives
            // 1.5 PI.
            float behind = std::fmod(head - angle + 4 * PI, 2 * PI);
            // Leaves the faint track alone in the gap. Without this exit nearness would turn
            // negative there and its square would grow again, drawing a false second tail.
            if (behind > tailLength) {
                return;
            }
            float nearness = 1.0f - behind / tailLength;
            Color colour =
                lerp(rgb(0.95f, 0.55f, 0.10f), rgb(1.0f, 0.95f, 0.75f), nearness * nearness);
            // Squaring makes the tail fade fast: halfway round, behind is PI, nearness 0.375 and
            // the opacity only 0.14.
            colour.a = nearness * nearness;
            image.blend(x, y, colour, coverage);
        });
    Vec2 headPoint{centre.x + radius * std::cos(head), centre.y + radius * std::sin(head)};
    // Rounds off the head, which would otherwise end in a straight cut at the top. Its radius of 7
    // is one more than half the ring's thickness.
    fillCircle(image, headPoint, thickness * 0.5f + 1.0f, rgb(1.0f, 0.97f, 0.85f));
    return image;
}

Image makeLogoButton(const Font& font) {
    Image image(LOGO_BUTTON_PICTURE_WIDTH, LOGO_BUTTON_PICTURE_HEIGHT);
    Vec2 centre{150, 105};
    // Layers go from back to front: a translucent shade 4 pixels larger than the face, the face,
    // the gold band, then the V and the name. The coordinates are fixed for a 300 × 210 picture.
    fillBox(image, centre, Vec2{146, 101}, 28, rgb(0, 0, 0, 0.45f));
    gradientBox(image, centre, Vec2{142, 97}, 24, rgb(0.14f, 0.16f, 0.36f), NAVY);
    rasterize(
        image, 0, 0, image.width(), image.height(),
        [&](Vec2 point) {
            // A band 5 pixels wide centred on a box 5 pixels inside the face's edge, so 2.5 pixels
            // of the face remain visible outside the gold.
            return std::fabs(sdBox(point, centre, Vec2{137, 92}, 20)) - 2.5f;
        },
        [&](int x, int y, float coverage, float) { image.blend(x, y, GOLD, coverage); });
    // The V fills rows 32 to 132, and the name's capitals, at most about 26 tall around row 164,
    // start below it near row 151.
    monogramV(image, Vec2{150, 82}, 50, GOLD);
    TextMask name = font.renderFitting("VELORIN", 26, 230);
    drawTextCentred(image, name, Vec2{150, 164}, rgb(0.92f, 0.92f, 0.96f));
    return image;
}

Image makeShareButton() {
    Image image = squareButtonFace(rgb(0.20f, 0.62f, 0.60f), rgb(0.08f, 0.38f, 0.40f));
    const Color back = rgb(0.75f, 0.90f, 0.90f);
    // Two people: one behind, one in front.
    fillCircle(image, Vec2{70, 40}, 12, back);
    fillBox(image, Vec2{72, 78}, Vec2{20, 16}, 14, back);
    // The teal shapes are 2 pixels larger than the white ones that follow. They cut an outline
    // around the front figure where it overlaps the one behind, so the order is back figure, teal,
    // white.
    fillCircle(image, Vec2{46, 44}, 14, rgb(0.12f, 0.48f, 0.50f));
    fillCircle(image, Vec2{46, 44}, 12, BUTTON_WHITE);
    fillBox(image, Vec2{46, 82}, Vec2{24, 18}, 16, rgb(0.12f, 0.48f, 0.50f));
    fillBox(image, Vec2{46, 82}, Vec2{22, 16}, 14, BUTTON_WHITE);
    return image;
}

Image makeBubbleButton() {
    Image image = squareButtonFace(rgb(0.35f, 0.62f, 0.95f), rgb(0.18f, 0.40f, 0.78f));
    fillBox(image, Vec2{56, 50}, Vec2{34, 24}, 14, BUTTON_WHITE);
    // The tail's first two points lie inside the bubble, whose bottom is at 74, so the shapes join
    // without a seam; the tip hangs down to 90.
    fillPolygon(image, {Vec2{38, 66}, Vec2{54, 70}, Vec2{32, 90}}, BUTTON_WHITE);
    const Color dotColour = rgb(0.22f, 0.45f, 0.82f);
    for (int dot = -1; dot <= 1; ++dot) {
        // The dots land at x = 40, 56 and 72, centred on the bubble.
        fillCircle(image, Vec2{56.0f + dot * 16.0f, 50}, 5.5f, dotColour);
    }
    return image;
}

Image makeInfoButton() {
    Image image(LINK_BUTTON_PICTURE_SIZE, LINK_BUTTON_PICTURE_SIZE);
    Vec2 centre{56, 56};
    fillCircle(image, centre, 52, rgb(0, 0, 0, 0.4f));
    rasterize(
        image, 0, 0, image.width(), image.height(),
        [&](Vec2 point) { return sdCircle(point, centre, 49); },
        [&](int x, int y, float coverage, float) {
            // The gradient is measured over the picture's full height rather than the disc's, so
            // the disc shows slightly less than the full range of the two colours.
            float down = (y + 0.5f) / image.height();
            image.blend(x, y, lerp(rgb(0.16f, 0.18f, 0.40f), NAVY, down), coverage);
        });
    fillRing(image, centre, 45, 4, GOLD);
    fillCircle(image, Vec2{56, 32}, 7.5f, rgb(0.97f, 0.97f, 1.0f));
    fillSegment(image, Vec2{56, 50}, Vec2{56, 80}, 7, rgb(0.97f, 0.97f, 1.0f));
    return image;
}

Image makeNewsBackground(const Font& font) {
    const int width = NEWS_PICTURE_WIDTH, height = NEWS_PICTURE_HEIGHT;
    Image image(width, height);
    Vec2 centre{width * 0.5f, height * 0.5f};
    // Shade, face and gold band are inset 2, 10 and 22 pixels from the picture's edge, so they
    // follow a change of the panel size. The heading's row and the text sizes below are fixed
    // pixels.
    fillBox(image, centre, Vec2{width * 0.5f - 2, height * 0.5f - 2}, 48, rgb(0, 0, 0, 0.5f));
    gradientBox(image, centre, Vec2{width * 0.5f - 10, height * 0.5f - 10}, 40,
                rgb(0.12f, 0.14f, 0.32f), rgb(0.04f, 0.05f, 0.13f));
    rasterize(
        image, 0, 0, width, height,
        [&](Vec2 point) {
            return std::fabs(
                       sdBox(point, centre, Vec2{width * 0.5f - 22, height * 0.5f - 22}, 30)) -
                   3;
        },
        [&](int x, int y, float coverage, float) { image.blend(x, y, GOLD, coverage); });
    TextMask heading = font.renderFitting("VELORIN NEWS", 64, 800);
    drawTextShadowed(image, heading, Vec2{centre.x, 150}, GOLD, rgb(0, 0, 0, 0.7f), Vec2{3, 3});
    // Frame of the banner area in the middle (the banner covers the inside).
    Vec2 bannerHalfSize{BANNER_WIDTH * 0.5f, BANNER_HEIGHT * 0.5f};
    // The frame is a larger filled box with the dark inside painted over it, leaving 10 pixels of
    // frame round an area of exactly the banner's size.
    fillBox(image, centre, bannerHalfSize + Vec2{10, 10}, 14, rgb(0.55f, 0.45f, 0.25f));
    fillBox(image, centre, bannerHalfSize, 6, rgb(0.02f, 0.02f, 0.05f));
    TextMask hint = font.renderFitting("Press the picture to read the news", 30, 900);
    drawTextCentred(image, hint, Vec2{centre.x, height - 200.0f}, rgb(0.75f, 0.78f, 0.88f));

    // Close mark: a red disc with a white X, entirely inside the hot-spot square.
    Vec2 close{static_cast<float>(CLOSE_MARK_X),
               static_cast<float>(height - CLOSE_MARK_Y_FROM_BOTTOM)};
    // The hot spot is given from the bottom edge while picture rows count from the top, hence the
    // subtraction from height above. At radius 43 the mark needs a hot spot at least 86 pixels
    // across to stay inside it.
    fillCircle(image, close, 43, rgb(0.98f, 0.96f, 0.92f));
    fillCircle(image, close, 39, rgb(0.80f, 0.08f, 0.08f));
    const Color white = rgb(1, 1, 1);
    // The arms' ends are about 24 pixels from the centre, well within the red disc's radius of 39.
    fillSegment(image, close + Vec2{-17, -17}, close + Vec2{17, 17}, 5.5f, white);
    fillSegment(image, close + Vec2{-17, 17}, close + Vec2{17, -17}, 5.5f, white);
    return image;
}

Image makeIcon(int size, const Font& font) {
    Image image(size, size);
    const float side = static_cast<float>(size);
    Vec2 centre{side * 0.5f, side * 0.5f};
    gradientBox(image, centre, Vec2{side * 0.47f, side * 0.47f}, side * 0.18f,
                rgb(0.18f, 0.20f, 0.45f), NAVY);
    // The band is 0.024 of the side wide, about 0.77 pixels at size 32 and under 0.4 at 16, where
    // it would only blur the edge, so smaller icons go without it.
    if (size >= 32) {
        rasterize(
            image, 0, 0, side, side,
            [&](Vec2 point) {
                return std::fabs(
                           sdBox(point, centre, Vec2{side * 0.42f, side * 0.42f}, side * 0.14f)) -
                       side * 0.012f;
            },
            [&](int x, int y, float coverage, float) { image.blend(x, y, GOLD, coverage); });
    }
    // The V is set 0.02 of the side below the middle and runs from 0.25 to 0.79 of the height.
    // These fractions, and those of the box and band, are repeated in makeIconSvg; change both
    // together.
    monogramV(image, Vec2{centre.x, centre.y + side * 0.02f}, side * 0.27f, GOLD);
    (void)font;
    return image;
}

namespace {

std::string svgColour(const Color& colour) {
    // The clamp keeps a channel within two hex digits; a larger value would need three and
    // overflow the exact fit of '#', six digits and the terminator in text[8]. GOLD becomes 242,
    // 184, 64, so #f2b840. Alpha is dropped.
    auto byte = [](float value) { return static_cast<int>(std::lround(clamp01(value) * 255.0f)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(colour.r), byte(colour.g),
                  byte(colour.b));
    return text;
}

std::string svgNumber(float value) {
    char text[32];
    // Two decimals are a hundredth of a unit in the 256-unit drawing. The decimal point follows
    // the C locale, and SVG needs a dot, so the numeric locale must be one that uses it.
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

std::string makeIconSvg() {
    // The same drawing as makeIcon at 256 pixels, in the same coordinates (y down), so the
    // scalable icon and the bitmap sizes look alike.
    const float side = 256.0f;
    const Vec2 centre{side * 0.5f, side * 0.5f};
    const float boxHalf = side * 0.47f, boxRadius = side * 0.18f;
    // An SVG stroke straddles its outline, half on either side, so the stroke is 0.024 of the side
    // where makeIcon subtracts 0.012 from an absolute distance.
    const float ringHalf = side * 0.42f, ringRadius = side * 0.14f, ringStroke = side * 0.024f;
    // Turns a half size around the centre into the corner and full size SVG expects: half 120.32
    // gives x and y 7.68 and width and height 240.64.
    auto rect = [&](float half, float radius) {
        return "x=\"" + svgNumber(centre.x - half) + "\" y=\"" + svgNumber(centre.y - half) +
               "\" width=\"" + svgNumber(2 * half) + "\" height=\"" + svgNumber(2 * half) +
               "\" rx=\"" + svgNumber(radius) + "\"";
    };
    std::string points;
    for (const Vec2& point :
         monogramOutline(Vec2{centre.x, centre.y + side * 0.02f}, side * 0.27f)) {
        // Pairs are separated by a space except before the first, which comes out as 62.34,64.00.
        points += (points.empty() ? "" : " ") + svgNumber(point.x) + "," + svgNumber(point.y);
    }
    // SVG paints in document order, so the face, the ring and the V follow the bitmap's order. The
    // gradient's 0 to 1 coordinates are relative to the filled box by default, which matches
    // gradientBox running from the box's top to its bottom.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
           "  <defs>\n"
           "    <linearGradient id=\"face\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
           "      <stop offset=\"0\" stop-color=\"" +
           svgColour(rgb(0.18f, 0.20f, 0.45f)) +
           "\"/>\n"
           "      <stop offset=\"1\" stop-color=\"" +
           svgColour(NAVY) +
           "\"/>\n"
           "    </linearGradient>\n"
           "  </defs>\n"
           "  <rect " +
           rect(boxHalf, boxRadius) +
           " fill=\"url(#face)\"/>\n"
           "  <rect " +
           rect(ringHalf, ringRadius) + " fill=\"none\" stroke=\"" + svgColour(GOLD) +
           "\" stroke-width=\"" + svgNumber(ringStroke) +
           "\"/>\n"
           "  <polygon points=\"" +
           points + "\" fill=\"" + svgColour(GOLD) +
           "\"/>\n"
           "</svg>\n";
}

Image makeNewsBanner(const Font& font) {
    const int width = BANNER_WIDTH, height = BANNER_HEIGHT;
    Image image(width, height, rgb(0, 0, 0));
    const Color beamColour = rgb(1.0f, 0.8f, 0.5f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float across = (x + 0.5f) / width, down = (y + 0.5f) / height;
            Color sky = lerp(rgb(0.30f, 0.10f, 0.35f), rgb(0.95f, 0.45f, 0.15f), down);
            // A bell curve across the picture, strongest at the middle, 1/e of that at 0.2 of the
            // width to either side, and fading linearly to nothing at the bottom. The peak weight
            // is 0.35.
            float beam = std::exp(-std::pow((across - 0.5f) * 5.0f, 2.0f)) * (1.0f - down) * 0.35f;
            sky += beamColour * beam;
            image.at(x, y) = sky;
        }
    }
    // A stylised table standing in the light.
    fillPolygon(image, {Vec2{380, 560}, Vec2{430, 300}, Vec2{570, 300}, Vec2{620, 560}},
                rgb(0.08f, 0.05f, 0.12f));
    fillPolygon(image, {Vec2{400, 540}, Vec2{440, 318}, Vec2{560, 318}, Vec2{600, 540}},
                rgb(0.15f, 0.20f, 0.45f));
    fillCircle(image, Vec2{470, 370}, 16, rgb(0.9f, 0.2f, 0.1f));
    fillCircle(image, Vec2{530, 370}, 16, rgb(0.9f, 0.2f, 0.1f));
    fillCircle(image, Vec2{500, 410}, 16, rgb(0.9f, 0.2f, 0.1f));
    // The two bars mirror each other about x = 500 and slope down towards a 30-pixel gap, like a
    // pair of flippers.
    fillSegment(image, Vec2{455, 510}, Vec2{485, 525}, 6, rgb(0.95f, 0.95f, 0.95f));
    fillSegment(image, Vec2{545, 510}, Vec2{515, 525}, 6, rgb(0.95f, 0.95f, 0.95f));
    TextMask headline = font.renderFitting("NEW TABLES ARE COMING", 58, 900);
    drawTextShadowed(image, headline, Vec2{500, 90}, rgb(1, 1, 1), rgb(0, 0, 0, 0.6f), Vec2{3, 3});
    TextMask subtitle = font.renderFitting("Velorin News - read all about it", 28, 800);
    drawTextCentred(image, subtitle, Vec2{500, 160}, rgb(1.0f, 0.90f, 0.70f));
    return image;
}

std::string newsPageHtml() {
    return page(
        "Velorin News",
        "<h1>Velorin News</h1>\n<p>New tables are coming to the PC. The lighting you see in "
        "the Velorin Lighting Simulation is the first piece: every light of the table is "
        "stored as its own HDR light map and mixed live on the graphics card.</p>\n"
        "<p><a href=\"home.html\">Back to the home page</a></p>\n");
}

std::string homePageHtml() {
    // The relative links here and in the other three pages work only if the pages are saved side
    // by side under exactly these names, with this one as home.html.
    return page("Velorin",
                "<h1>Velorin</h1>\n<p>Classic tables, lit for modern PCs.</p>\n"
                "<ul>\n<li><a href=\"velorin_news_link.html\">News</a></li>\n"
                "<li><a href=\"facebook.html\">Community page</a></li>\n"
                "<li><a href=\"twitter.html\">Updates</a></li>\n</ul>\n");
}

std::string facebookPageHtml() {
    return page("Velorin community",
                "<h1>Velorin community</h1>\n<p>This stand-in page takes the place of the "
                "maker's community page in the demo build.</p>\n"
                "<p><a href=\"home.html\">Home</a></p>\n");
}

std::string twitterPageHtml() {
    return page("Velorin updates",
                "<h1>Velorin updates</h1>\n<p>This stand-in page takes the place of the "
                "maker's short-message page in the demo build.</p>\n"
                "<p><a href=\"home.html\">Home</a></p>\n");
}

}  // namespace assettool

// Draws the interface pictures and writes the demo site's pages.
#include "ui_assets.h"

#include <cmath>

namespace assettool {

namespace {

constexpr float kPi = 3.14159265f;

const Color kGold = rgb(0.95f, 0.72f, 0.25f);
const Color kNavy = rgb(0.06f, 0.08f, 0.20f);

// Fills a rounded box with a vertical gradient from top to bottom colour.
void gradientBox(Image& img, Vec2 c, Vec2 h, float radius, Color top, Color bottom) {
    rasterize(
        img, c.x - h.x, c.y - h.y, c.x + h.x, c.y + h.y,
        [&](Vec2 p) { return sdBox(p, c, h, radius); },
        [&](int x, int y, float cov, float) {
            float t = clamp01((y + 0.5f - (c.y - h.y)) / (2 * h.y));
            img.blend(x, y, lerp(top, bottom, t), cov);
        });
}

// A "V" monogram as a polygon inside the box centred at c with half height h.
void monogramV(Image& img, Vec2 c, float h, const Color& col) {
    float w = h * 0.95f, stroke = h * 0.42f;
    std::vector<Vec2> v = {Vec2{c.x - w, c.y - h},
                           Vec2{c.x - w + stroke, c.y - h},
                           Vec2{c.x, c.y + h * 0.35f},
                           Vec2{c.x + w - stroke, c.y - h},
                           Vec2{c.x + w, c.y - h},
                           Vec2{c.x + stroke * 0.45f, c.y + h},
                           Vec2{c.x - stroke * 0.45f, c.y + h}};
    fillPolygon(img, v, col);
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title +
           "</title>\n<style>body{font-family:sans-serif;background:#10142e;color:#e8e8f0;"
           "max-width:40em;margin:3em auto;padding:0 1em}h1{color:#f2b840}a{color:#8cc8ff}"
           "</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace

int splashWidth(int height) {
    return (height * 16 + 8) / 9 / 2 * 2;
}

Image makeSplash(int height, const Font& font) {
    int width = splashWidth(height);
    Image img(width, height, rgb(0, 0, 0));
    float H = static_cast<float>(height);
    Vec2 centre{width * 0.5f, H * 0.5f};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec2 p{(x + 0.5f - centre.x) / H, (y + 0.5f - centre.y) / H};
            float r = length(p);
            float glow = std::exp(-r * r * 5.0f);
            float streak = std::exp(-std::fabs(p.y) * 28.0f) * std::exp(-std::fabs(p.x) * 1.2f);
            float n = fractalNoise(p.x * 6 + 10, p.y * 6 + 10, 3u, 4);
            Color c = rgb(0.02f, 0.025f, 0.06f);
            c = lerp(c, rgb(0.10f, 0.06f, 0.20f), glow * (0.6f + 0.4f * n));
            c.r += 0.45f * streak;
            c.g += 0.28f * streak;
            c.b += 0.08f * streak;
            img.at(x, y) = c;
        }
    }
    // Title, fitted to the narrowest common screen shape (5 : 4) so it is never cropped.
    TextMask title = font.renderFitting("Velorin Lighting Simulation", H * 0.075f, H * 1.1f);
    drawTextShadowed(img, title, Vec2{centre.x, centre.y - H * 0.04f}, rgb(0.98f, 0.82f, 0.45f),
                     rgb(0, 0, 0, 0.8f), Vec2{H * 0.004f, H * 0.004f});
    TextMask sub =
        font.renderFitting("HDR LIGHT MAPS  -  FOUR LIGHTS  -  ONE TABLE", H * 0.022f, H * 0.9f);
    drawTextCentred(img, sub, Vec2{centre.x, centre.y + H * 0.06f}, rgb(0.70f, 0.74f, 0.85f));
    fillBox(img, Vec2{centre.x, centre.y + H * 0.02f}, Vec2{H * 0.35f, std::max(1.0f, H * 0.0015f)},
            0.0f, rgb(0.95f, 0.72f, 0.25f, 0.6f));
    return img;
}

Image makeSliderTrack() {
    Image img(600, 48);
    Vec2 c{300, 24};
    fillBox(img, c, Vec2{298, 22}, 22, rgb(0.55f, 0.58f, 0.68f, 0.9f));
    gradientBox(img, c, Vec2{295, 19}, 19, rgb(0.04f, 0.05f, 0.09f, 0.92f),
                rgb(0.14f, 0.15f, 0.22f, 0.92f));
    return img;
}

Image makeSliderProgress() {
    Image img(600, 48);
    Vec2 c{300, 24};
    fillBox(img, c, Vec2{298, 22}, 22, rgb(0.55f, 0.58f, 0.68f, 0.9f));
    rasterize(
        img, 0, 0, 600, 48,
        [&](Vec2 p) {
            return sdBox(p, c, Vec2{295, 19}, 19);
        },
        [&](int x, int y, float cov, float) {
            float along = x / 599.0f, down = (y + 0.5f - 5.0f) / 38.0f;
            Color col = lerp(rgb(0.95f, 0.45f, 0.08f), rgb(1.0f, 0.85f, 0.30f), along);
            col = lerp(col, scaled(col, 0.7f), clamp01(down));
            img.blend(x, y, col, cov);
        });
    // Gloss on the upper half.
    fillBox(img, Vec2{300, 14}, Vec2{285, 6}, 6, rgb(1, 1, 1, 0.30f));
    return img;
}

Image makeSliderThumb() {
    Image img(72, 72);
    Vec2 c{36, 36};
    fillCircle(img, c, 34, rgb(0.15f, 0.15f, 0.2f, 0.95f));
    rasterize(
        img, 0, 0, 72, 72, [&](Vec2 p) { return sdCircle(p, c, 31); },
        [&](int x, int y, float cov, float) {
            Vec2 p{x + 0.5f - 28.0f, y + 0.5f - 26.0f};
            float k = clamp01(1.0f - length(p) / 50.0f);
            img.blend(x, y, lerp(rgb(0.55f, 0.57f, 0.62f), rgb(1, 1, 1), k), cov);
        });
    fillRing(img, c, 18, 3, rgb(0.95f, 0.60f, 0.15f, 0.9f));
    return img;
}

Image makeActivityIndicator() {
    const int size = 128;
    Image img(size, size);
    Vec2 c{64, 64};
    const float radius = 46, thickness = 12;
    // Faint full track, so the ring's shape reads at every angle.
    fillRing(img, c, radius, thickness, rgb(1, 1, 1, 0.12f));
    // Head at the top; the tail trails behind it against the (clockwise) turn.
    const float head = -kPi / 2, tailLength = 1.6f * kPi;
    rasterize(
        img, 0, 0, size, size,
        [&](Vec2 p) { return std::fabs(sdCircle(p, c, radius)) - thickness * 0.5f; },
        [&](int x, int y, float cov, float) {
            float a = std::atan2(y + 0.5f - c.y, x + 0.5f - c.x);
            float behind = std::fmod(head - a + 4 * kPi, 2 * kPi);
            if (behind > tailLength)
                return;
            float k = 1.0f - behind / tailLength;
            Color col = lerp(rgb(0.95f, 0.55f, 0.10f), rgb(1.0f, 0.95f, 0.75f), k * k);
            col.a = k * k;
            img.blend(x, y, col, cov);
        });
    Vec2 headPoint{c.x + radius * std::cos(head), c.y + radius * std::sin(head)};
    fillCircle(img, headPoint, thickness * 0.5f + 1.0f, rgb(1.0f, 0.97f, 0.85f));
    return img;
}

Image makeLogoButton(const Font& font) {
    Image img(300, 210);
    Vec2 c{150, 105};
    fillBox(img, c, Vec2{146, 101}, 28, rgb(0, 0, 0, 0.45f));
    gradientBox(img, c, Vec2{142, 97}, 24, rgb(0.14f, 0.16f, 0.36f), kNavy);
    rasterize(
        img, 0, 0, 300, 210,
        [&](Vec2 p) {
            return std::fabs(sdBox(p, c, Vec2{137, 92}, 20)) - 2.5f;
        },
        [&](int x, int y, float cov, float) { img.blend(x, y, kGold, cov); });
    monogramV(img, Vec2{150, 82}, 50, kGold);
    TextMask name = font.renderFitting("VELORIN", 26, 230);
    drawTextCentred(img, name, Vec2{150, 164}, rgb(0.92f, 0.92f, 0.96f));
    return img;
}

Image makeShareButton() {
    Image img(112, 112);
    Vec2 c{56, 56};
    gradientBox(img, c, Vec2{52, 52}, 20, rgb(0.20f, 0.62f, 0.60f), rgb(0.08f, 0.38f, 0.40f));
    const Color white = rgb(0.97f, 0.98f, 1.0f);
    const Color back = rgb(0.75f, 0.90f, 0.90f);
    // Two people: one behind, one in front.
    fillCircle(img, Vec2{70, 40}, 12, back);
    fillBox(img, Vec2{72, 78}, Vec2{20, 16}, 14, back);
    fillCircle(img, Vec2{46, 44}, 14, rgb(0.12f, 0.48f, 0.50f));
    fillCircle(img, Vec2{46, 44}, 12, white);
    fillBox(img, Vec2{46, 82}, Vec2{24, 18}, 16, rgb(0.12f, 0.48f, 0.50f));
    fillBox(img, Vec2{46, 82}, Vec2{22, 16}, 14, white);
    return img;
}

Image makeBubbleButton() {
    Image img(112, 112);
    Vec2 c{56, 56};
    gradientBox(img, c, Vec2{52, 52}, 20, rgb(0.35f, 0.62f, 0.95f), rgb(0.18f, 0.40f, 0.78f));
    const Color white = rgb(0.97f, 0.98f, 1.0f);
    fillBox(img, Vec2{56, 50}, Vec2{34, 24}, 14, white);
    fillPolygon(img, {Vec2{38, 66}, Vec2{54, 70}, Vec2{32, 90}}, white);
    const Color dot = rgb(0.22f, 0.45f, 0.82f);
    for (int i = -1; i <= 1; ++i)
        fillCircle(img, Vec2{56.0f + i * 16.0f, 50}, 5.5f, dot);
    return img;
}

Image makeInfoButton() {
    Image img(112, 112);
    Vec2 c{56, 56};
    fillCircle(img, c, 52, rgb(0, 0, 0, 0.4f));
    rasterize(
        img, 0, 0, 112, 112, [&](Vec2 p) { return sdCircle(p, c, 49); },
        [&](int x, int y, float cov, float) {
            float t = (y + 0.5f) / 112.0f;
            img.blend(x, y, lerp(rgb(0.16f, 0.18f, 0.40f), kNavy, t), cov);
        });
    fillRing(img, c, 45, 4, kGold);
    fillCircle(img, Vec2{56, 32}, 7.5f, rgb(0.97f, 0.97f, 1.0f));
    fillSegment(img, Vec2{56, 50}, Vec2{56, 80}, 7, rgb(0.97f, 0.97f, 1.0f));
    return img;
}

Image makeNewsBackground(const Font& font) {
    const int W = kNewsBackgroundWidth, H = kNewsBackgroundHeight;
    Image img(W, H);
    Vec2 c{W * 0.5f, H * 0.5f};
    fillBox(img, c, Vec2{W * 0.5f - 2, H * 0.5f - 2}, 48, rgb(0, 0, 0, 0.5f));
    gradientBox(img, c, Vec2{W * 0.5f - 10, H * 0.5f - 10}, 40, rgb(0.12f, 0.14f, 0.32f),
                rgb(0.04f, 0.05f, 0.13f));
    rasterize(
        img, 0, 0, W, H,
        [&](Vec2 p) {
            return std::fabs(sdBox(p, c, Vec2{W * 0.5f - 22, H * 0.5f - 22}, 30)) - 3;
        },
        [&](int x, int y, float cov, float) { img.blend(x, y, kGold, cov); });
    TextMask heading = font.renderFitting("VELORIN NEWS", 64, 800);
    drawTextShadowed(img, heading, Vec2{c.x, 150}, kGold, rgb(0, 0, 0, 0.7f), Vec2{3, 3});
    // Frame of the banner area in the middle (the banner covers the inside).
    Vec2 bh{kBannerWidth * 0.5f, kBannerHeight * 0.5f};
    fillBox(img, c, bh + Vec2{10, 10}, 14, rgb(0.55f, 0.45f, 0.25f));
    fillBox(img, c, bh, 6, rgb(0.02f, 0.02f, 0.05f));
    TextMask hint = font.renderFitting("Press the picture to read the news", 30, 900);
    drawTextCentred(img, hint, Vec2{c.x, H - 200.0f}, rgb(0.75f, 0.78f, 0.88f));

    // Close mark: a red disc with a white X, entirely inside the hot-spot square.
    Vec2 close{static_cast<float>(kCloseCentreX), static_cast<float>(H - kCloseCentreYFromBottom)};
    fillCircle(img, close, 43, rgb(0.98f, 0.96f, 0.92f));
    fillCircle(img, close, 39, rgb(0.80f, 0.08f, 0.08f));
    const Color white = rgb(1, 1, 1);
    fillSegment(img, close + Vec2{-17, -17}, close + Vec2{17, 17}, 5.5f, white);
    fillSegment(img, close + Vec2{-17, 17}, close + Vec2{17, -17}, 5.5f, white);
    return img;
}

Image makeIcon(int size, const Font& font) {
    Image img(size, size);
    float s = static_cast<float>(size);
    Vec2 c{s * 0.5f, s * 0.5f};
    gradientBox(img, c, Vec2{s * 0.47f, s * 0.47f}, s * 0.18f, rgb(0.18f, 0.20f, 0.45f), kNavy);
    if (size >= 32) {
        rasterize(
            img, 0, 0, s, s,
            [&](Vec2 p) {
                return std::fabs(sdBox(p, c, Vec2{s * 0.42f, s * 0.42f}, s * 0.14f)) - s * 0.012f;
            },
            [&](int x, int y, float cov, float) { img.blend(x, y, kGold, cov); });
    }
    monogramV(img, Vec2{c.x, c.y + s * 0.02f}, s * 0.27f, kGold);
    (void)font;
    return img;
}

Image makeNewsBanner(const Font& font) {
    const int W = kBannerWidth, H = kBannerHeight;
    Image img(W, H, rgb(0, 0, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
            Color sky = lerp(rgb(0.30f, 0.10f, 0.35f), rgb(0.95f, 0.45f, 0.15f), v);
            float beam = std::exp(-std::pow((u - 0.5f) * 5.0f, 2.0f)) * (1.0f - v) * 0.35f;
            sky.r += beam, sky.g += beam * 0.8f, sky.b += beam * 0.5f;
            img.at(x, y) = sky;
        }
    // A stylised table standing in the light.
    fillPolygon(img, {Vec2{380, 560}, Vec2{430, 300}, Vec2{570, 300}, Vec2{620, 560}},
                rgb(0.08f, 0.05f, 0.12f));
    fillPolygon(img, {Vec2{400, 540}, Vec2{440, 318}, Vec2{560, 318}, Vec2{600, 540}},
                rgb(0.15f, 0.20f, 0.45f));
    fillCircle(img, Vec2{470, 370}, 16, rgb(0.9f, 0.2f, 0.1f));
    fillCircle(img, Vec2{530, 370}, 16, rgb(0.9f, 0.2f, 0.1f));
    fillCircle(img, Vec2{500, 410}, 16, rgb(0.9f, 0.2f, 0.1f));
    fillSegment(img, Vec2{455, 510}, Vec2{485, 525}, 6, rgb(0.95f, 0.95f, 0.95f));
    fillSegment(img, Vec2{545, 510}, Vec2{515, 525}, 6, rgb(0.95f, 0.95f, 0.95f));
    TextMask headline = font.renderFitting("NEW TABLES ARE COMING", 58, 900);
    drawTextShadowed(img, headline, Vec2{500, 90}, rgb(1, 1, 1), rgb(0, 0, 0, 0.6f), Vec2{3, 3});
    TextMask sub = font.renderFitting("Velorin News - read all about it", 28, 800);
    drawTextCentred(img, sub, Vec2{500, 160}, rgb(1.0f, 0.90f, 0.70f));
    return img;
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

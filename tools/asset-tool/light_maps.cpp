// Draws the table (albedo and glowing parts) and lights it with the environment, the general
// illumination bulbs and the two flasher domes.
#include "light_maps.h"

#include <cmath>

namespace assettool {

namespace {

constexpr float kPi = 3.14159265f;

// A surface: its albedo and what it emits under each light (the inserts glow with the general
// illumination, each dome with its own flasher).
struct Material {
    Color albedo;
    Color giGlow{0, 0, 0, 1};
    Color flasher1Glow{0, 0, 0, 1};
    Color flasher2Glow{0, 0, 0, 1};
};

// Table coordinates: u across (0 … 1), v down (0 … 2), one unit = the map width in pixels.
class TableCanvas {
public:
    explicit TableCanvas(int height)
        : width_(lightMapWidth(height)),
          height_(height),
          unit_(height / 2.0f),
          albedo_(width_, height_, rgb(0, 0, 0)),
          giGlow_(width_, height_, rgb(0, 0, 0)),
          f1Glow_(width_, height_, rgb(0, 0, 0)),
          f2Glow_(width_, height_, rgb(0, 0, 0)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    float unit() const { return unit_; }
    Vec2 px(float u, float v) const { return Vec2{u * unit_, v * unit_}; }
    Vec2 toTable(Vec2 p) const { return Vec2{p.x / unit_, p.y / unit_}; }

    Image& albedo() { return albedo_; }
    Image& giGlow() { return giGlow_; }
    Image& flasher1Glow() { return f1Glow_; }
    Image& flasher2Glow() { return f2Glow_; }

    // Paints a shape given in table units. shape(p) returns a distance in table units; material
    // (p, d) gives the surface at table point p, d units inside (negative) or outside the edge.
    template <class Shape, class MaterialAt>
    void paint(float u0, float v0, float u1, float v1, Shape shape, MaterialAt materialAt) {
        rasterize(
            albedo_, u0 * unit_, v0 * unit_, u1 * unit_, v1 * unit_,
            [&](Vec2 p) { return shape(toTable(p)) * unit_; },
            [&](int x, int y, float cov, float d) {
                Vec2 t = toTable(Vec2{x + 0.5f, y + 0.5f});
                Material m = materialAt(t, d / unit_);
                albedo_.blend(x, y, m.albedo, cov);
                float a = cov * m.albedo.a;
                giGlow_.blend(x, y, m.giGlow, a);
                f1Glow_.blend(x, y, m.flasher1Glow, a);
                f2Glow_.blend(x, y, m.flasher2Glow, a);
            });
    }
    template <class Shape>
    void paint(float u0, float v0, float u1, float v1, Shape shape, const Material& m) {
        paint(u0, v0, u1, v1, shape, [&](Vec2, float) { return m; });
    }

    void circle(Vec2 c, float r, const Material& m) {
        paint(
            c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return sdCircle(p, c, r); }, m);
    }
    void ring(Vec2 c, float r, float t, const Material& m) {
        float o = r + t;
        paint(
            c.x - o, c.y - o, c.x + o, c.y + o,
            [&](Vec2 p) { return std::fabs(sdCircle(p, c, r)) - t * 0.5f; }, m);
    }
    void segment(Vec2 a, Vec2 b, float r, const Material& m) {
        paint(
            std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
            std::max(a.y, b.y) + r, [&](Vec2 p) { return sdSegment(p, a, b, r); }, m);
    }
    void polygon(const std::vector<Vec2>& v, const Material& m) {
        float u0 = v[0].x, u1 = v[0].x, v0 = v[0].y, v1 = v[0].y;
        for (const Vec2& p : v) {
            u0 = std::min(u0, p.x), u1 = std::max(u1, p.x);
            v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
        }
        paint(
            u0, v0, u1, v1, [&](Vec2 p) { return sdPolygon(p, v); }, m);
    }

    // A soft contact shadow of a raised part: darkens the albedo under and beside it, offset
    // away from the lights above the player's end of the table.
    template <class Shape>
    void shadow(float u0, float v0, float u1, float v1, Shape shape, float softness = 0.012f,
                float strength = 0.6f) {
        const Vec2 offset{0.006f, 0.012f};
        const float pad = softness * 2 + 0.02f;
        Box b = clipBox(albedo_, (u0 - pad) * unit_, (v0 - pad) * unit_, (u1 + pad) * unit_,
                        (v1 + pad) * unit_);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                Vec2 p = toTable(Vec2{x + 0.5f, y + 0.5f}) - offset;
                float d = shape(p);
                float k = strength * (1.0f - smoothstep(-softness, softness, d));
                if (k > 0)
                    albedo_.blend(x, y, rgb(0, 0, 0), k);
            }
    }
    void circleShadow(Vec2 c, float r) {
        shadow(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return sdCircle(p, c, r); });
    }
    void segmentShadow(Vec2 a, Vec2 b, float r) {
        shadow(
            std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
            std::max(a.y, b.y) + r, [&](Vec2 p) { return sdSegment(p, a, b, r); }, 0.008f, 0.5f);
    }
    void polygonShadow(const std::vector<Vec2>& v) {
        float u0 = v[0].x, u1 = v[0].x, v0 = v[0].y, v1 = v[0].y;
        for (const Vec2& p : v) {
            u0 = std::min(u0, p.x), u1 = std::max(u1, p.x);
            v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
        }
        shadow(u0, v0, u1, v1, [&](Vec2 p) { return sdPolygon(p, v); });
    }

    // Text centred at c (table units) with capital letters capHeight units tall.
    void text(const Font& font, const std::string& s, Vec2 c, float capHeight, float maxWidth,
              const Material& m) {
        TextMask mask = font.renderFitting(s, capHeight * unit_, maxWidth * unit_);
        Vec2 centre = c * unit_;
        int ox = static_cast<int>(std::lround(centre.x - mask.width * 0.5f));
        int oy = static_cast<int>(std::lround(centre.y - mask.height * 0.5f));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                int ix = ox + x, iy = oy + y;
                if (ix < 0 || iy < 0 || ix >= width_ || iy >= height_)
                    continue;
                float cov = mask.coverage[static_cast<size_t>(y) * mask.width + x];
                if (cov <= 0)
                    continue;
                albedo_.blend(ix, iy, m.albedo, cov);
                giGlow_.blend(ix, iy, m.giGlow, cov);
                f1Glow_.blend(ix, iy, m.flasher1Glow, cov);
                f2Glow_.blend(ix, iy, m.flasher2Glow, cov);
            }
    }

private:
    int width_, height_;
    float unit_;
    Image albedo_, giGlow_, f1Glow_, f2Glow_;
};

Material plain(Color c) {
    return Material{c};
}
Material glowing(Color c, Color glow) {
    Material m{c};
    m.giGlow = glow;
    return m;
}

// Centre line of the main playfield (the shooter lane takes the right edge).
constexpr float kCentreU = 0.465f;
constexpr float kShooterWallU = 0.905f;

// Distance (table units) to the playfield outline: a box with a rounded, arched top.
float playfieldDistance(Vec2 p) {
    float top = sdBox(p, Vec2{0.5f, 0.62f}, Vec2{0.47f, 0.60f}, 0.30f);
    float bottom = sdBox(p, Vec2{0.5f, 1.40f}, Vec2{0.47f, 0.60f}, 0.0f);
    return std::min(top, bottom);
}

const Color kRubberRed = rgb(0.55f, 0.03f, 0.03f);
const Color kPostWhite = rgb(0.80f, 0.80f, 0.78f);
const Color kMetal = rgb(0.52f, 0.53f, 0.56f);

void drawBase(TableCanvas& t) {
    Image& albedo = t.albedo();
    const float inv = 1.0f / t.unit();
    for (int y = 0; y < t.height(); ++y) {
        for (int x = 0; x < t.width(); ++x) {
            Vec2 p{(x + 0.5f) * inv, (y + 0.5f) * inv};
            // Cabinet wood around the playfield.
            float grain = fractalNoise(p.x * 6.0f, p.y * 60.0f, 7u, 3);
            Color wood = rgb(0.16f + 0.06f * grain, 0.08f + 0.03f * grain, 0.035f);
            // Playfield art: deep blue with a sunburst behind the title and soft clouds.
            Vec2 d = p - Vec2{kCentreU, 0.95f};
            float angle = std::atan2(d.y, d.x);
            float ray = 0.5f + 0.5f * std::cos(angle * 18.0f);
            float fall = std::exp(-length(d) * 2.2f);
            float cloud = fractalNoise(p.x * 5.0f, p.y * 5.0f, 11u, 4);
            Color art = rgb(0.03f, 0.07f, 0.26f);
            art = lerp(art, rgb(0.10f, 0.05f, 0.26f), smoothstep(0.35f, 0.75f, cloud));
            Color burst = lerp(rgb(0.20f, 0.08f, 0.10f), rgb(0.50f, 0.28f, 0.06f), ray);
            art = lerp(art, burst, fall * 0.65f);
            // Lower third fades to a deep red behind the flippers.
            art = lerp(art, rgb(0.22f, 0.03f, 0.05f), smoothstep(1.35f, 1.95f, p.y) * 0.7f);
            float inside = coverageFromDistance(playfieldDistance(p) * t.unit());
            albedo.at(x, y) = lerp(wood, art, inside);
        }
    }
}

void drawRails(TableCanvas& t) {
    // Metal rail following the playfield outline.
    t.paint(
        0.0f, 0.0f, 1.0f, 2.0f,
        [](Vec2 p) { return std::fabs(playfieldDistance(p) + 0.012f) - 0.010f; },
        [](Vec2 p, float) {
            float sheen = 0.85f + 0.15f * std::sin(p.y * 40.0f);
            return plain(scaled(kMetal, sheen));
        });
    // Shooter lane wall and its lane floor.
    t.paint(
        kShooterWallU + 0.006f, 0.50f, 0.955f, 1.985f,
        [](Vec2 p) {
            return sdBox(p, Vec2{0.932f, 1.24f}, Vec2{0.022f, 0.74f}, 0.0f);
        },
        plain(rgb(0.40f, 0.36f, 0.30f)));
    t.segment(Vec2{kShooterWallU, 0.55f}, Vec2{kShooterWallU, 1.99f}, 0.007f, plain(kMetal));
    // Plunger.
    t.segment(Vec2{0.932f, 1.86f}, Vec2{0.932f, 1.99f}, 0.010f, plain(rgb(0.62f, 0.62f, 0.65f)));
    t.circle(Vec2{0.932f, 1.86f}, 0.014f, plain(rgb(0.75f, 0.10f, 0.08f)));
}

void drawInsert(TableCanvas& t, Vec2 c, float r, Color colour, bool lit) {
    t.circle(c, r + 0.004f, plain(rgb(0.9f, 0.9f, 0.85f)));
    Material m{scaled(colour, 0.55f)};
    if (lit)
        m.giGlow = scaled(colour, 1.3f);
    t.paint(
        c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return sdCircle(p, c, r); },
        [&](Vec2 p, float) {
            // Brighter centre: the bulb sits right under the insert.
            float k = 1.0f - 0.5f * std::min(1.0f, length(p - c) / r);
            Material out = m;
            out.giGlow = scaled(m.giGlow, 0.6f + k);
            return out;
        });
}

void drawArrow(TableCanvas& t, Vec2 tip, Vec2 dir, float size, Color colour, bool lit) {
    Vec2 n{-dir.y, dir.x};
    Vec2 back = tip - dir * size;
    std::vector<Vec2> shape = {tip, back + n * (size * 0.55f), back + dir * (size * 0.35f),
                               back - n * (size * 0.55f)};
    std::vector<Vec2> rim;
    Vec2 centre = (tip + back) * 0.5f;
    for (const Vec2& v : shape)
        rim.push_back(centre + (v - centre) * 1.18f);
    t.polygon(rim, plain(rgb(0.9f, 0.9f, 0.85f)));
    Material m{scaled(colour, 0.55f)};
    if (lit)
        m.giGlow = scaled(colour, 1.4f);
    t.polygon(shape, m);
}

void drawLanesAndInserts(TableCanvas& t) {
    // Top lanes with rollover inserts.
    for (int i = 0; i < 5; ++i) {
        float u = kCentreU - 0.20f + 0.10f * i;
        t.segmentShadow(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.009f);
        t.segment(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.009f, plain(kRubberRed));
        t.segment(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.005f, plain(kPostWhite));
    }
    const Color laneColours[4] = {rgb(1.0f, 0.75f, 0.10f), rgb(0.2f, 0.9f, 0.3f),
                                  rgb(0.2f, 0.6f, 1.0f), rgb(1.0f, 0.25f, 0.15f)};
    for (int i = 0; i < 4; ++i)
        drawInsert(t, Vec2{kCentreU - 0.15f + 0.10f * i, 0.215f}, 0.020f, laneColours[i], i != 2);

    // Round inserts arcing under the title.
    const Color row[7] = {rgb(1.0f, 0.2f, 0.1f), rgb(1.0f, 0.6f, 0.1f), rgb(1.0f, 0.9f, 0.2f),
                          rgb(0.3f, 1.0f, 0.3f), rgb(1.0f, 0.9f, 0.2f), rgb(1.0f, 0.6f, 0.1f),
                          rgb(1.0f, 0.2f, 0.1f)};
    for (int i = 0; i < 7; ++i) {
        float a = (i - 3) * 0.22f;
        Vec2 c{kCentreU + std::sin(a) * 0.36f, 1.36f - std::cos(a) * 0.32f};
        drawInsert(t, c, 0.022f, row[i], i % 2 == 0);
    }

    // Arrows up the centre and towards the orbits.
    const Color arrows[3] = {rgb(1.0f, 0.85f, 0.2f), rgb(1.0f, 0.55f, 0.1f), rgb(1.0f, 0.2f, 0.1f)};
    for (int i = 0; i < 3; ++i)
        drawArrow(t, Vec2{kCentreU, 1.14f + 0.075f * i}, Vec2{0, -1}, 0.06f, arrows[i], i != 1);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 3; ++i) {
            Vec2 dir{0.40f * side, -0.92f};
            dir = dir * (1.0f / length(dir));
            Vec2 tip{kCentreU + side * (0.24f + 0.03f * i), 0.98f + 0.07f * i};
            drawArrow(t, tip, dir, 0.05f, side < 0 ? rgb(0.2f, 0.7f, 1.0f) : rgb(0.9f, 0.3f, 1.0f),
                      i == 0);
        }
    }
    // Insert triangles at the inlanes.
    for (int side = -1; side <= 1; side += 2)
        drawInsert(t, Vec2{kCentreU + side * 0.33f, 1.50f}, 0.018f, rgb(1.0f, 0.9f, 0.3f), true);
}

void drawBumper(TableCanvas& t, Vec2 c, float r) {
    // Skirt, red cap with its light ring, white top.
    t.circleShadow(c, r * 1.15f);
    t.circle(c, r * 1.15f, plain(rgb(0.05f, 0.05f, 0.06f)));
    t.circle(c, r, glowing(rgb(0.60f, 0.06f, 0.05f), rgb(0.9f, 0.15f, 0.08f)));
    t.ring(c, r * 0.82f, r * 0.10f, glowing(rgb(0.9f, 0.8f, 0.6f), rgb(1.0f, 0.7f, 0.35f)));
    t.circle(c, r * 0.62f, plain(rgb(0.82f, 0.80f, 0.76f)));
    t.circle(c, r * 0.30f, plain(rgb(0.80f, 0.55f, 0.08f)));
}

void drawFlasherDome(TableCanvas& t, Vec2 c, float r, Color plastic, Color glow, bool first) {
    t.circleShadow(c, r * 1.25f);
    t.circle(c, r * 1.25f, plain(rgb(0.10f, 0.10f, 0.11f)));
    t.paint(
        c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return sdCircle(p, c, r); },
        [&](Vec2 p, float) {
            float q = std::min(1.0f, length(p - c) / r);
            Material m{plastic};
            // The dome itself glows far above 1.0: about 5.5 at the centre, 1.5 at the rim, on
            // top of the light it throws on its own plastic.
            Color core = scaled(glow, 1.5f + 4.0f * (1.0f - q * q));
            if (first)
                m.flasher1Glow = core;
            else
                m.flasher2Glow = core;
            return m;
        });
    // A small specular-looking highlight painted into the plastic.
    t.circle(c + Vec2{-r * 0.35f, -r * 0.35f}, r * 0.18f, plain(rgb(0.9f, 0.9f, 0.9f)));
}

void drawSlingshotsAndFlippers(TableCanvas& t) {
    for (int side = -1; side <= 1; side += 2) {
        float s = static_cast<float>(side);
        auto at = [&](float du, float v) { return Vec2{kCentreU + s * du, v}; };
        // Inlane and outlane guides.
        t.segmentShadow(at(0.37f, 1.40f), at(0.37f, 1.66f), 0.007f);
        t.segmentShadow(at(0.37f, 1.66f), at(0.17f, 1.80f), 0.007f);
        t.segment(at(0.37f, 1.40f), at(0.37f, 1.66f), 0.007f, plain(kMetal));
        t.segment(at(0.37f, 1.66f), at(0.17f, 1.80f), 0.007f, plain(kMetal));
        // Slingshot: a coloured plastic over the kicker, a red rubber on the side facing the
        // centre, and a bulb beneath the plastic.
        std::vector<Vec2> sling = {at(0.27f, 1.50f), at(0.27f, 1.66f), at(0.16f, 1.72f)};
        std::vector<Vec2> cover = {at(0.285f, 1.47f), at(0.285f, 1.68f), at(0.14f, 1.745f)};
        t.polygonShadow(cover);
        t.segment(at(0.27f, 1.50f), at(0.16f, 1.72f), 0.011f, plain(kRubberRed));
        t.polygon(cover, glowing(rgb(0.70f, 0.55f, 0.12f), rgb(0.18f, 0.12f, 0.02f)));
        t.polygon(sling, glowing(rgb(0.85f, 0.72f, 0.25f), rgb(0.30f, 0.20f, 0.04f)));
        for (Vec2 p : sling) {
            t.circle(p, 0.014f, plain(kRubberRed));
            t.circle(p, 0.008f, plain(kPostWhite));
        }
        // Flipper: tapered bat with a red rubber edge.
        Vec2 pivot = at(0.165f, 1.80f), tip = at(0.045f, 1.865f);
        t.segmentShadow(pivot, tip, 0.024f);
        t.paint(
            std::min(pivot.x, tip.x) - 0.03f, 1.76f, std::max(pivot.x, tip.x) + 0.03f, 1.90f,
            [&](Vec2 p) { return sdTaperedSegment(p, pivot, tip, 0.026f, 0.012f); },
            plain(kRubberRed));
        t.paint(
            std::min(pivot.x, tip.x) - 0.03f, 1.76f, std::max(pivot.x, tip.x) + 0.03f, 1.90f,
            [&](Vec2 p) { return sdTaperedSegment(p, pivot, tip, 0.020f, 0.007f); },
            plain(rgb(0.86f, 0.85f, 0.82f)));
        t.circle(pivot, 0.007f, plain(rgb(0.30f, 0.30f, 0.32f)));
        // Posts along the lower playfield.
        for (Vec2 p : {at(0.37f, 1.40f), at(0.30f, 1.25f), at(0.18f, 0.62f)}) {
            t.circleShadow(p, 0.013f);
            t.circle(p, 0.013f, plain(kRubberRed));
            t.circle(p, 0.007f, plain(kPostWhite));
        }
    }
    // Apron over the drain.
    t.paint(
        0.02f, 1.90f, kShooterWallU, 2.0f,
        [](Vec2 p) {
            float box = sdBox(p, Vec2{kCentreU, 1.975f}, Vec2{0.44f, 0.045f}, 0.01f);
            float drain = sdBox(p, Vec2{kCentreU, 1.93f}, Vec2{0.07f, 0.05f}, 0.02f);
            return std::max(box, -drain);
        },
        plain(rgb(0.30f, 0.32f, 0.38f)));
}

void drawTitleAndPlastics(TableCanvas& t, const Font& font) {
    // Backing plate and the title.
    t.paint(
        kCentreU - 0.36f, 0.82f, kCentreU + 0.36f, 0.98f,
        [](Vec2 p) {
            return sdBox(p, Vec2{kCentreU, 0.90f}, Vec2{0.34f, 0.065f}, 0.03f);
        },
        [](Vec2 p, float) {
            float k = 0.5f + 0.5f * (p.y - 0.835f) / 0.13f;
            return plain(lerp(rgb(0.06f, 0.02f, 0.10f), rgb(0.14f, 0.03f, 0.18f), k));
        });
    t.text(font, "VELORIN", Vec2{kCentreU + 0.004f, 0.904f}, 0.085f, 0.60f,
           plain(rgb(0.05f, 0.0f, 0.0f)));
    t.text(font, "VELORIN", Vec2{kCentreU, 0.90f}, 0.085f, 0.60f,
           glowing(rgb(0.92f, 0.62f, 0.12f), rgb(0.25f, 0.14f, 0.02f)));
    t.text(font, "LIGHTING SIMULATION", Vec2{kCentreU, 1.01f}, 0.022f, 0.5f,
           plain(rgb(0.80f, 0.80f, 0.85f)));

    // Plastics beside the bumpers, lit from below.
    for (int side = -1; side <= 1; side += 2) {
        float s = static_cast<float>(side);
        std::vector<Vec2> shape = {
            Vec2{kCentreU + s * 0.20f, 0.33f}, Vec2{kCentreU + s * 0.31f, 0.36f},
            Vec2{kCentreU + s * 0.30f, 0.50f}, Vec2{kCentreU + s * 0.24f, 0.46f}};
        t.polygonShadow(shape);
        t.polygon(shape, glowing(rgb(0.25f, 0.50f, 0.80f), rgb(0.05f, 0.12f, 0.22f)));
    }
}

struct PointLight {
    Vec2 position;
    float height;
    Color power;
};

// Irradiance on the table from a small bulb at `height` above it (cosine-weighted falloff).
inline float bulbFalloff(Vec2 p, const PointLight& l) {
    Vec2 d = p - l.position;
    float r2 = dot(d, d) + l.height * l.height;
    return l.height / (r2 * std::sqrt(r2));
}

std::vector<PointLight> generalIlluminationBulbs() {
    std::vector<PointLight> bulbs;
    const Color warm = rgb(1.0f, 0.78f, 0.50f);
    for (int i = 0; i < 9; ++i) {
        float v = 0.30f + 0.17f * i;
        bulbs.push_back({Vec2{0.065f, v}, 0.06f, scaled(warm, 0.0085f)});
        bulbs.push_back({Vec2{kShooterWallU - 0.03f, v}, 0.06f, scaled(warm, 0.0085f)});
    }
    // Under the plastics: bumper area, slingshots, top lanes, title.
    bulbs.push_back({Vec2{kCentreU - 0.25f, 0.42f}, 0.06f, scaled(warm, 0.020f)});
    bulbs.push_back({Vec2{kCentreU + 0.25f, 0.42f}, 0.06f, scaled(warm, 0.020f)});
    bulbs.push_back({Vec2{kCentreU, 0.52f}, 0.08f, scaled(warm, 0.030f)});
    bulbs.push_back({Vec2{kCentreU - 0.25f, 1.60f}, 0.06f, scaled(warm, 0.020f)});
    bulbs.push_back({Vec2{kCentreU + 0.25f, 1.60f}, 0.06f, scaled(warm, 0.020f)});
    bulbs.push_back({Vec2{kCentreU, 0.20f}, 0.08f, scaled(warm, 0.020f)});
    bulbs.push_back({Vec2{kCentreU - 0.2f, 0.88f}, 0.12f, scaled(warm, 0.035f)});
    bulbs.push_back({Vec2{kCentreU + 0.2f, 0.88f}, 0.12f, scaled(warm, 0.035f)});
    bulbs.push_back({Vec2{kCentreU, 1.30f}, 0.15f, scaled(warm, 0.050f)});
    return bulbs;
}

Color environmentIrradiance(Vec2 p) {
    // Dim, cool and even, a little darker towards the cabinet edges.
    float edge =
        smoothstep(0.0f, 0.25f, std::min(std::min(p.x, 1.0f - p.x), std::min(p.y, 2.0f - p.y)));
    float k = 0.80f + 0.20f * edge;
    return rgb(0.26f * k, 0.31f * k, 0.42f * k);
}

}  // namespace

int lightMapWidth(int height) {
    return height / 2;
}

LightMaps renderLightMaps(int height, const Font& font) {
    TableCanvas t(height);
    drawBase(t);
    drawRails(t);
    drawLanesAndInserts(t);
    drawBumper(t, Vec2{kCentreU - 0.13f, 0.45f}, 0.065f);
    drawBumper(t, Vec2{kCentreU + 0.13f, 0.45f}, 0.065f);
    drawBumper(t, Vec2{kCentreU, 0.60f}, 0.065f);
    drawTitleAndPlastics(t, font);
    drawSlingshotsAndFlippers(t);
    const Vec2 dome1{0.13f, 0.36f}, dome2{0.80f, 0.33f};
    drawFlasherDome(t, dome1, 0.045f, rgb(0.70f, 0.12f, 0.10f), rgb(1.0f, 0.18f, 0.10f), true);
    drawFlasherDome(t, dome2, 0.045f, rgb(0.60f, 0.70f, 0.90f), rgb(0.75f, 0.88f, 1.0f), false);

    const std::vector<PointLight> bulbs = generalIlluminationBulbs();
    // Each flasher: a hot core just above the dome and a broad flood over its side of the table.
    const PointLight f1Core{dome1, 0.06f, rgb(0.010f, 0.0015f, 0.0008f)};
    const PointLight f1Flood{dome1 + Vec2{0.06f, 0.12f}, 0.22f, rgb(0.20f, 0.035f, 0.02f)};
    const PointLight f2Core{dome2, 0.06f, rgb(0.0070f, 0.0085f, 0.010f)};
    const PointLight f2Flood{dome2 + Vec2{-0.06f, 0.12f}, 0.22f, rgb(0.11f, 0.14f, 0.19f)};

    const int w = t.width(), h = t.height();
    LightMaps maps;
    for (FloatRgb* m : {&maps.env, &maps.gi, &maps.flasher1, &maps.flasher2}) {
        m->width = w;
        m->height = h;
        m->values.assign(static_cast<size_t>(w) * h * 3, 0.0f);
    }
    const float inv = 1.0f / t.unit();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Vec2 p{(x + 0.5f) * inv, (y + 0.5f) * inv};
            const Color& a = t.albedo().at(x, y);
            size_t i = (static_cast<size_t>(y) * w + x) * 3;

            Color env = environmentIrradiance(p);
            Color gi{0, 0, 0, 1};
            for (const PointLight& b : bulbs) {
                float f = bulbFalloff(p, b);
                gi.r += b.power.r * f;
                gi.g += b.power.g * f;
                gi.b += b.power.b * f;
            }
            float c1 = bulbFalloff(p, f1Core), l1 = bulbFalloff(p, f1Flood);
            float c2 = bulbFalloff(p, f2Core), l2 = bulbFalloff(p, f2Flood);
            Color f1{f1Core.power.r * c1 + f1Flood.power.r * l1,
                     f1Core.power.g * c1 + f1Flood.power.g * l1,
                     f1Core.power.b * c1 + f1Flood.power.b * l1, 1};
            Color f2{f2Core.power.r * c2 + f2Flood.power.r * l2,
                     f2Core.power.g * c2 + f2Flood.power.g * l2,
                     f2Core.power.b * c2 + f2Flood.power.b * l2, 1};

            const Color& gGlow = t.giGlow().at(x, y);
            const Color& g1 = t.flasher1Glow().at(x, y);
            const Color& g2 = t.flasher2Glow().at(x, y);
            float* e = &maps.env.values[i];
            float* g = &maps.gi.values[i];
            float* m1 = &maps.flasher1.values[i];
            float* m2 = &maps.flasher2.values[i];
            e[0] = a.r * env.r, e[1] = a.g * env.g, e[2] = a.b * env.b;
            g[0] = a.r * gi.r + gGlow.r, g[1] = a.g * gi.g + gGlow.g, g[2] = a.b * gi.b + gGlow.b;
            m1[0] = a.r * f1.r + g1.r, m1[1] = a.g * f1.g + g1.g, m1[2] = a.b * f1.b + g1.b;
            m2[0] = a.r * f2.r + g2.r, m2[1] = a.g * f2.g + g2.g, m2[2] = a.b * f2.b + g2.b;
        }
    }
    return maps;
}

FloatRgb mixLightMaps(const LightMaps& maps, float env, float gi, float flasher1, float flasher2) {
    FloatRgb out;
    out.width = maps.env.width;
    out.height = maps.env.height;
    out.values.resize(maps.env.values.size());
    for (size_t i = 0; i < out.values.size(); ++i) {
        float v = maps.env.values[i] * env + maps.gi.values[i] * gi +
                  maps.flasher1.values[i] * flasher1 + maps.flasher2.values[i] * flasher2;
        out.values[i] = std::pow(clamp01(v), 0.45f);
    }
    return out;
}

}  // namespace assettool

// Draws the table (albedo and glowing parts) and lights it with the environment, the general
// illumination bulbs and the two flasher domes.
#include "light_maps.h"

#include <cmath>
#include <utility>

namespace assettool {

namespace {

// A surface: its albedo and what it emits under each light (the inserts glow with the general
// illumination, each dome with its own flasher).
struct Material {
    Color albedo;
    Color giGlow{0, 0, 0, 1};
    Color flasher1Glow{0, 0, 0, 1};
    Color flasher2Glow{0, 0, 0, 1};
    // The sample table's light source this surface belongs to, and what it emits under that light
    // alone (in the sample table every insert has its bulb, also those the demo leaves dark).
    int light = NO_TABLE_LIGHT;
    Color lightGlow{0, 0, 0, 1};
};

const Color NO_GLOW{0, 0, 0, 1};

// What a canvas records: the demo's albedo and its three glow layers, the albedo alone, or the
// glow of one sample-table light alone. Glow never depends on the albedo drawn beneath it, so a
// light's glow can be drawn without the costly albedo passes and added to an albedo drawn once.
enum class CanvasRecords { DemoMaps, Albedo, OneLightGlow };

// Table coordinates: u across (0 … 1), v down (0 … 2), one unit = the map width in pixels.
class TableCanvas {
public:
    TableCanvas(int height, CanvasRecords records, int light = NO_TABLE_LIGHT)
        : m_width(lightMapWidth(height)),
          m_height(height),
          m_unit(height / 2.0f),
          m_light(light),
          m_recordsAlbedo(records != CanvasRecords::OneLightGlow),
          m_recordsDemoGlow(records == CanvasRecords::DemoMaps) {
        if (m_recordsAlbedo) {
            m_albedo = Image(m_width, m_height, rgb(0, 0, 0));
        }
        if (m_recordsDemoGlow) {
            m_giGlow = Image(m_width, m_height, rgb(0, 0, 0));
            m_flasher1Glow = Image(m_width, m_height, rgb(0, 0, 0));
            m_flasher2Glow = Image(m_width, m_height, rgb(0, 0, 0));
        }
        if (records == CanvasRecords::OneLightGlow) {
            m_lightGlow = Image(m_width, m_height, rgb(0, 0, 0));
        }
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    float unit() const { return m_unit; }
    Vec2 toTable(Vec2 pixel) const { return Vec2{pixel.x / m_unit, pixel.y / m_unit}; }

    Image& albedo() { return m_albedo; }
    Image& giGlow() { return m_giGlow; }
    Image& flasher1Glow() { return m_flasher1Glow; }
    Image& flasher2Glow() { return m_flasher2Glow; }
    Image& lightGlow() { return m_lightGlow; }
    bool recordsAlbedo() const { return m_recordsAlbedo; }

    // Paints a shape given in table units. shape(point) returns a distance in table units;
    // materialAt(point, distance) gives the surface at that table point, `distance` units inside
    // (negative) or outside the edge.
    template <class Shape, class MaterialAt>
    void paint(float u0, float v0, float u1, float v1, Shape shape, MaterialAt materialAt) {
        rasterize(
            m_recordsAlbedo ? m_albedo : m_lightGlow, u0 * m_unit, v0 * m_unit, u1 * m_unit,
            v1 * m_unit, [&](Vec2 pixel) { return shape(toTable(pixel)) * m_unit; },
            [&](int x, int y, float coverage, float distance) {
                Vec2 point = toTable(Vec2{x + 0.5f, y + 0.5f});
                Material material = materialAt(point, distance / m_unit);
                record(x, y, material, coverage, coverage * material.albedo.a);
            });
    }
    template <class Shape>
    void paint(float u0, float v0, float u1, float v1, Shape shape, const Material& material) {
        paint(u0, v0, u1, v1, shape, [&](Vec2, float) { return material; });
    }

    void circle(Vec2 centre, float radius, const Material& material) {
        paint(
            centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
            [&](Vec2 point) { return sdCircle(point, centre, radius); }, material);
    }
    void ring(Vec2 centre, float radius, float thickness, const Material& material) {
        float outer = radius + thickness;
        paint(
            centre.x - outer, centre.y - outer, centre.x + outer, centre.y + outer,
            [&](Vec2 point) {
                return std::fabs(sdCircle(point, centre, radius)) - thickness * 0.5f;
            },
            material);
    }
    void segment(Vec2 start, Vec2 end, float radius, const Material& material) {
        paint(
            std::min(start.x, end.x) - radius, std::min(start.y, end.y) - radius,
            std::max(start.x, end.x) + radius, std::max(start.y, end.y) + radius,
            [&](Vec2 point) { return sdSegment(point, start, end, radius); }, material);
    }
    void polygon(const std::vector<Vec2>& vertices, const Material& material) {
        float u0 = vertices[0].x, u1 = vertices[0].x, v0 = vertices[0].y, v1 = vertices[0].y;
        for (const Vec2& vertex : vertices) {
            u0 = std::min(u0, vertex.x), u1 = std::max(u1, vertex.x);
            v0 = std::min(v0, vertex.y), v1 = std::max(v1, vertex.y);
        }
        paint(
            u0, v0, u1, v1, [&](Vec2 point) { return sdPolygon(point, vertices); }, material);
    }

    // A soft contact shadow of a raised part: darkens the albedo under and beside it, offset
    // away from the lights above the player's end of the table.
    template <class Shape>
    void shadow(float u0, float v0, float u1, float v1, Shape shape, float softness = 0.012f,
                float strength = 0.6f) {
        if (!m_recordsAlbedo) {
            return;
        }
        const Vec2 offset{0.006f, 0.012f};
        const float pad = softness * 2 + 0.02f;
        Box box = clipBox(m_albedo, (u0 - pad) * m_unit, (v0 - pad) * m_unit, (u1 + pad) * m_unit,
                          (v1 + pad) * m_unit);
        for (int y = box.y0; y < box.y1; ++y) {
            for (int x = box.x0; x < box.x1; ++x) {
                Vec2 point = toTable(Vec2{x + 0.5f, y + 0.5f}) - offset;
                float distance = shape(point);
                float darkening = strength * (1.0f - smoothstep(-softness, softness, distance));
                if (darkening > 0) {
                    m_albedo.blend(x, y, rgb(0, 0, 0), darkening);
                }
            }
        }
    }
    void circleShadow(Vec2 centre, float radius) {
        shadow(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
               [&](Vec2 point) { return sdCircle(point, centre, radius); });
    }
    void segmentShadow(Vec2 start, Vec2 end, float radius) {
        shadow(
            std::min(start.x, end.x) - radius, std::min(start.y, end.y) - radius,
            std::max(start.x, end.x) + radius, std::max(start.y, end.y) + radius,
            [&](Vec2 point) { return sdSegment(point, start, end, radius); }, 0.008f, 0.5f);
    }
    void polygonShadow(const std::vector<Vec2>& vertices) {
        float u0 = vertices[0].x, u1 = vertices[0].x, v0 = vertices[0].y, v1 = vertices[0].y;
        for (const Vec2& vertex : vertices) {
            u0 = std::min(u0, vertex.x), u1 = std::max(u1, vertex.x);
            v0 = std::min(v0, vertex.y), v1 = std::max(v1, vertex.y);
        }
        shadow(u0, v0, u1, v1, [&](Vec2 point) { return sdPolygon(point, vertices); });
    }

    // Text centred at `centre` (table units) with capital letters capHeight units tall.
    void text(const Font& font, const std::string& line, Vec2 centre, float capHeight,
              float maxWidth, const Material& material) {
        TextMask mask = font.renderFitting(line, capHeight * m_unit, maxWidth * m_unit);
        Vec2 pixelCentre = centre * m_unit;
        int originX = static_cast<int>(std::lround(pixelCentre.x - mask.width * 0.5f));
        int originY = static_cast<int>(std::lround(pixelCentre.y - mask.height * 0.5f));
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                int imageX = originX + x, imageY = originY + y;
                if (imageX < 0 || imageY < 0 || imageX >= m_width || imageY >= m_height) {
                    continue;
                }
                float coverage = mask.coverage[static_cast<size_t>(y) * mask.width + x];
                if (coverage <= 0) {
                    continue;
                }
                record(imageX, imageY, material, coverage, coverage);
            }
        }
    }

private:
    // Blends `material` at pixel (x, y) into every map this canvas records: the albedo with
    // `albedoCoverage`, the glows with `glowCoverage`; the one table light this canvas draws
    // takes that light's glow, every other part nothing.
    void record(int x, int y, const Material& material, float albedoCoverage, float glowCoverage) {
        if (m_recordsAlbedo) {
            m_albedo.blend(x, y, material.albedo, albedoCoverage);
        }
        if (m_recordsDemoGlow) {
            m_giGlow.blend(x, y, material.giGlow, glowCoverage);
            m_flasher1Glow.blend(x, y, material.flasher1Glow, glowCoverage);
            m_flasher2Glow.blend(x, y, material.flasher2Glow, glowCoverage);
        }
        if (m_light != NO_TABLE_LIGHT) {
            m_lightGlow.blend(x, y, material.light == m_light ? material.lightGlow : NO_GLOW,
                              glowCoverage);
        }
    }

    int m_width, m_height;
    float m_unit;
    int m_light;
    bool m_recordsAlbedo, m_recordsDemoGlow;
    Image m_albedo, m_giGlow, m_flasher1Glow, m_flasher2Glow, m_lightGlow;
};

Material plain(Color albedo) {
    return Material{albedo};
}
// A part lit from beneath by the general illumination in the demo and by `light` in the sample.
Material glowing(Color albedo, Color glow, TableLight light) {
    Material material{albedo};
    material.giGlow = glow;
    material.light = static_cast<int>(light);
    material.lightGlow = glow;
    return material;
}

// Centre line of the main playfield (the shooter lane takes the right edge).
constexpr float CENTRE_U = 0.465f;
constexpr float SHOOTER_WALL_U = 0.905f;

// Distance (table units) to the playfield outline: a box with a rounded, arched top.
float playfieldDistance(Vec2 point) {
    float top = sdBox(point, Vec2{0.5f, 0.62f}, Vec2{0.47f, 0.60f}, 0.30f);
    float bottom = sdBox(point, Vec2{0.5f, 1.40f}, Vec2{0.47f, 0.60f}, 0.0f);
    return std::min(top, bottom);
}

const Color RUBBER_RED = rgb(0.55f, 0.03f, 0.03f);
const Color POST_WHITE = rgb(0.80f, 0.80f, 0.78f);
const Color METAL = rgb(0.52f, 0.53f, 0.56f);

void drawBase(TableCanvas& table) {
    if (!table.recordsAlbedo()) {
        return;
    }
    Image& albedo = table.albedo();
    const float pixelToTable = 1.0f / table.unit();
    for (int y = 0; y < table.height(); ++y) {
        for (int x = 0; x < table.width(); ++x) {
            Vec2 point{(x + 0.5f) * pixelToTable, (y + 0.5f) * pixelToTable};
            // Cabinet wood around the playfield.
            float grain = fractalNoise(point.x * 6.0f, point.y * 60.0f, 7u, 3);
            Color wood = rgb(0.16f + 0.06f * grain, 0.08f + 0.03f * grain, 0.035f);
            // Playfield art: deep blue with a sunburst behind the title and soft clouds.
            Vec2 fromTitle = point - Vec2{CENTRE_U, 0.95f};
            float angle = std::atan2(fromTitle.y, fromTitle.x);
            float ray = 0.5f + 0.5f * std::cos(angle * 18.0f);
            float fall = std::exp(-length(fromTitle) * 2.2f);
            float cloud = fractalNoise(point.x * 5.0f, point.y * 5.0f, 11u, 4);
            Color art = rgb(0.03f, 0.07f, 0.26f);
            art = lerp(art, rgb(0.10f, 0.05f, 0.26f), smoothstep(0.35f, 0.75f, cloud));
            Color burst = lerp(rgb(0.20f, 0.08f, 0.10f), rgb(0.50f, 0.28f, 0.06f), ray);
            art = lerp(art, burst, fall * 0.65f);
            // Lower third fades to a deep red behind the flippers.
            art = lerp(art, rgb(0.22f, 0.03f, 0.05f), smoothstep(1.35f, 1.95f, point.y) * 0.7f);
            float inside = coverageFromDistance(playfieldDistance(point) * table.unit());
            albedo.at(x, y) = lerp(wood, art, inside);
        }
    }
}

void drawRails(TableCanvas& table) {
    // Metal rail following the playfield outline.
    table.paint(
        0.0f, 0.0f, 1.0f, 2.0f,
        [](Vec2 point) { return std::fabs(playfieldDistance(point) + 0.012f) - 0.010f; },
        [](Vec2 point, float) {
            float sheen = 0.85f + 0.15f * std::sin(point.y * 40.0f);
            return plain(METAL * sheen);
        });
    // Shooter lane wall and its lane floor.
    table.paint(
        SHOOTER_WALL_U + 0.006f, 0.50f, 0.955f, 1.985f,
        [](Vec2 point) {
            return sdBox(point, Vec2{0.932f, 1.24f}, Vec2{0.022f, 0.74f}, 0.0f);
        },
        plain(rgb(0.40f, 0.36f, 0.30f)));
    table.segment(Vec2{SHOOTER_WALL_U, 0.55f}, Vec2{SHOOTER_WALL_U, 1.99f}, 0.007f, plain(METAL));
    // Plunger.
    table.segment(Vec2{0.932f, 1.86f}, Vec2{0.932f, 1.99f}, 0.010f,
                  plain(rgb(0.62f, 0.62f, 0.65f)));
    table.circle(Vec2{0.932f, 1.86f}, 0.014f, plain(rgb(0.75f, 0.10f, 0.08f)));
}

// The inserts, in drawing order, with the sample-table light whose bulbs sit under them.
struct InsertPart {
    bool arrow;
    Vec2 centre;     // a round insert's centre, an arrow's tip
    Vec2 direction;  // arrows: the way the tip points
    float size;      // round: radius; arrow: length
    Color colour;
    bool litInDemo;  // the demo's general illumination lights only some of them
    TableLight light;
};

std::vector<InsertPart> insertParts() {
    std::vector<InsertPart> parts;
    // Rollover inserts of the top lanes.
    const Color laneColours[4] = {rgb(1.0f, 0.75f, 0.10f), rgb(0.2f, 0.9f, 0.3f),
                                  rgb(0.2f, 0.6f, 1.0f), rgb(1.0f, 0.25f, 0.15f)};
    for (int lane = 0; lane < 4; ++lane) {
        parts.push_back({false, Vec2{CENTRE_U - 0.15f + 0.10f * lane, 0.215f}, Vec2{}, 0.020f,
                         laneColours[lane], lane != 2, TableLight::TopLaneInserts});
    }
    // Round inserts arcing under the title.
    const Color arcColours[7] = {
        rgb(1.0f, 0.2f, 0.1f), rgb(1.0f, 0.6f, 0.1f), rgb(1.0f, 0.9f, 0.2f), rgb(0.3f, 1.0f, 0.3f),
        rgb(1.0f, 0.9f, 0.2f), rgb(1.0f, 0.6f, 0.1f), rgb(1.0f, 0.2f, 0.1f)};
    for (int insert = 0; insert < 7; ++insert) {
        float angle = (insert - 3) * 0.22f;
        Vec2 centre{CENTRE_U + std::sin(angle) * 0.36f, 1.36f - std::cos(angle) * 0.32f};
        parts.push_back({false, centre, Vec2{}, 0.022f, arcColours[insert], insert % 2 == 0,
                         TableLight::ArcInserts});
    }
    // Arrows up the centre and towards the orbits.
    const Color centreArrowColours[3] = {rgb(1.0f, 0.85f, 0.2f), rgb(1.0f, 0.55f, 0.1f),
                                         rgb(1.0f, 0.2f, 0.1f)};
    for (int arrow = 0; arrow < 3; ++arrow) {
        parts.push_back({true, Vec2{CENTRE_U, 1.14f + 0.075f * arrow}, Vec2{0, -1}, 0.06f,
                         centreArrowColours[arrow], arrow != 1, TableLight::CentreArrows});
    }
    for (int side = -1; side <= 1; side += 2) {
        for (int arrow = 0; arrow < 3; ++arrow) {
            Vec2 direction{0.40f * side, -0.92f};
            direction = direction * (1.0f / length(direction));
            Vec2 tip{CENTRE_U + side * (0.24f + 0.03f * arrow), 0.98f + 0.07f * arrow};
            parts.push_back(
                {true, tip, direction, 0.05f,
                 side < 0 ? rgb(0.2f, 0.7f, 1.0f) : rgb(0.9f, 0.3f, 1.0f), arrow == 0,
                 side < 0 ? TableLight::LeftOrbitArrows : TableLight::RightOrbitArrows});
        }
    }
    // Inserts at the inlanes.
    for (int side = -1; side <= 1; side += 2) {
        parts.push_back({false, Vec2{CENTRE_U + side * 0.33f, 1.50f}, Vec2{}, 0.018f,
                         rgb(1.0f, 0.9f, 0.3f), true, TableLight::InlaneInserts});
    }
    return parts;
}

// Where the bulb beneath an insert sits: the middle of the round insert or of the arrow.
Vec2 insertBulbPosition(const InsertPart& part) {
    return part.arrow ? part.centre - part.direction * (part.size * 0.5f) : part.centre;
}

void drawInsert(TableCanvas& table, const InsertPart& part) {
    const Vec2 centre = part.centre;
    const float radius = part.size;
    table.circle(centre, radius + 0.004f, plain(rgb(0.9f, 0.9f, 0.85f)));
    Material insert{part.colour * 0.55f};
    if (part.litInDemo) {
        insert.giGlow = part.colour * 1.3f;
    }
    insert.light = static_cast<int>(part.light);
    insert.lightGlow = part.colour * 1.3f;
    table.paint(
        centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
        [&](Vec2 point) { return sdCircle(point, centre, radius); },
        [&](Vec2 point, float) {
            // Brighter centre: the bulb sits right under the insert.
            float nearBulb = 1.0f - 0.5f * std::min(1.0f, length(point - centre) / radius);
            Material out = insert;
            out.giGlow = insert.giGlow * (0.6f + nearBulb);
            out.lightGlow = insert.lightGlow * (0.6f + nearBulb);
            return out;
        });
}

void drawArrow(TableCanvas& table, const InsertPart& part) {
    const Vec2 tip = part.centre, direction = part.direction;
    const float size = part.size;
    Vec2 normal{-direction.y, direction.x};
    Vec2 back = tip - direction * size;
    std::vector<Vec2> shape = {tip, back + normal * (size * 0.55f),
                               back + direction * (size * 0.35f), back - normal * (size * 0.55f)};
    std::vector<Vec2> rim;
    Vec2 centre = (tip + back) * 0.5f;
    for (const Vec2& vertex : shape) {
        rim.push_back(centre + (vertex - centre) * 1.18f);
    }
    table.polygon(rim, plain(rgb(0.9f, 0.9f, 0.85f)));
    Material insert{part.colour * 0.55f};
    if (part.litInDemo) {
        insert.giGlow = part.colour * 1.4f;
    }
    insert.light = static_cast<int>(part.light);
    insert.lightGlow = part.colour * 1.4f;
    table.polygon(shape, insert);
}

void drawLanesAndInserts(TableCanvas& table) {
    // Top lane guides.
    for (int lane = 0; lane < 5; ++lane) {
        float u = CENTRE_U - 0.20f + 0.10f * lane;
        table.segmentShadow(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.009f);
        table.segment(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.009f, plain(RUBBER_RED));
        table.segment(Vec2{u, 0.13f}, Vec2{u, 0.27f}, 0.005f, plain(POST_WHITE));
    }
    for (const InsertPart& part : insertParts()) {
        if (part.arrow) {
            drawArrow(table, part);
        } else {
            drawInsert(table, part);
        }
    }
}

void drawBumper(TableCanvas& table, Vec2 centre, float radius, TableLight light) {
    // Skirt, red cap with its light ring, white top.
    table.circleShadow(centre, radius * 1.15f);
    table.circle(centre, radius * 1.15f, plain(rgb(0.05f, 0.05f, 0.06f)));
    table.circle(centre, radius, glowing(rgb(0.60f, 0.06f, 0.05f), rgb(0.9f, 0.15f, 0.08f), light));
    table.ring(centre, radius * 0.82f, radius * 0.10f,
               glowing(rgb(0.9f, 0.8f, 0.6f), rgb(1.0f, 0.7f, 0.35f), light));
    table.circle(centre, radius * 0.62f, plain(rgb(0.82f, 0.80f, 0.76f)));
    table.circle(centre, radius * 0.30f, plain(rgb(0.80f, 0.55f, 0.08f)));
}

void drawFlasherDome(TableCanvas& table, Vec2 centre, float radius, Color plastic, Color glow,
                     bool first) {
    table.circleShadow(centre, radius * 1.25f);
    table.circle(centre, radius * 1.25f, plain(rgb(0.10f, 0.10f, 0.11f)));
    table.paint(
        centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
        [&](Vec2 point) { return sdCircle(point, centre, radius); },
        [&](Vec2 point, float) {
            float fromCentre = std::min(1.0f, length(point - centre) / radius);
            Material dome{plastic};
            // The dome itself glows far above 1.0: about 5.5 at the centre, 1.5 at the rim, on
            // top of the light it throws on its own plastic.
            Color core = glow * (1.5f + 4.0f * (1.0f - fromCentre * fromCentre));
            if (first) {
                dome.flasher1Glow = core;
            } else {
                dome.flasher2Glow = core;
            }
            dome.light = static_cast<int>(first ? TableLight::Flasher1 : TableLight::Flasher2);
            dome.lightGlow = core;
            return dome;
        });
    // A small specular-looking highlight painted into the plastic.
    table.circle(centre + Vec2{-radius * 0.35f, -radius * 0.35f}, radius * 0.18f,
                 plain(rgb(0.9f, 0.9f, 0.9f)));
}

void drawSlingshotsAndFlippers(TableCanvas& table) {
    for (int side = -1; side <= 1; side += 2) {
        float sign = static_cast<float>(side);
        auto at = [&](float fromCentre, float v) { return Vec2{CENTRE_U + sign * fromCentre, v}; };
        // Inlane and outlane guides.
        table.segmentShadow(at(0.37f, 1.40f), at(0.37f, 1.66f), 0.007f);
        table.segmentShadow(at(0.37f, 1.66f), at(0.17f, 1.80f), 0.007f);
        table.segment(at(0.37f, 1.40f), at(0.37f, 1.66f), 0.007f, plain(METAL));
        table.segment(at(0.37f, 1.66f), at(0.17f, 1.80f), 0.007f, plain(METAL));
        // Slingshot: a coloured plastic over the kicker, a red rubber on the side facing the
        // centre, and a bulb beneath the plastic.
        std::vector<Vec2> sling = {at(0.27f, 1.50f), at(0.27f, 1.66f), at(0.16f, 1.72f)};
        std::vector<Vec2> cover = {at(0.285f, 1.47f), at(0.285f, 1.68f), at(0.14f, 1.745f)};
        table.polygonShadow(cover);
        table.segment(at(0.27f, 1.50f), at(0.16f, 1.72f), 0.011f, plain(RUBBER_RED));
        table.polygon(cover, glowing(rgb(0.70f, 0.55f, 0.12f), rgb(0.18f, 0.12f, 0.02f),
                                     TableLight::Slingshots));
        table.polygon(sling, glowing(rgb(0.85f, 0.72f, 0.25f), rgb(0.30f, 0.20f, 0.04f),
                                     TableLight::Slingshots));
        for (Vec2 post : sling) {
            table.circle(post, 0.014f, plain(RUBBER_RED));
            table.circle(post, 0.008f, plain(POST_WHITE));
        }
        // Flipper: tapered bat with a red rubber edge.
        Vec2 pivot = at(0.165f, 1.80f), tip = at(0.045f, 1.865f);
        table.segmentShadow(pivot, tip, 0.024f);
        table.paint(
            std::min(pivot.x, tip.x) - 0.03f, 1.76f, std::max(pivot.x, tip.x) + 0.03f, 1.90f,
            [&](Vec2 point) { return sdTaperedSegment(point, pivot, tip, 0.026f, 0.012f); },
            plain(RUBBER_RED));
        table.paint(
            std::min(pivot.x, tip.x) - 0.03f, 1.76f, std::max(pivot.x, tip.x) + 0.03f, 1.90f,
            [&](Vec2 point) { return sdTaperedSegment(point, pivot, tip, 0.020f, 0.007f); },
            plain(rgb(0.86f, 0.85f, 0.82f)));
        table.circle(pivot, 0.007f, plain(rgb(0.30f, 0.30f, 0.32f)));
        // Posts along the lower playfield.
        for (Vec2 post : {at(0.37f, 1.40f), at(0.30f, 1.25f), at(0.18f, 0.62f)}) {
            table.circleShadow(post, 0.013f);
            table.circle(post, 0.013f, plain(RUBBER_RED));
            table.circle(post, 0.007f, plain(POST_WHITE));
        }
    }
    // Apron over the drain.
    table.paint(
        0.02f, 1.90f, SHOOTER_WALL_U, 2.0f,
        [](Vec2 point) {
            float apron = sdBox(point, Vec2{CENTRE_U, 1.975f}, Vec2{0.44f, 0.045f}, 0.01f);
            float drain = sdBox(point, Vec2{CENTRE_U, 1.93f}, Vec2{0.07f, 0.05f}, 0.02f);
            return std::max(apron, -drain);
        },
        plain(rgb(0.30f, 0.32f, 0.38f)));
}

void drawTitleAndPlastics(TableCanvas& table, const Font& font) {
    // Backing plate and the title.
    table.paint(
        CENTRE_U - 0.36f, 0.82f, CENTRE_U + 0.36f, 0.98f,
        [](Vec2 point) {
            return sdBox(point, Vec2{CENTRE_U, 0.90f}, Vec2{0.34f, 0.065f}, 0.03f);
        },
        [](Vec2 point, float) {
            float down = 0.5f + 0.5f * (point.y - 0.835f) / 0.13f;
            return plain(lerp(rgb(0.06f, 0.02f, 0.10f), rgb(0.14f, 0.03f, 0.18f), down));
        });
    table.text(font, "VELORIN", Vec2{CENTRE_U + 0.004f, 0.904f}, 0.085f, 0.60f,
               plain(rgb(0.05f, 0.0f, 0.0f)));
    table.text(
        font, "VELORIN", Vec2{CENTRE_U, 0.90f}, 0.085f, 0.60f,
        glowing(rgb(0.92f, 0.62f, 0.12f), rgb(0.25f, 0.14f, 0.02f), TableLight::GiPlayfield));
    table.text(font, "LIGHTING SIMULATION", Vec2{CENTRE_U, 1.01f}, 0.022f, 0.5f,
               plain(rgb(0.80f, 0.80f, 0.85f)));

    // Plastics beside the bumpers, lit from below.
    for (int side = -1; side <= 1; side += 2) {
        float sign = static_cast<float>(side);
        std::vector<Vec2> shape = {
            Vec2{CENTRE_U + sign * 0.20f, 0.33f}, Vec2{CENTRE_U + sign * 0.31f, 0.36f},
            Vec2{CENTRE_U + sign * 0.30f, 0.50f}, Vec2{CENTRE_U + sign * 0.24f, 0.46f}};
        table.polygonShadow(shape);
        table.polygon(shape, glowing(rgb(0.25f, 0.50f, 0.80f), rgb(0.05f, 0.12f, 0.22f),
                                     TableLight::GiPlayfield));
    }
}

struct PointLight {
    Vec2 position;
    float height;
    Color power;
};

// Irradiance on the table from a small bulb at `height` above it (cosine-weighted falloff).
inline float bulbFalloff(Vec2 point, const PointLight& light) {
    Vec2 offset = point - light.position;
    float distanceSquared = dot(offset, offset) + light.height * light.height;
    return light.height / (distanceSquared * std::sqrt(distanceSquared));
}

// A general-illumination bulb and the string it is wired to in the sample table.
struct GiBulb {
    PointLight bulb;
    TableLight string;
};

// In the demo's order, which fixes the order of its sums.
std::vector<GiBulb> generalIlluminationBulbs() {
    std::vector<GiBulb> bulbs;
    const Color warm = rgb(1.0f, 0.78f, 0.50f);
    for (int row = 0; row < 9; ++row) {
        float v = 0.30f + 0.17f * row;
        bulbs.push_back({{Vec2{0.065f, v}, 0.06f, warm * 0.0085f}, TableLight::GiLeft});
        bulbs.push_back(
            {{Vec2{SHOOTER_WALL_U - 0.03f, v}, 0.06f, warm * 0.0085f}, TableLight::GiRight});
    }
    // Under the plastics: bumper area, slingshots, top lanes, title.
    const TableLight playfield = TableLight::GiPlayfield;
    bulbs.push_back({{Vec2{CENTRE_U - 0.25f, 0.42f}, 0.06f, warm * 0.020f}, playfield});
    bulbs.push_back({{Vec2{CENTRE_U + 0.25f, 0.42f}, 0.06f, warm * 0.020f}, playfield});
    bulbs.push_back({{Vec2{CENTRE_U, 0.52f}, 0.08f, warm * 0.030f}, playfield});
    bulbs.push_back(
        {{Vec2{CENTRE_U - 0.25f, 1.60f}, 0.06f, warm * 0.020f}, TableLight::Slingshots});
    bulbs.push_back(
        {{Vec2{CENTRE_U + 0.25f, 1.60f}, 0.06f, warm * 0.020f}, TableLight::Slingshots});
    bulbs.push_back({{Vec2{CENTRE_U, 0.20f}, 0.08f, warm * 0.020f}, playfield});
    bulbs.push_back({{Vec2{CENTRE_U - 0.2f, 0.88f}, 0.12f, warm * 0.035f}, playfield});
    bulbs.push_back({{Vec2{CENTRE_U + 0.2f, 0.88f}, 0.12f, warm * 0.035f}, playfield});
    bulbs.push_back({{Vec2{CENTRE_U, 1.30f}, 0.15f, warm * 0.050f}, playfield});
    return bulbs;
}

Color environmentIrradiance(Vec2 point) {
    // Dim, cool and even, a little darker towards the cabinet edges.
    float edge =
        smoothstep(0.0f, 0.25f,
                   std::min(std::min(point.x, 1.0f - point.x), std::min(point.y, 2.0f - point.y)));
    float brightness = 0.80f + 0.20f * edge;
    return rgb(0.26f, 0.31f, 0.42f) * brightness;
}

const Vec2 DOME_1{0.13f, 0.36f}, DOME_2{0.80f, 0.33f};
const Vec2 BUMPER_CENTRES[3] = {Vec2{CENTRE_U - 0.13f, 0.45f}, Vec2{CENTRE_U + 0.13f, 0.45f},
                                Vec2{CENTRE_U, 0.60f}};
const TableLight BUMPER_LIGHTS[3] = {TableLight::Bumper1, TableLight::Bumper2, TableLight::Bumper3};
constexpr float BUMPER_RADIUS = 0.065f;

// Each flasher: a hot core just above the dome and a broad flood over its side of the table.
const PointLight FLASHER_1_CORE{DOME_1, 0.06f, rgb(0.010f, 0.0015f, 0.0008f)};
const PointLight FLASHER_1_FLOOD{DOME_1 + Vec2{0.06f, 0.12f}, 0.22f, rgb(0.20f, 0.035f, 0.02f)};
const PointLight FLASHER_2_CORE{DOME_2, 0.06f, rgb(0.0070f, 0.0085f, 0.010f)};
const PointLight FLASHER_2_FLOOD{DOME_2 + Vec2{-0.06f, 0.12f}, 0.22f, rgb(0.11f, 0.14f, 0.19f)};

// Light of one flasher at a point: its hot core plus its flood.
Color flasherIrradiance(Vec2 point, const PointLight& core, const PointLight& flood) {
    return core.power * bulbFalloff(point, core) + flood.power * bulbFalloff(point, flood);
}

void storeRgb(float* destination, const Color& colour) {
    destination[0] = colour.r;
    destination[1] = colour.g;
    destination[2] = colour.b;
}

// Every part of the table in drawing order (later parts cover earlier ones).
void drawTable(TableCanvas& table, const Font& font) {
    drawBase(table);
    drawRails(table);
    drawLanesAndInserts(table);
    for (int bumper = 0; bumper < 3; ++bumper) {
        drawBumper(table, BUMPER_CENTRES[bumper], BUMPER_RADIUS, BUMPER_LIGHTS[bumper]);
    }
    drawTitleAndPlastics(table, font);
    drawSlingshotsAndFlippers(table);
    drawFlasherDome(table, DOME_1, 0.045f, rgb(0.70f, 0.12f, 0.10f), rgb(1.0f, 0.18f, 0.10f), true);
    drawFlasherDome(table, DOME_2, 0.045f, rgb(0.60f, 0.70f, 0.90f), rgb(0.75f, 0.88f, 1.0f),
                    false);
}

// The bulbs of one sample-table light (none for the environment, which lights everything).
std::vector<PointLight> tableLightBulbs(TableLight light) {
    std::vector<PointLight> bulbs;
    for (const GiBulb& bulb : generalIlluminationBulbs()) {
        if (bulb.string == light) {
            bulbs.push_back(bulb.bulb);
        }
    }
    for (int bumper = 0; bumper < 3; ++bumper) {
        if (BUMPER_LIGHTS[bumper] == light) {
            // A bulb under the cap: it lights the cap's rim and a small pool around the skirt.
            bulbs.push_back({BUMPER_CENTRES[bumper], 0.05f, rgb(1.0f, 0.65f, 0.40f) * 0.005f});
        }
    }
    for (const InsertPart& part : insertParts()) {
        if (part.light == light) {
            // A small bulb under the insert spills a little of its colour around it.
            bulbs.push_back({insertBulbPosition(part), 0.03f, part.colour * 0.00035f});
        }
    }
    if (light == TableLight::Flasher1) {
        bulbs.push_back(FLASHER_1_CORE);
        bulbs.push_back(FLASHER_1_FLOOD);
    } else if (light == TableLight::Flasher2) {
        bulbs.push_back(FLASHER_2_CORE);
        bulbs.push_back(FLASHER_2_FLOOD);
    }
    return bulbs;
}

}  // namespace

int lightMapWidth(int height) {
    return height / 2;
}

LightMaps renderLightMaps(int height, const Font& font) {
    TableCanvas table(height, CanvasRecords::DemoMaps);
    drawTable(table, font);

    const std::vector<GiBulb> bulbs = generalIlluminationBulbs();
    const int width = table.width(), tall = table.height();
    LightMaps maps;
    for (FloatRgb* map : {&maps.env, &maps.gi, &maps.flasher1, &maps.flasher2}) {
        map->width = width;
        map->height = tall;
        map->values.assign(static_cast<size_t>(width) * tall * 3, 0.0f);
    }
    const float pixelToTable = 1.0f / table.unit();
    for (int y = 0; y < tall; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec2 point{(x + 0.5f) * pixelToTable, (y + 0.5f) * pixelToTable};
            const Color& albedo = table.albedo().at(x, y);
            size_t first = (static_cast<size_t>(y) * width + x) * 3;

            Color giLight{0, 0, 0, 1};
            for (const GiBulb& bulb : bulbs) {
                giLight += bulb.bulb.power * bulbFalloff(point, bulb.bulb);
            }
            storeRgb(&maps.env.values[first], albedo * environmentIrradiance(point));
            storeRgb(&maps.gi.values[first], albedo * giLight + table.giGlow().at(x, y));
            storeRgb(&maps.flasher1.values[first],
                     albedo * flasherIrradiance(point, FLASHER_1_CORE, FLASHER_1_FLOOD) +
                         table.flasher1Glow().at(x, y));
            storeRgb(&maps.flasher2.values[first],
                     albedo * flasherIrradiance(point, FLASHER_2_CORE, FLASHER_2_FLOOD) +
                         table.flasher2Glow().at(x, y));
        }
    }
    return maps;
}

Image renderTableAlbedo(int height, const Font& font) {
    TableCanvas table(height, CanvasRecords::Albedo);
    drawTable(table, font);
    return std::move(table.albedo());
}

FloatRgb renderTableLight(TableLight light, const Image& albedo, const Font& font) {
    const int tall = albedo.height();
    TableCanvas table(tall, CanvasRecords::OneLightGlow, static_cast<int>(light));
    drawTable(table, font);
    const Image& glow = table.lightGlow();
    const std::vector<PointLight> bulbs = tableLightBulbs(light);
    const bool environment = light == TableLight::Environment;

    FloatRgb map;
    map.width = table.width();
    map.height = tall;
    map.values.assign(static_cast<size_t>(map.width) * tall * 3, 0.0f);
    const float pixelToTable = 1.0f / table.unit();
    for (int y = 0; y < tall; ++y) {
        for (int x = 0; x < map.width; ++x) {
            Vec2 point{(x + 0.5f) * pixelToTable, (y + 0.5f) * pixelToTable};
            Color irradiance{0, 0, 0, 1};
            if (environment) {
                irradiance = environmentIrradiance(point);
            }
            for (const PointLight& bulb : bulbs) {
                irradiance += bulb.power * bulbFalloff(point, bulb);
            }
            storeRgb(&map.values[(static_cast<size_t>(y) * map.width + x) * 3],
                     albedo.at(x, y) * irradiance + glow.at(x, y));
        }
    }
    return map;
}

std::vector<TableLightSpot> tableLightSpots(TableLight light) {
    std::vector<TableLightSpot> spots;
    for (const PointLight& bulb : tableLightBulbs(light)) {
        // A bulb lights most of its pool within about twice its height.
        spots.push_back({bulb.position.x, bulb.position.y, std::max(0.08f, 2.0f * bulb.height)});
    }
    return spots;
}

FloatRgb mixLightMaps(const LightMaps& maps, float env, float gi, float flasher1, float flasher2) {
    FloatRgb out;
    out.width = maps.env.width;
    out.height = maps.env.height;
    out.values.resize(maps.env.values.size());
    for (size_t i = 0; i < out.values.size(); ++i) {
        float sum = maps.env.values[i] * env + maps.gi.values[i] * gi +
                    maps.flasher1.values[i] * flasher1 + maps.flasher2.values[i] * flasher2;
        out.values[i] = std::pow(clamp01(sum), 0.45f);
    }
    return out;
}

}  // namespace assettool

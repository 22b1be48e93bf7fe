#pragma once
// The app's look: colours, sizes and small builders for the nodes that the
// screen setups and templates are made of. Sizes are reference pixels of
// the 1080 x 1920 portrait canvas.

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/render/DrawList.h"

#include <string>

namespace engine {
class Text;
class Image;
class Button;
} // namespace engine

namespace theme {

inline constexpr engine::Color kBackground = engine::Color::Rgb(0xFB, 0xF6, 0xEE);
inline constexpr engine::Color kSurface = engine::Color::Rgb(0xFF, 0xFF, 0xFF);
inline constexpr engine::Color kInk = engine::Color::Rgb(0x1E, 0x2A, 0x3A);
inline constexpr engine::Color kInkSoft = engine::Color::Rgb(0x5B, 0x67, 0x78);
inline constexpr engine::Color kPrimary = engine::Color::Rgb(0xE0, 0x6C, 0x2B);
inline constexpr engine::Color kPrimaryDark = engine::Color::Rgb(0xB8, 0x52, 0x1C);
inline constexpr engine::Color kAccent = engine::Color::Rgb(0x1F, 0x6F, 0x78);
inline constexpr engine::Color kAccentSoft = engine::Color::Rgb(0xD9, 0xEC, 0xEA);
inline constexpr engine::Color kDivider = engine::Color::Rgb(0xE4, 0xDC, 0xD0);
inline constexpr engine::Color kScrim = engine::Color::Rgb(0x10, 0x18, 0x24, 0x99);
inline constexpr engine::Color kOnPrimary = engine::Color::Rgb(0xFF, 0xFF, 0xFF);
// Dark glass over the camera or video picture: bars, round buttons, hints;
// the dense one under longer text.
inline constexpr engine::Color kGlass{0.06f, 0.09f, 0.14f, 0.72f};
inline constexpr engine::Color kGlassDense{0.06f, 0.09f, 0.14f, 0.85f};
// Nothing shown: a node that only takes presses, or only holds others.
inline constexpr engine::Color kClear{0.0f, 0.0f, 0.0f, 0.0f};

constexpr engine::Color WithAlpha(engine::Color c, float alpha) {
    c.a = alpha;
    return c;
}

inline constexpr float kCorner = 28.0f;

engine::TextStyle Style(float size, engine::eFont font = engine::eFont::Regular, engine::Color color = kInk,
                        engine::eTextAlign align = engine::eTextAlign::MiddleCenter);

// A child with a rectangle and an optional colour fill.
engine::Node& Panel(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                    engine::Color fill, float corner = 0.0f);
// A child holding a label.
engine::Text& Label(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                    const std::string& text, const engine::TextStyle& style);
// A rounded button with a caption label (child "Label").
engine::Button& Button(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                       engine::Color fill, const engine::TextStyle& caption, engine::Text** label = nullptr);

} // namespace theme

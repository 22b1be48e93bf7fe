#include "scenes/Spinner.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <cmath>

namespace scenes {

namespace {
constexpr double kTurnsPerSecond = 1.2;
}

void Spinner::Draw(engine::DrawContext& ctx) {
    const engine::Rect r = GetNode().layoutRect;
    const engine::Vec2 c = r.Center();
    const float radius = std::min(r.w, r.h) * 0.38f;
    const float dot = std::min(r.w, r.h) * 0.12f;
    const int count = 10;
    const double turn = engine::Time::Now() * kTurnsPerSecond;
    const int lead = static_cast<int>(std::fmod(turn, 1.0) * count);
    // The picture changes only when the lead dot moves on: a frame then, and
    // none in between (only the spinner's own box is drawn again).
    engine::Runtime::Get().RequestFrameAt((std::floor(turn * count) + 1.0) / (count * kTurnsPerSecond));
    for (int i = 0; i < count; ++i) {
        const float a = static_cast<float>(i) / count * 6.2831853f;
        const int age = (lead - i + count) % count;
        engine::Color col = color;
        col.a *= 1.0f - static_cast<float>(age) / count * 0.85f;
        const engine::Rect d{c.x + std::sin(a) * radius - dot / 2, c.y - std::cos(a) * radius - dot / 2, dot,
                             dot};
        ctx.FillRect(d, col, dot / 2);
    }
}

} // namespace scenes

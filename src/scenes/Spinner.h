#pragma once
// Spinner: a ring of dots turning with the frame clock, for waiting states.

#include "engine/ui/Graphic.h"

namespace scenes {

class Spinner : public engine::Graphic {
public:
    Spinner() { raycastTarget = false; }
    void Draw(engine::DrawContext& ctx) override;
};

} // namespace scenes

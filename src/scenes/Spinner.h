#pragma once
// Spinner: a ring of dots turning with the frame clock, for waiting states.
// Its lead dot moves on twelve times a second; it asks for a frame just
// then, so a waiting screen redraws only that often.

#include "engine/ui/Graphic.h"

namespace scenes {

class Spinner : public engine::Graphic {
  public:
    Spinner() { raycastTarget = false; }
    void Draw(engine::DrawContext& ctx) override;
};

} // namespace scenes

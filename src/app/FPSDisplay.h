#pragma once
// FPSDisplay: writes the smoothed frame time and frame rate in red in the
// top left corner, in the immediate-mode GUI pass. The average is an
// exponential moving average (weight 0.1 for the newest frame) of the real
// frame durations, starting at 0.

#include "engine/core/Component.h"

#include <string>

class FPSDisplay : public engine::Component {
  public:
    float deltaTime = 0.0f;

    // "16.7 ms (60 fps)" for a smoothed frame time of 1/60 second.
    static std::string Format(float smoothedDeltaTime);

  private:
    void OnUpdate() override;
    void OnGui(engine::Gui& gui) override;
};

// A component without fields or behaviour; its node is unaffected by it.
class ImageFitter : public engine::Component {};

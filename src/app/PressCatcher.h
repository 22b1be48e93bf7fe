#pragma once
// PressCatcher: an invisible layer over the whole canvas that takes the
// first press beginning within kWindow seconds of its creation, and with
// it the release, then goes. Put where a dialog vanished by itself (not by
// the reader's hand), so that a tap aimed at the dialog does not land on
// what was beneath it. A press already held when it appears is waited out.

#include "engine/core/Component.h"

class PressCatcher : public engine::Component {
  public:
    static constexpr double kWindow = 0.5; // seconds of frame clock

    // A new catcher as the last child of `canvas`.
    static PressCatcher& Create(engine::Node& canvas);

  private:
    void OnCreate() override;
    void OnUpdate() override;

    double m_createdAt = 0.0;
};

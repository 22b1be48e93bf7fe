#pragma once
// RequestPermissionsScript: asks for the camera permission before its first
// frame unless it has been granted already.

#include "engine/core/Component.h"

class RequestPermissionsScript : public engine::Component {
  private:
    void OnStart() override;
};

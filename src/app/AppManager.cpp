#include "app/AppManager.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/sys/Permissions.h"

void AppManager::OnCreate() {
    if (!s_instance)
        s_instance = this;
    else if (s_instance.Get() != this)
        GetNode().Destroy(); // a copy from a reload of the first screen
    GetNode().KeepAcrossLoads();
    engine::Time::SetTargetFrameRate(60);
    engine::Permissions::RequestUserPermission(engine::kCameraPermission);
}

void AppManager::OnDestroy() {
    if (s_instance.Get() == this)
        s_instance.Reset();
}

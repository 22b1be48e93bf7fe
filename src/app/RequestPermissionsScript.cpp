/*
 * The grant is checked first, so a request goes out only while it is missing.
 */
#include "app/RequestPermissionsScript.h"

#include "engine/sys/Permissions.h"

void RequestPermissionsScript::OnStart() {
    if (!engine::Permissions::HasUserAuthorizedPermission(engine::kCameraPermission))
        engine::Permissions::RequestUserPermission(engine::kCameraPermission);
}

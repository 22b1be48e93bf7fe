#pragma once
// Permissions: runtime permissions by name ("android.permission.CAMERA").
// On the desktop a request is granted at once, unless the launcher (or a
// test) denies that permission.

#include <string>

namespace engine {

class Permissions {
  public:
    static bool HasUserAuthorizedPermission(const std::string& permission);
    static void RequestUserPermission(const std::string& permission);
    // How many requests were made (tests).
    static int RequestCount(const std::string& permission);

    static void SetDenied(const std::string& permission, bool denied);
    // Forgets every grant, denial and count (tests).
    static void Reset();
};

inline const std::string kCameraPermission = "android.permission.CAMERA";

} // namespace engine

/*
 * Answers permission calls from one process-wide State in memory: a request is counted, then
 * granted or refused by the denied set, without asking the platform.
 */
#include "engine/sys/Permissions.h"

#include "engine/core/Log.h"

#include <map>
#include <set>

namespace engine {

namespace {
struct State {
    std::set<std::string> granted;
    std::set<std::string> denied;
    std::map<std::string, int> requests;
};
State& S() {
    static State s;
    return s;
}
} // namespace

bool Permissions::HasUserAuthorizedPermission(const std::string& p) {
    return S().granted.count(p) > 0;
}

void Permissions::RequestUserPermission(const std::string& p) {
    ++S().requests[p];
    if (S().denied.count(p)) {
        Log::Info("Permission denied: " + p);
        return;
    }
    S().granted.insert(p);
}

int Permissions::RequestCount(const std::string& p) {
    auto it = S().requests.find(p);
    return it == S().requests.end() ? 0 : it->second;
}

// Denying also revokes an earlier grant, so a name is never in both sets. Lifting a denial grants
// nothing; the next request does.
void Permissions::SetDenied(const std::string& p, bool denied) {
    if (denied) {
        S().denied.insert(p);
        S().granted.erase(p);
    } else {
        S().denied.erase(p);
    }
}

void Permissions::Reset() {
    S() = State{};
}

} // namespace engine

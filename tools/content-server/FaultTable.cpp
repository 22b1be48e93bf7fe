#include "FaultTable.h"

namespace contentserver {

void FaultTable::Set(std::string path, Fault fault) {
    std::lock_guard lock(mutex);
    faults.insert_or_assign(std::move(path), std::move(fault));
}

void FaultTable::SetForAllPaths(Fault fault) {
    std::lock_guard lock(mutex);
    allPathsFault = std::move(fault);
}

void FaultTable::Clear(std::string_view path) {
    std::lock_guard lock(mutex);
    if (auto it = faults.find(path); it != faults.end()) {
        faults.erase(it);
    }
}

void FaultTable::ClearAll() {
    std::lock_guard lock(mutex);
    faults.clear();
    allPathsFault.reset();
}

std::optional<Fault> FaultTable::For(std::string_view path) const {
    std::lock_guard lock(mutex);
    if (auto it = faults.find(path); it != faults.end()) {
        return it->second;
    }
    return allPathsFault;
}

std::optional<Fault> FaultTable::ForCountedRequest(std::string_view path) const {
    std::optional<Fault> fault = For(path);
    if (fault && RequestCount(path) <= fault->afterRequests) {
        return std::nullopt;
    }
    return fault;
}

std::optional<Fault> FaultTable::Take(std::string_view path, bool isGet) {
    std::lock_guard lock(mutex);
    auto own = faults.find(path);
    std::optional<Fault>* shared = own == faults.end() ? &allPathsFault : nullptr;
    Fault* fault = own != faults.end() ? &own->second : (allPathsFault ? &*allPathsFault : nullptr);
    if (!fault) {
        return std::nullopt;
    }
    if (fault->afterRequests > 0) {
        const auto counted = requestCounts.find(path);
        if (counted == requestCounts.end() || counted->second <= fault->afterRequests) {
            return std::nullopt;
        }
    }
    if (!fault->onlyFirstGets) {
        return *fault;
    }
    if (!isGet || *fault->onlyFirstGets <= 0) {
        return std::nullopt;
    }
    Fault taken = *fault;
    if (--*fault->onlyFirstGets == 0) {
        if (shared) {
            shared->reset();
        } else {
            faults.erase(own);
        }
    }
    return taken;
}

void FaultTable::CountRequest(std::string_view path) {
    std::lock_guard lock(mutex);
    ++totalRequests;
    if (auto it = requestCounts.find(path); it != requestCounts.end()) {
        ++it->second;
    } else {
        requestCounts.emplace(std::string(path), 1);
    }
}

std::size_t FaultTable::RequestCount(std::string_view path) const {
    std::lock_guard lock(mutex);
    auto it = requestCounts.find(path);
    return it == requestCounts.end() ? 0 : it->second;
}

std::size_t FaultTable::TotalRequestCount() const {
    std::lock_guard lock(mutex);
    return totalRequests;
}

void FaultTable::ResetRequestCounts() {
    std::lock_guard lock(mutex);
    requestCounts.clear();
    totalRequests = 0;
}

} // namespace contentserver

#pragma once
// Atomics: the few atomic operations shared state between the main thread and
// pool workers is built from, named after what the callers do with them.
//
//   CompareExchange  full barrier (sequentially consistent); returns the value
//                    the variable held before, whether or not it was replaced
//   VolatileWrite    release store: everything written before it is visible
//                    to a thread that reads the new value with VolatileRead
//   VolatileRead     acquire load
//
// They work on any lock-free std::atomic (32-bit flags, booleans).

#include <atomic>
#include <cstdint>

namespace engine {

// Stores `desired` if the variable holds `expected`; returns the previous value.
template <class T> T CompareExchange(std::atomic<T>& target, T desired, T expected) {
    static_assert(std::atomic<T>::is_always_lock_free, "CompareExchange is meant for lock-free flags");
    // On failure compare_exchange_strong writes the current value into `expected`;
    // on success `expected` already holds the previous value.
    target.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
    return expected;
}

template <class T> void VolatileWrite(std::atomic<T>& target, T value) {
    target.store(value, std::memory_order_release);
}

template <class T> T VolatileRead(const std::atomic<T>& target) {
    return target.load(std::memory_order_acquire);
}

// The 32-bit forms, so that callers can pass integer literals without naming
// the type (CompareExchange(flag, 0, 1)).
inline std::int32_t CompareExchange(std::atomic<std::int32_t>& target, std::int32_t desired,
                                    std::int32_t expected) {
    return CompareExchange<std::int32_t>(target, desired, expected);
}
inline void VolatileWrite(std::atomic<std::int32_t>& target, std::int32_t value) {
    VolatileWrite<std::int32_t>(target, value);
}
inline std::int32_t VolatileRead(const std::atomic<std::int32_t>& target) {
    return VolatileRead<std::int32_t>(target);
}

} // namespace engine

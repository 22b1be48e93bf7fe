#pragma once
// FrameBudget: a share of each frame for a frame task that walks a long
// list on the main thread, so that the walk spreads over frames instead of
// holding one up. The task asks after each item and, once the share is
// spent, waits for the next frame:
//
//   engine::FrameBudget budget;           // 4 ms a frame
//   for (auto& book : books) {
//       ...;
//       if (budget.Spent())
//           co_await engine::NextFrame(); // the share starts again
//   }
//
// The clock is read only every few items, so asking costs next to nothing.

#include <chrono>

namespace engine {

class FrameBudget {
  public:
    explicit FrameBudget(std::chrono::microseconds share = std::chrono::microseconds(4000))
        : m_share(share) {}

    // True when the share is spent; the next call after that starts a new one.
    bool Spent() {
        if (m_spent) {
            m_spent = false;
            m_start = Clock::now();
            m_calls = 0;
        }
        if (++m_calls % kCallsPerLook != 0)
            return false;
        m_spent = Clock::now() - m_start >= m_share;
        return m_spent;
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr unsigned kCallsPerLook = 32;
    std::chrono::microseconds m_share;
    Clock::time_point m_start = Clock::now();
    unsigned m_calls = 0;
    bool m_spent = false;
};

} // namespace engine

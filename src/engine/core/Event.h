#pragma once
// Event<Args...>: a multicast callback. AddListener returns an id that
// RemoveListener takes. Invoke calls the listeners of the moment, in the
// order they were added, over a copy: a listener may add or remove
// listeners (itself included) without disturbing this call.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = std::uint64_t;

template <class... Args> class Event {
  public:
    ListenerId AddListener(std::function<void(Args...)> fn) {
        const ListenerId id = m_next++;
        m_listeners.push_back({id, std::move(fn)});
        return id;
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    std::size_t ListenerCount() const { return m_listeners.size(); }

    void Invoke(Args... args) const {
        auto copy = m_listeners;
        for (auto& e : copy) {
            // Skip listeners removed by an earlier listener of this call.
            bool present = false;
            for (auto& cur : m_listeners)
                present |= cur.id == e.id;
            if (present && e.fn)
                e.fn(args...);
        }
    }

  private:
    struct Entry {
        ListenerId id;
        std::function<void(Args...)> fn;
    };
    std::vector<Entry> m_listeners;
    ListenerId m_next = 1;
};

} // namespace engine

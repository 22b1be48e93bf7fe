// QDispatcher's throughput: threads post small actions with RunOnMainThread
// while the main thread runs frame steps until every action has run.
// Baseline: the plainest form of the same hand-over, a mutex around a vector
// that the main thread swaps out and runs. Cases: 1 and 8 posting threads.
// The ratio (dispatcher / baseline) is the number to watch: close to 1.
// Run: build/release/bench/bench_DispatcherThroughput

#include "RatioReporter.h"

#include "qr/QDispatcher.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kActions = 200000;

class MutexQueue {
  public:
    void Post(std::function<void()> a) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(a));
    }
    void Drain() {
        {
            std::lock_guard lock(m_mutex);
            m_items.swap(m_running);
        }
        for (auto& a : m_running)
            a();
        m_running.clear();
    }

  private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_items, m_running;
};

template <class PostFn, class StepFn> void Run(benchmark::State& state, PostFn post, StepFn step) {
    const int threads = static_cast<int>(state.range(0));
    const int perThread = kActions / threads;
    const int total = perThread * threads;
    for (auto _ : state) {
        int done = 0; // main thread only
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back([&] {
                for (int i = 0; i < perThread; ++i)
                    post([&done] { ++done; });
            });
        while (done < total)
            step();
        for (auto& p : posters)
            p.join();
    }
    state.SetItemsProcessed(state.iterations() * total);
}

void QDispatcherPosts(benchmark::State& state) {
    Run(
        state, [](std::function<void()> a) { QDispatcher::RunOnMainThread(std::move(a)); },
        [] { QDispatcher::Step(); });
}

void MutexVectorPosts(benchmark::State& state) {
    MutexQueue q;
    Run(
        state, [&q](std::function<void()> a) { q.Post(std::move(a)); }, [&q] { q.Drain(); });
}

} // namespace

BENCHMARK(MutexVectorPosts)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QDispatcherPosts)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("dispatcher / mutex+vector, 1 posting thread", "QDispatcherPosts/1/real_time",
                 "MutexVectorPosts/1/real_time");
    reporter.Add("dispatcher / mutex+vector, 8 posting threads", "QDispatcherPosts/8/real_time",
                 "MutexVectorPosts/8/real_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

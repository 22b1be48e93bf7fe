#pragma once
// RatioReporter: the console report of Google Benchmark, followed by the
// ratio of each measured case to its named baseline from the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // `measured` / `baseline` are full run names ("Copy/1280").
    void Add(std::string label, std::string measured, std::string baseline) {
        m_pairs.push_back({std::move(label), std::move(measured), std::move(baseline)});
    }
    // With repetitions the median is used, otherwise the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_times[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !m_fromMedian.count(name))
                m_times[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_fromMedian.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Pair& p : m_pairs) {
            const auto m = m_times.find(p.measured);
            const auto b = m_times.find(p.baseline);
            if (m == m_times.end() || b == m_times.end() || b->second <= 0)
                continue;
            std::printf("%-52s %6.2f  (%s / %s)\n", p.label.c_str(), m->second / b->second,
                        p.measured.c_str(), p.baseline.c_str());
        }
    }

  private:
    struct Pair {
        std::string label, measured, baseline;
    };
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_times;
    std::set<std::string> m_fromMedian;
};

} // namespace bench

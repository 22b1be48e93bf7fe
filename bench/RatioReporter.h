#pragma once
// RatioReporter: the console report of Google Benchmark, followed by the
// ratio of each measured case to its named baseline from the same run, and
// by each goal the benchmark sets, with the figure beside it.
//
// A goal is a ratio of two runs (AtMost) or a counter of one run
// (CounterAtMost, CounterAtLeast). A goal that is missed, or whose runs are
// missing or ended in an error, fails: ExitCode() is then 1, so that
// bench/run-goals can tell. A plain ratio (Add) sets no goal; when one of its
// runs is missing it says so.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // `measured` / `baseline` are full run names ("Copy/1280").
    void Add(std::string label, std::string measured, std::string baseline) {
        m_pairs.push_back({std::move(label), std::move(measured), std::move(baseline), std::nullopt});
    }
    // The goal: measured / baseline at most `goal`.
    void AtMost(std::string label, std::string measured, std::string baseline, double goal) {
        m_pairs.push_back({std::move(label), std::move(measured), std::move(baseline), goal});
    }
    // The goal: the counter `counter` of run `run` at most (at least) `goal`.
    void CounterAtMost(std::string label, std::string run, std::string counter, double goal) {
        m_counterGoals.push_back({std::move(label), std::move(run), std::move(counter), goal, true});
    }
    void CounterAtLeast(std::string label, std::string run, std::string counter, double goal) {
        m_counterGoals.push_back({std::move(label), std::move(run), std::move(counter), goal, false});
    }

    // With repetitions the median is used, otherwise the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.error_occurred) {
                m_errors[name] = r.error_message;
                continue;
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !m_fromMedian.count(name))) {
                m_times[name] = r.GetAdjustedRealTime();
                for (const auto& [key, counter] : r.counters)
                    m_counters[name][key] = counter.value;
            }
            if (median)
                m_fromMedian.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool headed = false;
        for (const Pair& p : m_pairs) {
            if (!headed)
                std::printf("\n%-62s %8s %8s\n", "ratio", "figure", "goal");
            headed = true;
            const auto m = m_times.find(p.measured);
            const auto b = m_times.find(p.baseline);
            if (m == m_times.end() || b == m_times.end() || b->second <= 0) {
                Missing(p.label, p.goal.has_value(), {p.measured, p.baseline});
                continue;
            }
            const double ratio = m->second / b->second;
            if (p.goal)
                Judge(p.label, ratio, *p.goal, true);
            else
                std::printf("%-62s %8.2f %8s  (%s / %s)\n", p.label.c_str(), ratio, "-", p.measured.c_str(),
                            p.baseline.c_str());
        }
        for (const CounterGoal& g : m_counterGoals) {
            if (!headed)
                std::printf("\n%-62s %8s %8s\n", "figure", "figure", "goal");
            headed = true;
            const auto run = m_counters.find(g.run);
            if (run == m_counters.end() || !run->second.count(g.counter)) {
                Missing(g.label, true, {g.run});
                continue;
            }
            Judge(g.label, run->second.at(g.counter), g.goal, g.atMost);
        }
        if (m_goals > 0)
            std::printf("goals: %d of %d met\n", m_goals - m_missed, m_goals);
        std::fflush(stdout);
    }

    // 0 when every goal was measured and met, otherwise 1.
    int ExitCode() const { return m_missed > 0 ? 1 : 0; }

  private:
    struct Pair {
        std::string label, measured, baseline;
        std::optional<double> goal;
    };
    struct CounterGoal {
        std::string label, run, counter;
        double goal;
        bool atMost;
    };

    void Judge(const std::string& label, double value, double goal, bool atMost) {
        ++m_goals;
        const bool met = atMost ? value <= goal : value >= goal;
        if (!met)
            ++m_missed;
        std::printf("%-62s %8.2f %s%7.2f  %s\n", label.c_str(), value, atMost ? "<=" : ">=", goal,
                    met ? "met" : "MISSED");
    }
    void Missing(const std::string& label, bool isGoal, const std::vector<std::string>& runs) {
        std::string why;
        for (const std::string& run : runs) {
            if (const auto e = m_errors.find(run); e != m_errors.end())
                why += run + ": " + e->second + "; ";
            else if (!m_times.count(run))
                why += run + " did not run; ";
        }
        if (why.empty())
            why = "its baseline took no time";
        if (isGoal) {
            ++m_goals;
            ++m_missed;
        }
        std::printf("%-62s %8s %8s  %s(%s)\n", label.c_str(), "-", "-", isGoal ? "NOT MEASURED " : "",
                    why.c_str());
    }

    std::vector<Pair> m_pairs;
    std::vector<CounterGoal> m_counterGoals;
    std::map<std::string, double> m_times;
    std::map<std::string, std::map<std::string, double>> m_counters;
    std::map<std::string, std::string> m_errors;
    std::set<std::string> m_fromMedian;
    int m_goals = 0;
    int m_missed = 0;
};

} // namespace bench

#pragma once
// Per-frame wall times of two sides timed in turn, for the paired benchmarks: each side's
// median and lowest time and the median of the per-frame ratios, as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

class PerFrameTimes {
public:
    // Runs one frame of both sides, the first side first on every other call: the side that
    // goes second finds the frame in the cache, so they take turns.
    template <class First, class Second>
    void InTurn(First&& first, Second&& second)
    {
        if (m_firstFirst) {
            first();
            second();
        } else {
            second();
            first();
        }
        m_firstFirst = !m_firstFirst;
    }
    // One frame: microseconds of the side measured and of the side it is measured against.
    void Add(double us, double againstUs)
    {
        m_us.push_back(us);
        m_againstUs.push_back(againstUs);
        m_ratios.push_back(us / againstUs);
    }
    // <name>_us_median, <name>_us_min, <against>_us_median, <against>_us_min, <ratio>.
    void Report(benchmark::State& state, const std::string& name, const std::string& against,
                const std::string& ratio) const
    {
        state.counters[name + "_us_median"] = Median(m_us);
        state.counters[name + "_us_min"] = Lowest(m_us);
        state.counters[against + "_us_median"] = Median(m_againstUs);
        state.counters[against + "_us_min"] = Lowest(m_againstUs);
        state.counters[ratio] = Median(m_ratios);
    }
    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    static double Lowest(const std::vector<double>& v)
    {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    }

private:
    std::vector<double> m_us, m_againstUs, m_ratios;
    bool m_firstFirst = true;
};

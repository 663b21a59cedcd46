#pragma once
// A scripted counter query for the monitors' core: counters that can be added,
// their values and instances, and a record of what was read how.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/counters.h"

namespace tw::testing {

struct FakeCounter {
    std::optional<CounterValue> value;  // nothing: the read fails
    std::vector<CounterItem> items;
};

struct FakeCounterLog {
    std::vector<std::string> added;
    std::vector<std::pair<std::string, PercentCap>> array_reads;
    int collects = 0;
};

class FakeCounterQuery : public CounterQuery {
public:
    // `counters` by path; a path not listed cannot be added.
    FakeCounterQuery(std::map<std::string, FakeCounter> counters, FakeCounterLog* log)
        : counters_(std::move(counters)), log_(log) {}

    std::optional<CounterId> add(const std::string& path) override {
        if (!counters_.contains(path)) return std::nullopt;
        log_->added.push_back(path);
        paths_.push_back(path);
        return paths_.size() - 1;
    }
    bool collect() override {
        ++log_->collects;
        return true;
    }
    std::optional<CounterValue> value(CounterId counter, PercentCap) override {
        return counters_.at(path(counter)).value;
    }
    std::vector<CounterItem> items(CounterId counter, PercentCap cap) override {
        log_->array_reads.emplace_back(path(counter), cap);
        return counters_.at(path(counter)).items;
    }

private:
    // Reading a counter that was never added is what ends the process under Wine.
    const std::string& path(CounterId counter) const {
        EXPECT_LT(counter, paths_.size()) << "Zähler nie hinzugefügt";
        return paths_.at(counter);
    }

    std::map<std::string, FakeCounter> counters_;
    std::vector<std::string> paths_;
    FakeCounterLog* log_;
};

inline CounterValue valid(double value) {
    return {kCounterValidData, value};
}

}  // namespace tw::testing

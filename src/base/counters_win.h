#pragma once
// PDH behind the CounterQuery of the monitors.
#include <memory>

#include "base/counters.h"

namespace tw {

// A fresh PDH query; null when pdh.dll or the query cannot be opened.
std::unique_ptr<CounterQuery> open_pdh_query();

}  // namespace tw

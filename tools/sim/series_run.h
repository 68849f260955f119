// dunerig-sim's series runner.
#pragma once

#include <string>

// Rides up to events of the named series' next events (all that are left
// when events is 0), each for at most seconds of race time, and prints the
// standings. The exit status.
int series_run(const std::string& name, int events, double seconds, bool quiet);

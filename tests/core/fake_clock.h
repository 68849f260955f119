// A clock for the main loop's tests: it stands still until a test moves it,
// and sleeping moves it on by the time slept. Seconds.
#pragma once

inline double fake_now;

inline double fake_clock() {
  return fake_now;
}

inline void fake_sleep(double seconds) {
  fake_now += seconds;
}

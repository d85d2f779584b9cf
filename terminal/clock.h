// The clock the terminal's waits and answers are timed by.
#ifndef VELNORDM_TERMINAL_CLOCK_H_
#define VELNORDM_TERMINAL_CLOCK_H_

#include <chrono>

/// Milliseconds of a clock that only goes forward.
inline long long clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#endif  // VELNORDM_TERMINAL_CLOCK_H_

// Whether the tests that stand luit between a Shift-JIS program and a
// UTF-8 terminal can run here.
#ifndef VELNORDM_TESTS_LUIT_CHECK_H_
#define VELNORDM_TESTS_LUIT_CHECK_H_

#include <string>

/// Why the luit found along PATH cannot show a Shift-JIS program in a UTF-8
/// terminal, or "" when it can.
std::string luit_cannot_run();

/// True in continuous integration, where every tool the tests use is there.
bool in_ci();

#endif  // VELNORDM_TESTS_LUIT_CHECK_H_

// UNCOUNTED marks a loop over long text (a byte loop of the display or of
// the recoder) that a fuzzing build leaves out of its coverage counting,
// which would cost the loop many times its work.
#ifndef VELNORDM_TEXT_UNCOUNTED_H_
#define VELNORDM_TEXT_UNCOUNTED_H_

#if defined(__clang__)
#define UNCOUNTED __attribute__((no_sanitize("coverage")))
#else
#define UNCOUNTED
#endif

#endif  // VELNORDM_TEXT_UNCOUNTED_H_

/*
 * Runs undo_input_mapping, and through it typed_byte, over all eight combinations of the three
 * mapping flags.
 */
#include "terminal/typed_ahead.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Each terminal mode, and what the queued bytes CR, LF and a letter were
// typed as.
TEST(TypedAhead, TheTerminalsMappingUndone) {
  // Flags are given by position, cr_to_nl, nl_to_cr, cr_dropped: reordering InputMapping's fields
  // would silently change what each row tests.
  const struct {
    const char* modes;
    InputMapping mapping;
    std::string typed;  // for "\r\na"
  } cases[] = {
      {"none", {false, false, false}, "\r\na"},
      {"ICRNL: LF was Enter", {true, false, false}, "\r\ra"},
      {"INLCR: CR was either, taken as Enter", {false, true, false}, "\r\na"},
      {"ICRNL INLCR: swapped back", {true, true, false}, "\n\ra"},
      {"IGNCR: a LF is a LF", {false, false, true}, "\r\na"},
      {"IGNCR ICRNL: CR dropped before it is mapped", {true, false, true}, "\r\na"},
      {"IGNCR INLCR: a CR can only be a LF", {false, true, true}, "\n\na"},
      {"all three", {true, true, true}, "\n\na"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modes);
    // Made anew for each row, since the call rewrites it in place; under {true, true, false} it
    // becomes "\n\ra".
    std::string bytes = "\r\na";
    undo_input_mapping(&bytes[0], bytes.size(), c.mapping);
    EXPECT_EQ(bytes, c.typed);
  }
}

}  // namespace

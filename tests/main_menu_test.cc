#include <gtest/gtest.h>
#include "tests/pty_driver.h"
TEST(MainMenu, Placeholder) {}

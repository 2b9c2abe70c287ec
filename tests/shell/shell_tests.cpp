#include <gtest/gtest.h>

#include "shell/shell.h"

TEST(Shell, Placeholder) { EXPECT_TRUE(true); }

#include <gtest/gtest.h>

#include "host/module.h"

// The module's resources are linked into this executable, which stands in for the DLL.
int main(int argc, char** argv) {
    moduleInstance = GetModuleHandleA(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

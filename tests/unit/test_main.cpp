// The unit tests' main: the process-wide tables exist before any test, as start-up
// makes them before anything else runs.
#include <gtest/gtest.h>

#include "codec/crc32.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/packed.h"

namespace {

struct StartupTables : testing::Environment {
    void SetUp() override
    {
        FillCrcTable();
        UnpackMessageTable();
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StartupTables);
    return RUN_ALL_TESTS();
}

// The unit tests' main: the process-wide tables exist before any test, as start-up
// makes them before anything else runs, and every test starts and ends with the
// process state and the host seam as a fresh process has them.
#include <gtest/gtest.h>

#include "base/crc32.h"
#include "entry/host_runner.h"
#include "extract/session.h"
#include "platform/host/host_seam.h"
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

// The one place that resets process state around tests; a test resets by hand only
// between runs of its own.
struct FreshProcess : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { Reset(); }
    void OnTestEnd(const testing::TestInfo&) override { Reset(); }
    static void Reset()
    {
        HostResetProcess();
        HostResetSeam();
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StartupTables);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshProcess);
    return RUN_ALL_TESTS();
}

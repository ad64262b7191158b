// Reading inputs: a file is opened without waiting and read only when the
// opened file is a regular one, so a FIFO or a device put in a mesh file's
// place is refused at once instead of blocking the reader.
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "mesh/MeshLoader.h"
#include "tests/support/TestSupport.h"

namespace korvale::mesh {
namespace {

using korvale::test::TempDir;

#ifndef _WIN32
// A FIFO put where a mesh file was found blocked the load for ever.
TEST(MeshLoad, AFifoIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "a.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "a.mem");
    MeshStore store;
    MeshLoad load(store, 0, (dir / "a.mem").string());
    try {
        load.Read();
        ADD_FAILURE() << "a FIFO was read";
    } catch (const MeshError& error) {
        EXPECT_EQ(error.Path(), (dir / "a.mem").string());
        EXPECT_EQ(error.Reason(), "not a regular file");
    }
}
#endif

}  // namespace
}  // namespace korvale::mesh

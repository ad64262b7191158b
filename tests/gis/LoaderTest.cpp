// The loader alone, as the programs link it: GDAL stays out of the process
// until the GIS module is asked for, and a missing module is a clear error.
#include "gis/GisLoader.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace korvale::gis {
namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool Mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}

// First: once loaded, the module stays, whatever directory is named later.
TEST(GisLoader, AMissingModuleIsNamed)
{
    const test::TempDir empty;
    try {
        LoadGisModule(empty.Path());
        FAIL() << "no error";
    } catch (const base::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find((empty.Path() / GisModuleFileName()).string()), std::string::npos) << message;
    }
    EXPECT_FALSE(Mapped("libgdal"));
}

TEST(GisLoader, GdalComesOnlyWithTheModule)
{
#ifndef __linux__
    GTEST_SKIP() << "reads /proc/self/maps";
#endif
    ASSERT_FALSE(Mapped("libgdal"));
    ASSERT_FALSE(Mapped(GisModuleFileName()));
    GisModule& module = LoadGisModule(test::BinDir());
    EXPECT_TRUE(Mapped(GisModuleFileName()));
    EXPECT_TRUE(Mapped("libgdal"));
    EXPECT_TRUE(Mapped("libproj"));
    // Loaded once: the same interface again.
    EXPECT_EQ(&LoadGisModule(test::BinDir()), &module);
    EXPECT_EQ(module.DatumDirectory(), (test::BinDir() / "datum").string());
}

}  // namespace
}  // namespace korvale::gis

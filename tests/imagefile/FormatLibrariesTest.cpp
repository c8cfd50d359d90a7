// libtiff and giflib are loaded when first needed: every function the
// readers call comes from the library loaded, and one that cannot be loaded
// is named in the loader's words rather than crashing a start.
#include "imagefile/GifLibrary.h"
#include "imagefile/TiffLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

::testing::AssertionResult ComesFrom(void* pFunction, const char* pName, const char* pLibrary)
{
    Dl_info where{};
    if (!pFunction || dladdr(pFunction, &where) == 0)
        return ::testing::AssertionFailure() << pName << " was not found";
    if (std::string(where.dli_fname).find(pLibrary) == std::string::npos)
        return ::testing::AssertionFailure() << pName << " comes from " << where.dli_fname;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(FormatLibraries, EveryFunctionComesFromTheLoadedLibrary)
{
    std::string error;
    const TiffLibrary* tiff = Tiff(&error);
    ASSERT_NE(tiff, nullptr) << error;
#define NIMARU_TIFF_CHECK(name) EXPECT_TRUE(ComesFrom(reinterpret_cast<void*>(tiff->name), #name, NIMARU_TIFF_SONAME));
    NIMARU_TIFF_FUNCTIONS(NIMARU_TIFF_CHECK)
#undef NIMARU_TIFF_CHECK
    EXPECT_EQ(Tiff(), tiff) << "loaded once";
    const GifLibrary* gif = Gif(&error);
    ASSERT_NE(gif, nullptr) << error;
#define NIMARU_GIF_CHECK(name) EXPECT_TRUE(ComesFrom(reinterpret_cast<void*>(gif->name), #name, NIMARU_GIF_SONAME));
    NIMARU_GIF_FUNCTIONS(NIMARU_GIF_CHECK)
#undef NIMARU_GIF_CHECK
    EXPECT_EQ(Gif(), gif) << "loaded once";
}

TEST(FormatLibraries, AMissingLibraryOrFunctionIsRefusedWithTheLoadersWords)
{
    struct Case {
        const char* name;
        bool tiff;
        const char* expected;  // a part of the error
    } cases[] = {
        {"libnimaru-no-such-library.so.6", true, "libnimaru-no-such-library.so.6"},
        {"libnimaru-no-such-library.so.7", false, "libnimaru-no-such-library.so.7"},
        // Libraries that are there but are not the one: the first function is missing.
        {"libz.so.1", true, "TIFFSetErrorHandler"},
        {"libz.so.1", false, "DGifOpen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        TiffLibrary tiff;
        GifLibrary gif;
        EXPECT_FALSE(c.tiff ? LoadTiffLibrary(c.name, &tiff, &error) : LoadGifLibrary(c.name, &gif, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

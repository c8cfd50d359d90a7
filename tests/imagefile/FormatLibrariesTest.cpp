// libtiff, giflib, libwebp and libheif are loaded when first needed: every
// function the readers call comes from the library loaded, and one that
// cannot be loaded is named in the loader's words rather than crashing a
// start.
#include "imagefile/GifLibrary.h"
#include "imagefile/HeifLibrary.h"
#include "imagefile/SharedLibrary.h"
#include "imagefile/TiffLibrary.h"
#include "imagefile/WebpLibrary.h"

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
    const WebpLibrary* webp = Webp(&error);
    ASSERT_NE(webp, nullptr) << error;
#define NIMARU_WEBP_CHECK(name) EXPECT_TRUE(ComesFrom(reinterpret_cast<void*>(webp->name), #name, kWebpLibraryName));
    NIMARU_WEBP_FUNCTIONS(NIMARU_WEBP_CHECK)
#undef NIMARU_WEBP_CHECK
#define NIMARU_WEBP_CHECK(name)                                                                                        \
    EXPECT_TRUE(ComesFrom(reinterpret_cast<void*>(webp->name), #name, kWebpDemuxLibraryName));
    NIMARU_WEBPDEMUX_FUNCTIONS(NIMARU_WEBP_CHECK)
#undef NIMARU_WEBP_CHECK
    EXPECT_EQ(Webp(), webp) << "loaded once";
    const HeifLibrary* heif = Heif(&error);
    ASSERT_NE(heif, nullptr) << error;
#define NIMARU_HEIF_CHECK(name) EXPECT_TRUE(ComesFrom(reinterpret_cast<void*>(heif->name), #name, kHeifLibraryName));
    NIMARU_HEIF_FUNCTIONS(NIMARU_HEIF_CHECK)
#undef NIMARU_HEIF_CHECK
    EXPECT_EQ(Heif(), heif) << "loaded once";
}

TEST(FormatLibraries, AMissingLibraryOrFunctionIsRefusedWithTheLoadersWords)
{
    enum class Library { Tiff, Gif, Webp, Heif };
    struct Case {
        Library library;
        const char* name;
        const char* expected;                         // a part of the error
        const char* demuxer = kWebpDemuxLibraryName;  // libwebp's second library
    } cases[] = {
        {Library::Tiff, "libnimaru-no-such-library.so.6", "libnimaru-no-such-library.so.6"},
        {Library::Gif, "libnimaru-no-such-library.so.7", "libnimaru-no-such-library.so.7"},
        {Library::Webp, "libnimaru-no-such-webp.so.7", "libnimaru-no-such-webp.so.7"},
        {Library::Webp, kWebpLibraryName, "libnimaru-no-such-demux.so.2", "libnimaru-no-such-demux.so.2"},
        {Library::Heif, "libnimaru-no-such-heif.so.1", "libnimaru-no-such-heif.so.1"},
        // Libraries that are there but are not the one: the first function is missing.
        {Library::Tiff, "libz.so.1", "TIFFSetErrorHandler"},
        {Library::Gif, "libz.so.1", "DGifOpen"},
        {Library::Webp, "libz.so.1", "WebPGetFeaturesInternal"},
        {Library::Webp, kWebpLibraryName, "WebPDemuxInternal", "libz.so.1"},
        {Library::Heif, "libz.so.1", "heif_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.demuxer);
        std::string error;
        TiffLibrary tiff;
        GifLibrary gif;
        WebpLibrary webp;
        HeifLibrary heif;
        bool loaded = true;
        switch (c.library) {
        case Library::Tiff:
            loaded = LoadTiffLibrary(c.name, &tiff, &error);
            break;
        case Library::Gif:
            loaded = LoadGifLibrary(c.name, &gif, &error);
            break;
        case Library::Webp:
            loaded = LoadWebpLibrary(c.name, c.demuxer, &webp, &error);
            break;
        case Library::Heif:
            loaded = LoadHeifLibrary(c.name, &heif, &error);
            break;
        }
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// A library that calls a function nothing defines (built against another
// library's newer version, say) is refused when it is loaded, naming the
// function, whether the call is its own or that of a library it brings;
// bound only as calls are made, it would end the run at the first call.
TEST(FormatLibraries, ACallThatNothingDefinesRefusesTheLibraryWhenLoaded)
{
    struct Case {
        const char* library;
        const char* function;  // one it defines
        const char* caller;    // a part of the name of the library that calls
    } cases[] = {
        {NIMARU_FIXTURE_GAP, "nimaru_fixture_gap", "nimaru_fixture_gap"},
        {NIMARU_FIXTURE_TOP, "nimaru_fixture_top", "nimaru_fixture_gap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        std::string error;
        CLibraryLoader loader(c.library, &error);
        void (*function)() = nullptr;
        loader.Take(function, c.function);
        EXPECT_FALSE(loader.Complete());
        EXPECT_NE(error.find("undefined symbol: nimaru_fixture_nowhere"), std::string::npos) << error;
        EXPECT_NE(error.find(c.caller), std::string::npos) << error;
        EXPECT_EQ(dlopen(c.library, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "closed again";
    }
}

// libpng is loaded when first needed: every function the reader and writer
// call must come from it, and a library that cannot be loaded is a clear
// refusal of the file rather than a crash or a failed start.
#include "imagefile/PngLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(PngLibrary, EveryFunctionComesFromTheLoadedLibrary)
{
    std::string error;
    const PngLibrary* lib = Png(&error);
    ASSERT_NE(lib, nullptr) << error;
#define NIMARU_PNG_CHECK(name)                                                                                         \
    {                                                                                                                  \
        Dl_info where{};                                                                                               \
        ASSERT_NE(lib->name, nullptr) << #name;                                                                        \
        ASSERT_NE(dladdr(reinterpret_cast<void*>(lib->name), &where), 0) << #name;                                     \
        EXPECT_NE(std::string(where.dli_fname).find(kPngLibraryName), std::string::npos)                               \
            << #name << " comes from " << where.dli_fname;                                                             \
    }
    NIMARU_PNG_FUNCTIONS(NIMARU_PNG_CHECK)
#undef NIMARU_PNG_CHECK
    EXPECT_EQ(Png(), lib) << "loaded once";
}

TEST(PngLibrary, MissingLibraryOrFunctionIsRefusedWithTheLoadersWords)
{
    struct Case {
        const char* name;
        const char* expected;  // a part of the error
    } cases[] = {
        {"libnimaru-no-such-library.so.7", "libnimaru-no-such-library.so.7"},
        // A library that is there but is not libpng: the first function is missing.
        {"libz.so.1", "png_create_read_struct"},
    };
    for (const Case& c : cases) {
        PngLibrary lib;
        std::string error;
        EXPECT_FALSE(LoadPngLibrary(c.name, &lib, &error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

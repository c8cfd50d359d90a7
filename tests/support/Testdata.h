// Where the public test suites lie: NIMARU_TESTDATA, else ../shared/testdata
// beside the project. Tests that read them skip when the folder is missing.
#pragma once

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path TestdataDir()
{
    const char* env = std::getenv("NIMARU_TESTDATA");
    return env ? std::filesystem::path(env) : std::filesystem::path(NIMARU_TESTDATA_DIR);
}

// Writes the seed inputs into a folder: seed_writer DIR
#include "fuzz/Harness.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_writer DIR\n");
        return 2;
    }
    for (const auto& [name, bytes] : SeedInputs())
        std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
}

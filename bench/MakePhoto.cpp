// Writes a photo-like picture as binary PPM: soft shapes and gradients under
// sensor-like noise, so that its JPEG costs what a real photo costs to decode.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_photo WIDTH HEIGHT OUT.ppm\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || w < 1 || h < 1)
        return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    std::mt19937 rng(1234);
    std::normal_distribution<float> noise(0.f, 6.f);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / w, v = float(y) / h;
            const float shape = std::sin(u * 23.f + std::cos(v * 17.f) * 3.f) * std::cos(v * 29.f - u * 5.f);
            const float edge = (std::fmod(u * 7.f + v * 3.f, 1.f) > 0.5f) ? 40.f : 0.f;
            for (int c = 0; c < 3; ++c) {
                float s = 90.f + 70.f * shape + edge + 40.f * (c == 0 ? u : c == 1 ? v : 1.f - u) + noise(rng);
                row[size_t(x) * 3 + c] = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

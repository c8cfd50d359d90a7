// Small WebP files made with libwebp's own encoder.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct WebpShape {
    int width = 37;
    int height = 23;
    bool alpha = false;
    bool lossless = false;
    float quality = 75;
};

// Sample c (red, green, blue, alpha) of pixel (x, y); empty when libwebp
// cannot encode the shape.
std::vector<uint8_t> EncodeWebp(const WebpShape& shape, const std::function<unsigned(int x, int y, int c)>& sample);

#include "binarize/ConversionMemory.h"

#include <algorithm>

namespace {

using Bytes = unsigned long long;

Bytes ToneBuffers(Bytes width, Bytes height, const Tone& tone)
{
    // A cut, at a fixed level or Otsu's, keeps only a histogram on the stack.
    return std::visit(ToneCases{[](const FixedThreshold&) { return Bytes{0}; },
                                [](const AutoThreshold&) { return Bytes{0}; },
                                // The paper, its transpose and a pass's copy.
                                [&](const PaperParams&) { return 3 * width * height; },
                                // Sums and sums of squares over the area and a row and column of zeros.
                                [&](const SauvolaParams&) { return 2 * (width + 1) * (height + 1) * sizeof(unsigned); },
                                [&](const DitherTone& dither) {
                                    const Bytes rows = dither.kernel == DitherMethod::FloydSteinberg ? 2
                                                       : dither.kernel == DitherMethod::Atkinson     ? 3
                                                                                                     : 0;
                                    return rows * (width + 4) * sizeof(int);
                                }},
                      tone);
}

}  // namespace

unsigned long long ConversionMemory(int nWidth, int nHeight, const Tone& tone, BOOL bMedian, BOOL bRotate)
{
    const Bytes width = static_cast<Bytes>(std::max(nWidth, 0)), height = static_cast<Bytes>(std::max(nHeight, 0));
    const Bytes plane = width * height;
    const Bytes placement = 32 * (width + height);  // the rows and columns each placed pixel shows
    // The median reads from a copy of the plane, sorting 9 lanes of a row;
    // the turn writes from another copy, after the median's has gone.
    const Bytes filters = std::max(bMedian ? plane + 9 * width : 0, bRotate ? plane : 0);
    return plane + placement + std::max(filters, ToneBuffers(width, height, tone));
}

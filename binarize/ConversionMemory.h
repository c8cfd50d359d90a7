// What converting one picture holds besides decoding it, so that a run's
// memory budget can admit it before any of it is made.
#pragma once

#include "binarize/BinarizePipeline.h"

// In bytes, at most, for a working picture of nWidth × nHeight: its gray
// plane and the placement's tables, and beside them the larger of what the
// median or the turn copies and what the tone keeps (Sauvola's summed-area
// tables, the paper's planes, dithering's rows of errors); the tones work on
// the placed picture, never more than the whole area.
unsigned long long ConversionMemory(int nWidth, int nHeight, const Tone& tone, BOOL bMedian, BOOL bRotate);

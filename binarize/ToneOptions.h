// The tone options of both programs' command lines, read alike: -t (or
// --threshold) with a level, auto, paper[:WINDOW] or sauvola[:WINDOW[,K]],
// and --dither[=KERNEL], in any order, the last of each holding. Each
// program words the refusals in its own language.
#pragma once

#include "binarize/BinarizePipeline.h"

enum class ToneError {
    None,
    Threshold,          // not 0 to 255, auto, paper or sauvola
    Paper,              // paper with a bad window
    Sauvola,            // sauvola with a bad window or k
    Dither,             // not floyd-steinberg or atkinson
    DitherWithPaper,    // --dither with -t paper: each pixel has its own threshold
    DitherWithSauvola,  // --dither with -t sauvola
};

class CToneOptions {
public:
    // -t's value.
    ToneError SetThreshold(const char* text);
    // --dither's value; nullptr for the option without one (Floyd-Steinberg).
    // bOrdered: bayer too (the converter's; the dialog offers diffusion only).
    ToneError SetDither(const char* text, bool bOrdered = false);
    // The two combined, once the whole command line is read.
    ToneError Result(Tone* pTone) const;

private:
    Tone m_threshold = FixedThreshold{};
    DitherMethod m_dither = DitherMethod::None;
};

// The -t word of a tone that gives each pixel a threshold of its own
// ("paper", "sauvola"), as -v names it; nullptr for a tone that cuts at one
// level.
const char* LocalThresholdWord(const Tone& tone);

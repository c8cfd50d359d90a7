// The size of the working picture and how a source fills it. The dialog's
// is the default, 256 x 256 with the source contained, unless its command
// line asks for a display's.
#pragma once

#include "binarize/BinarizePipeline.h"

// Contain: the whole source, its aspect kept, centred between white
// margins. Fill: the area covered, the aspect kept, the overflow cut off
// evenly on both sides. Stretch: the whole source over the whole area.
enum class FitMode { Contain, Fill, Stretch };

struct WorkArea {
    int width = kWorkImageSize;
    int height = kWorkImageSize;
    FitMode fit = FitMode::Contain;
};

constexpr int kMaxWorkSide = 4096;

// The part of a source of w x h pixels that is shown (src) and where in the
// area it goes (dest), both within their pictures; false when nothing is.
bool PlacementRects(int w, int h, const WorkArea& area, RECT* pSrc, RECT* pDest);

// --size's "WxH", each side 1 to kMaxWorkSide, and --fit's word, as both
// programs read them; false for a value refused (*pArea untouched).
bool ReadWorkSize(const char* text, WorkArea* pArea);
bool ReadFitMode(const char* text, FitMode* pFit);

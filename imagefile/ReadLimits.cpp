/*
 * Checks a picture's size, its pixel count, its decoder's memory and whether it is still wanted,
 * and writes the reason into the report on refusal. The Admit functions return true to go on,
 * while ReadAbandoned returns true to stop. On success the report is left as it was.
 */
#include "imagefile/ReadLimits.h"

#include "imagefile/MemoryBudget.h"
#include "platform/core/PictureLimits.h"

#include <algorithm>
#include <cerrno>

bool AdmitPixels(const ReadLimits& limits, long long width, long long height, ReadReport* pReport)
{
    // Negative sizes are raised to zero before the cast, which would otherwise turn them into huge
    // counts.
    const unsigned long long pixels =
        static_cast<unsigned long long>(std::max(width, 0LL)) * static_cast<unsigned long long>(std::max(height, 0LL));
    if (pixels <= limits.maxPixels)
        return true;
    pReport->problem = ReadProblem::TooManyPixels;
    pReport->amount = pixels;
    pReport->limit = limits.maxPixels;
    return false;
}

bool AdmitMemory(const ReadLimits& limits, unsigned long long nBytes, CMemoryReservation* pReservation,
                 ReadReport* pReport)
{
    CMemoryReservation* conversion = limits.pConversion;
    const unsigned long long beside = conversion && conversion->HasBudget() ? conversion->Bytes() : 0;
    // The reservation is asked only once the sum fits. With a limit of 1000 and 300 held by the
    // conversion, 800 is refused at 1100.
    if (nBytes + beside <= limits.maxMemory &&
        (beside ? pReservation->TakeAsPartOf(conversion, nBytes) : pReservation->Take(limits.pShared, nBytes)))
        return true;
    pReport->problem = ReadProblem::TooMuchMemory;
    pReport->amount = nBytes;
    pReport->beside = nBytes > limits.maxMemory ? 0 : beside;
    // When the sum fits maxMemory, it was the reservation that failed, so the shared budget's
    // total is named instead.
    pReport->limit = nBytes + beside > limits.maxMemory ? limits.maxMemory : limits.pShared->Total();
    return false;
}

bool ReadAbandoned(const ReadLimits& limits, ReadReport* pReport)
{
    if (!limits.Abandoned())
        return false;
    pReport->problem = ReadProblem::ReadFailed;
    pReport->osError = ECANCELED;
    return true;
}

bool AdmitPicture(const ReadLimits& limits, long long width, long long height, ReadReport* pReport)
{
    if (width >= 1 && height >= 1 && PictureFits(width, height))
        return AdmitPixels(limits, width, height, pReport);
    pReport->problem = width < 1 || height < 1 ? ReadProblem::NoPixels : ReadProblem::PictureTooLarge;
    return false;
}

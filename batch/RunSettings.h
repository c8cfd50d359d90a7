// What every job of a run is converted with: the options' settings as they
// were read, with what the run itself owns.
#pragma once

#include "batch/BatchOptions.h"
#include "batch/ConvertFile.h"
#include "imagefile/MemoryBudget.h"

class CRunSettings {
public:
    explicit CRunSettings(const BatchOptions& options);

    const ConvertSettings& Settings() const { return m_settings; }

private:
    // One memory budget for the whole run: files decoded at once share it.
    CMemoryBudget m_shared;
    ConvertSettings m_settings;
};

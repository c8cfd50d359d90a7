/*
 * Copies the options' settings and points the copy at this object's own memory budget, so the
 * object must outlive every job using them.
 */
#include "batch/RunSettings.h"

CRunSettings::CRunSettings(const BatchOptions& options)
    : m_shared(options.settings.limits.maxMemory),
      m_settings(options.settings)
{
    m_settings.limits.pShared = &m_shared;
    m_settings.bMakeOutputFolder = !options.strOutputDir.IsEmpty();
}

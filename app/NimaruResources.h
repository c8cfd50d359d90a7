/*
 * Declares a function that gives callers a resource table by constant reference.
 */
#pragma once

#include "platform/ui/Resources.h"

const ResourceTable& NimaruResources();

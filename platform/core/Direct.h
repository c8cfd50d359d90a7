// The C run time's folder services.
#pragma once

// 0 when the folder was made, -1 when not (it exists, or its parent is missing, ...).
int _mkdir(const char* dirname);

// The C run time's low-level descriptor queries.
#pragma once

#include <cstdio>

int _fileno(FILE* stream);
// Nonzero when the descriptor is a terminal.
int _isatty(int fd);

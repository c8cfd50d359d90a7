/*
 * Forwards the underscored descriptor queries to their POSIX counterparts, results unchanged.
 */
#include "platform/core/CrtIo.h"

#include <unistd.h>

int _fileno(FILE* stream)
{
    return ::fileno(stream);
}

int _isatty(int fd)
{
    return ::isatty(fd);
}

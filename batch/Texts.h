// The converter's messages are written in English and shown in the user's
// language through the "nimaru-batch" message catalogue (po/batch/).
#pragma once

#include <string>

// Chooses the language from the environment, as gettext does; until it is
// called (in the tests, for one) every message stays as written.
void OpenConverterCatalog();

const char* Tr(const char* text);

// printf into a string; translations may reorder the arguments (%1$s).
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

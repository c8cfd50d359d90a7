// File names as messages show them. A name may hold any byte but NUL and
// "/"; printed raw, an escape sequence in it would clear the screen or set
// the window title.
#pragma once

#include <string>

// The name as it is when it holds only printable characters of valid UTF-8;
// otherwise quoted for the shell as ls and the other coreutils show such
// names: 'a'$'\n''b', bytes that are no characters as octal ($'\351').
std::string QuotedName(const std::string& name);

// An argument of the command line in a message: in single quotes when it is
// plain, else as QuotedName shows it (which quotes it then).
std::string QuotedArgument(const std::string& text);

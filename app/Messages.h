// The texts of the program's message boxes: two pieces of text art, line
// feeds only.
#pragma once

// Two "%s" slots: line 2 takes the detail, line 6 the message.
extern const char kErrorTemplate[];
extern const char kFarewell[];

// Standard input, output and error that a program was started without.
#pragma once

namespace pc {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input
// read-only, output and error write-only). Called before the program opens
// anything, so that none of its own files, terminals or events takes one of
// those numbers: a closed input then reads as input at its end, and closed
// output and error swallow what is written to them.
void OpenClosedStandardDescriptors();

}  // namespace pc

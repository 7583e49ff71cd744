#pragma once
// Stack traces of the calling thread, for the error log.

#include <string>

namespace vl {

// One frame per line ("\n" between frames), names demangled.
std::string StackTrace(int skipFrames = 0);
// The same frames joined with " - ", ready for a log line.
std::string StackTraceLine(int skipFrames = 0);

}  // namespace vl

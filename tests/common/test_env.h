// Shared set-up for test programs: the library directory of this build.
#pragma once

#include "exec/exec.h"

namespace cvtest {
inline void UseBuildLibraries() { SetLibraryPath(CV_TEST_LIB_DIR); }
}  // namespace cvtest

#include "common/test_env.h"

#include "boxwell/util/boxwell_error.h"

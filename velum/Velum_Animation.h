// The animation time base lives with the shared timer.
#pragma once
#include "velum/CTimerObject.h"

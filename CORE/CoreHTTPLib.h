// The plain HTTP client of the system (a dependency), for the update check.
#pragma once
#include <httplib.h>

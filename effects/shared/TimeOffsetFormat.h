// Text of a time offset counted in sixteenth notes: "+3 x 16th", "0 x 16th",
// "-2 x 16th". A plain formatter hook of the parameter framework.
#pragma once

void formatTimeOffset(float value, char* text, bool withUnit);

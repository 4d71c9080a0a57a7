// Release of a heap block held in a pointer field, for the canvas's failure
// paths: frees the block the field holds (null is harmless), runs no destructor
// and leaves the field as it was.
#pragma once

#include <new>

namespace velum_canvas {

template <class T> void freeHeldPointer(T** field) { ::operator delete(static_cast<void*>(*field)); }

}  // namespace velum_canvas

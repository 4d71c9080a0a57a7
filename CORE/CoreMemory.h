// Release of a heap block held in a pointer field, for failure paths.
#pragma once

#include <new>

namespace Core {

// Frees the block the field holds (a null field is harmless); runs no
// destructor and leaves the field as it was.
template <class T>
void freeHeldPointer(T** field) {
    ::operator delete(static_cast<void*>(*field));
}

}  // namespace Core

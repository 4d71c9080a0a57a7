/*
 * Holds the single CDrawContext instantiation of each drawing template, which the header's extern
 * declarations rely on when other sources use them.
 */
#include "insertfx/EditorDrawing.h"

namespace Velum {

template void drawTabButton<CDrawContext>(CDrawContext*, const CRect&, const char*, bool, bool, int32_t);
template CRect drawRingBackground<CDrawContext>(CDrawContext*, const CRect&, float);
template void drawValueRing<CDrawContext>(CDrawContext*, const CRect&, float, float, float);
template void drawBipolarValueRing<CDrawContext>(CDrawContext*, const CRect&, float, float, float);

}  // namespace Velum

/*
 * Sums the processes' parameter counts into positions in Params, skipping the derivative slots.
 */
#include "engine/core/stypes.h"

int32_t ParamOffset(const TModelTables& tables, int32_t p)
{
    int32_t offset = 0;
    for (int32_t k = tables.ModelDef.StateCount + 1; k <= p - 1; ++k)
        offset += tables.Processes[k].ParamCount;
    return offset;
}

void ParamOffsets(const TModelTables& tables, paramoffsets& offsets)
{
    const TModelDef& def = tables.ModelDef;
    int32_t offset = 0;
    // Runs one past the last process, whose entry then holds the total: counts 2 and 3 give 0, 2,
    // 5.
    for (int32_t p = def.StateCount + 1; p <= def.ProcessCount + 1; ++p) {
        offsets[static_cast<std::size_t>(p)] = offset;
        if (p <= def.ProcessCount)
            offset += tables.Processes[p].ParamCount;
    }
}

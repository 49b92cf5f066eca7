/*
 * Adds up the ParamCount of the processes numbered after the states and before p.
 */
#include "core/stypes.h"

int32_t ParamOffset(const TModelTables& tables, int32_t p)
{
    int32_t offset = 0;
    for (int32_t k = tables.ModelDef.StateCount + 1; k <= p - 1; ++k)
        offset += tables.Processes[k].ParamCount;
    return offset;
}

// The run's flags as one text, a letter for a set flag and '-' for a clear one, in this order:
// R RunReady, O OutputReady, C ParamsChanged, L ReloadNeeded, P NewParamFile, D NewDriverFile.
#pragma once

#include "engine/core/stypes.h"

#include <array>
#include <string>

inline std::array<bool*, 6> RunFlagFields(TModelTables& tables)
{
    return {&tables.RunReady,     &tables.OutputReady,  &tables.ParamsChanged,
            &tables.ReloadNeeded, &tables.NewParamFile, &tables.NewDriverFile};
}

inline constexpr char RunFlagLetters[] = "ROCLPD";

inline std::string RunFlags(TModelTables& tables)
{
    std::string text;
    const auto fields = RunFlagFields(tables);
    for (std::size_t k = 0; k < fields.size(); ++k)
        text += *fields[k] ? RunFlagLetters[k] : '-';
    return text;
}

inline void SetRunFlags(TModelTables& tables, const std::string& text)
{
    const auto fields = RunFlagFields(tables);
    for (std::size_t k = 0; k < fields.size(); ++k)
        *fields[k] = text.at(k) == RunFlagLetters[k];
}

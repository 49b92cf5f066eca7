// What the fuzz targets share: the built-in model's tables and the check of a property.
#pragma once

#include "engine/run/startup.h"
#include "engine/core/stypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property every input must keep. A broken one stops the fuzzer, and fails the replay, with its
// reason.
inline void FuzzCheck(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "Property broken: %s\n", property);
    std::abort();
}

// The tables as a fresh start of the program has them; each input starts from a copy.
inline const TModelTables& StartTables()
{
    static const TModelTables tables = [] {
        TModelTables t;
        StartUp(t, "modelshell");
        return t;
    }();
    return tables;
}

inline std::string_view Bytes(const uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

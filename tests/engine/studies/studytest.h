// Helpers of the studies' tests.
#pragma once

#include "engine/studies/sampling.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

inline TSampleSettings StudySettings(std::string_view method, const std::vector<std::string>& params, int n,
                                     int levels = 0)
{
    TSampleSettings s;
    s.Method = FindSampleMethod(method);
    s.N = n;
    s.Levels = levels;
    for (const std::string& p : params)
        s.Factors.push_back(ParseFactor(p));
    return s;
}

// The message of the failure that `action` raises; the test fails when it raises none.
template <class Action>
std::string StudyErrorOf(Action action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

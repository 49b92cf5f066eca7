/*
 * Tests an output step against the time step and run length, and replaces one that does not fit.
 * The corrector runs the checker and chooses its correction by the exception caught, so the order
 * of the tests decides which correction is made.
 */
#include "core/run.h"

#include <cmath>

void CheckOutputStep(const TModelTables& tables, double x)
{
    // Written as a negated comparison so that a NaN is refused too.
    if (!(x >= tables.TimeStep))
        throw EOutputStepTooSmall();
    const long double runLength = static_cast<long double>(tables.StopTime) - tables.StartTime;
    if (!(x <= runLength))
        throw EOutputStepTooLarge();
    if (tables.TimeStep == 0.0)
        throw EZeroDivide();
    // With a time step of 0.5, an output step of 1.25 gives 2.5, which is 0.5 from the nearest
    // whole number and is refused. The tolerance lets rounding in steps such as 0.1 pass.
    const long double quotient = static_cast<long double>(x) / tables.TimeStep;
    const long double nearest = std::nearbyint(quotient);  // halves to even
    if (!(std::fabs(quotient - nearest) <= 0.001L))
        throw EOutputStepNotMultiple();
}

std::optional<std::string> CorrectOutputStep(TModelTables& tables)
{
    try {
        CheckOutputStep(tables, tables.OutputStep);
        return std::nullopt;
    } catch (const EOutputStepTooSmall& e) {
        tables.OutputStep = tables.TimeStep;
        return e.Message() + " Output time step increased to time step.";
    } catch (const EOutputStepTooLarge& e) {
        tables.OutputStep = tables.StopTime - tables.StartTime;
        return e.Message() + " Output time step decreased to run length.";
    } catch (const EOutputStepNotMultiple& e) {
        tables.OutputStep = tables.TimeStep;
        return e.Message() + " Output time step changed to current time step.";
    }
}

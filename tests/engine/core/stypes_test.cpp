/*
 * Pins down what the rest of the engine relies on in its shared types: exception texts and their
 * class tree, the bounds of the one-based tables, the starting values of TModelTables, and the
 * copying of a state table by value.
 */
#include "engine/run/startup.h"
#include "engine/core/stypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(STypes, ExceptionMessages)
{
    // The exceptions are held through the base class, so the texts are read as a handler for
    // Exception would read them.
    struct Case {
        std::unique_ptr<Exception> exception;
        const char* message;
    };
    Case cases[] = {
        {std::make_unique<ETooManySteps>(), "Too many steps in routine ODEIntegrator"},
        {std::make_unique<EStepTooSmall>("ODEIntegrator"), "Step size too small in routine ODEIntegrator"},
        {std::make_unique<EStepTooSmall>("RKQualityControl"), "Step size too small in routine RKQualityControl"},
        {std::make_unique<EUserCancel>(), "User clicked cancel"},
        {std::make_unique<EOutputStepTooSmall>(), "Output time step is less than simulation time step."},
        {std::make_unique<EOutputStepTooLarge>(), "Output time step is greater than run length."},
        {std::make_unique<EOutputStepNotMultiple>(), "Output time step must be a multiple of simulation time step."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exception->Message(), c.message);
        EXPECT_STREQ(c.exception->what(), c.message);
    }
}

TEST(STypes, ExceptionClassTree)
{
    // EXPECT_THROW catches by the named type, so a thrown class passes when it derives from that
    // type. Handlers for the broader classes depend on this tree.
    EXPECT_THROW(throw ETooManySteps(), EIntegratorError);
    EXPECT_THROW(throw EStepTooSmall("ODEIntegrator"), ERunTimeError);
    EXPECT_THROW(throw EUserCancel(), ERunTimeError);
    EXPECT_THROW(throw EOutputStepNotMultiple(), EStepError);
    EXPECT_THROW(throw EZeroDivide(), EMathError);
    EXPECT_THROW(throw EInOutError("File not found"), Exception);
}

TEST(STypes, TablesAreOneBasedWithTheirCapacities)
{
    TModelTables tables;
    EXPECT_EQ(statearray::Capacity, 20);
    EXPECT_EQ(drivertable::Capacity, 10);
    EXPECT_EQ(paramtable::Capacity, 200);
    EXPECT_EQ(processtable::Capacity, 200);
    // The first and the last index are used: with one-based tables, 20 is a valid index at a
    // capacity of 20.
    tables.States[1].Value = 1.5;
    tables.States[20].Value = 2.5;
    EXPECT_EQ(tables.States[1].Value, 1.5);
    EXPECT_EQ(tables.States[20].Value, 2.5);
}

TEST(STypes, StartsEmpty)
{
    const TModelTables tables;
    EXPECT_EQ(tables.States[1].Name, "");
    EXPECT_EQ(tables.Params[200].Value, 0.0);
    EXPECT_FALSE(tables.States[13].HoldConstant);
    EXPECT_EQ(tables.ModelDef.ParamCount, 0);
    // New tables ask for a reload although their other contents start empty.
    EXPECT_TRUE(tables.ReloadNeeded);
}

TEST(STypes, CopyingStatesRestoresValuesAndHoldFlags)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    tables.States[2].Value = 150;
    tables.States[2].HoldConstant = true;
    // This must be a copy and not a reference, or the changes below would alter the saved values
    // too.
    const statearray saved = tables.States;
    tables.States[2].Value = 1;
    tables.States[2].HoldConstant = false;
    tables.States = saved;
    EXPECT_EQ(tables.States[2].Value, 150);
    EXPECT_TRUE(tables.States[2].HoldConstant);
    EXPECT_EQ(tables.States[2].Name, "Soil Water");
}

}  // namespace

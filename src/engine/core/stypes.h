// Model records, the shared tables and the exception classes.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// A fixed-capacity table indexed from 1, copied by value like the records it holds.
template <class T, int N>
class Table1 {
public:
    static constexpr int Capacity = N;

    T& operator[](int i)
    {
        assert(i >= 1 && i <= N);
        return items_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator[](int i) const
    {
        assert(i >= 1 && i <= N);
        return items_[static_cast<std::size_t>(i - 1)];
    }

    friend bool operator==(const Table1&, const Table1&) = default;

private:
    std::array<T, N> items_{};
};

struct TModelDef {
    std::string ModelName;
    std::string VersionText;
    std::string TimeUnit;   // unit of model time, e.g. "days"
    int32_t DriverCount = 0;
    int32_t StateCount = 0;
    int32_t ProcessCount = 0;  // derivative slots followed by the processes
    int32_t ParamCount = 0;

    friend bool operator==(const TModelDef&, const TModelDef&) = default;
};

// One parameter or one driver.
struct Tparamvariable {
    std::string Name;
    double Value = 0;
    std::string Units;
    std::string Symbol;

    friend bool operator==(const Tparamvariable&, const Tparamvariable&) = default;
};

struct Tstatevariable {
    std::string Name;
    double Value = 0;
    std::string Units;
    std::string Symbol;
    bool HoldConstant = false;  // rate forced to 0 and direct end-of-step changes skipped

    friend bool operator==(const Tstatevariable&, const Tstatevariable&) = default;
};

// One process, or the derivative slot of a state.
struct Tprocessvariable {
    std::string Name;
    double Value = 0;
    std::string Units;
    std::string Symbol;
    int32_t ParamCount = 0;   // parameters owned by this process
    bool StepEndOnly = false; // informative only

    friend bool operator==(const Tprocessvariable&, const Tprocessvariable&) = default;
};

constexpr int MaxStates = 20;
constexpr int MaxDrivers = 10;
constexpr int MaxParams = 200;
constexpr int MaxProcesses = 200;

using statearray = Table1<Tstatevariable, MaxStates>;
using drivertable = Table1<Tparamvariable, MaxDrivers>;
using paramtable = Table1<Tparamvariable, MaxParams>;
using processtable = Table1<Tprocessvariable, MaxProcesses>;

// The integrator's state and derivative vectors: entry i belongs to state i.
using statevector = Table1<double, MaxStates>;

struct TDriverChanges;

// All model data, settings and status of one program run. The application owns exactly one and
// hands it by reference to every window and engine call.
struct TModelTables {
    TModelDef ModelDef;
    statearray States;
    drivertable Drivers;
    drivertable PrevDriverRecord;  // driver reader's buffers
    drivertable NextDriverRecord;
    paramtable Params;
    processtable Processes;

    double StartTime = 0;
    double StopTime = 0;
    double TimeStep = 0;
    double OutputStep = 0;
    double PresentTime = 0;
    double Tolerance = 0;
    double CalcTime = 0;
    double PrevDriverTime = 0;
    double NextDriverTime = 0;

    std::string ParamFileName;
    std::string DriverFileName;
    std::string OutputFileName;

    bool NewParamFile = false;
    bool NewDriverFile = false;
    bool ParamsChanged = false;
    bool RunReady = false;
    bool OutputReady = false;

    std::string DisplayFile;
    bool TableMode = false;
    bool ReloadNeeded = true;

    bool BatchMode = false;
    bool SensitivityMode = false;

    bool StudyRunning = false;  // a study's runs are under way from these tables' files and settings

    // Changes to the weather of the runs; none: the driver file's records as they stand.
    std::shared_ptr<const TDriverChanges> DriverChanges;
};

// Parameters owned by the processes before process p: p's first parameter is Params[ParamOffset + 1].
int32_t ParamOffset(const TModelTables& tables, int32_t p);

// ParamOffset of every process in one pass, for code that needs many: offsets[p] for
// StateCount + 1 <= p <= ProcessCount + 1.
using paramoffsets = std::array<int32_t, MaxProcesses + 2>;
void ParamOffsets(const TModelTables& tables, paramoffsets& offsets);

// Every failure of the system carries only its message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class ERunTimeError : public Exception {
    using Exception::Exception;
};

class EIntegratorError : public ERunTimeError {
    using ERunTimeError::ERunTimeError;
};

class ETooManySteps : public EIntegratorError {
public:
    ETooManySteps() : EIntegratorError("Too many steps in routine ODEIntegrator") {}
};

class EStepTooSmall : public EIntegratorError {
public:
    // routine: "ODEIntegrator" or "RKQualityControl"
    explicit EStepTooSmall(const std::string& routine)
        : EIntegratorError("Step size too small in routine " + routine)
    {
    }
};

class EUserCancel : public ERunTimeError {
public:
    EUserCancel() : ERunTimeError("User clicked cancel") {}
};

class EStepError : public Exception {
    using Exception::Exception;
};

class EOutputStepTooSmall : public EStepError {
public:
    EOutputStepTooSmall() : EStepError("Output time step is less than simulation time step.") {}
};

class EOutputStepTooLarge : public EStepError {
public:
    EOutputStepTooLarge() : EStepError("Output time step is greater than run length.") {}
};

class EOutputStepNotMultiple : public EStepError {
public:
    EOutputStepNotMultiple() : EStepError("Output time step must be a multiple of simulation time step.") {}
};

// Floating-point faults, raised by the checked arithmetic of fpmath.h.
class EMathError : public Exception {
    using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// A text typed by the user that is not a number.
class EConvertError : public Exception {
    using Exception::Exception;
};

// File input and output failures, with short messages such as "File not found".
class EInOutError : public Exception {
    using Exception::Exception;
};

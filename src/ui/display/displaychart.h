// What the axis scale and series dialogs see of the output display: the axis they were opened for,
// the series lists and the chart's two axes. The display implements it and hands itself to both
// dialogs when it creates them.
#pragma once

#include <string>

class TListBox;

enum class TChartAxis { Bottom, Left };

struct TAxisSettings {
    bool Logarithmic = false;
    double Minimum = 0;
    double Maximum = 0;
    double Increment = 0;  // 0: the chart chooses the label spacing
    bool Automatic = false;
};

class IDisplayChart {
public:
    virtual ~IDisplayChart() = default;

    // Bottom for the X-axis menu items, Left for the Y-axis ones.
    virtual TChartAxis ChosenAxis() const = 0;

    // Fills list with the names of the display's series list, in its order.
    virtual void FillListBox(TListBox* list) const = 0;
    virtual std::string GetXSeries() const = 0;
    virtual void SetXSeries(const std::string& name) = 0;
    // Item `index` of the display's series list, counted from 0 as in FillListBox's order.
    virtual bool SeriesSelected(int index) const = 0;
    virtual void SetSeriesSelected(int index, bool selected) = 0;
    virtual void ClearSeriesSelection(TListBox* list) const = 0;
    virtual void FitListColumns(TListBox* list) const = 0;

    virtual TAxisSettings AxisSettings(TChartAxis axis) const = 0;
    virtual void SetAxisScale(TChartAxis axis, bool automatic, double minimum = 0, double maximum = 0,
                              double increment = 0) = 0;
    // Raises when a logarithmic axis would show a negative range.
    virtual void SetAxisLog(TChartAxis axis, bool logarithmic) = 0;
};

/*
 * Builds the help page as one HTML text and shows it in a dialog, scrolled to a named part. The
 * constructor sets up an empty window; each ShowPart call then picks the window's parent, writes
 * the page, shows it and scrolls. The names given to ShowPart have to match the anchors in the
 * page text, so an anchor renamed here must be renamed at the callers too.
 */
#include "ui/main/quickstart.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString PageText()
{
    // Both paths go into HTML, so they are escaped first: a folder named R&D would otherwise have
    // its ampersand read as the start of an entity.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toHtmlEscaped();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toHtmlEscaped();
    // Two place markers take the folders: %1 the data folder, %2 the configuration folder. The
    // single arg call with both strings fills them in one pass, so a data folder whose own name
    // contains %2 keeps it. A percent sign followed by a digit elsewhere in the text would count
    // as a marker as well. The name recent-sites.ini repeats the one recentsites.cpp opens, so the
    // two change together.
    return QString(R"(
<h2><a name="start"></a>The first five minutes</h2>
<ol>
<li><b>Files &gt; Open Example Site</b> writes the example's parameter file <tt>site.par</tt> and ten years of
daily weather <tt>site.drr</tt> into your data folder, names them and the output file <tt>site.out</tt>, and sets
the stop time to 3652 days.</li>
<li>Press <b>Run</b> (or Enter while it has the focus). The progress window shows how far the run is.</li>
<li><b>Output &gt; Chart</b>: choose series in the list beside the chart and press <b>Update Chart</b>;
<b>Output &gt; Table</b> shows every number of the output file.</li>
<li><b>Output &gt; Observations...</b> draws measured values over the chart and adds fit statistics.</li>
<li><b>Edit &gt; Parameters</b>, change a value, OK, and Run again; <b>Keep as Reference</b> (Ctrl+K) in the
chart first keeps the earlier run to compare.</li>
</ol>

<h2><a name="main"></a>The main window</h2>
<p>Name a parameter file, a driver (weather) file and an output file by typing into their boxes or clicking their
labels, set the start, stop and step times, and press Run. <b>Files &gt; Recent Sites</b> names the files and
times of a site run before again.</p>
<h3><a name="continues"></a>What a run continues from</h3>
<p>A run starts from the state values in memory: the parameter file's initial states after the file is
read, and after a run the states at its end, so a second Run continues where the first stopped.
<b>Reload</b> takes the parameter file's values again. The study window's runs always start from the parameter
file on disk.</p>

<h2><a name="parameters"></a>The parameter editor</h2>
<p>One page per process. Type into the Value column; <b>OK</b> takes the values, <b>Update processes</b>
takes them and recomputes the process values at once. Ctrl+Tab and Ctrl+Shift+Tab turn the pages; Escape
cancels. Save the file with <b>Files &gt; Parameter File &gt; Save</b> (Ctrl+S).</p>

<h2><a name="states"></a>The state variables</h2>
<p>Initial values of the states; the tick holds a state constant during the run.</p>

<h2><a name="drivers"></a>The driver editor</h2>
<p>The weather records as text, one record a line: time, then each driver. A save writes the whole file or
nothing.</p>

<h2><a name="display"></a>The output display</h2>
<p>Chart: the mouse wheel zooms, dragging pans, Shift+drag zooms to a rectangle, a double-click or Ctrl+0
resets; hovering reads values with every digit. <b>Save Chart As...</b> writes PNG, PDF or SVG. Table: Ctrl+C
copies the selected cells. Escape closes the display.</p>

<h2><a name="study"></a>The study window</h2>
<p>Tick parameters, give their ranges, choose Morris screening, Sobol' indices or Monte Carlo uncertainty,
add metrics and press Run; the runs use every core and the main window stays usable for looking at output.</p>

<h2><a name="keys"></a>Keyboard</h2>
<table>
<tr><td>F1</td><td>this page, at the part of the window it is pressed in</td></tr>
<tr><td>Ctrl+S</td><td>save the parameter file</td></tr>
<tr><td>Enter</td><td>press the focused button</td></tr>
<tr><td>Ctrl+Tab, Ctrl+Shift+Tab</td><td>next and previous page of the parameter editor</td></tr>
<tr><td>Ctrl+K, Ctrl+0</td><td>keep the chart's runs as a reference; reset the chart's zoom</td></tr>
<tr><td>Escape</td><td>cancel an editor, close the output display</td></tr>
</table>

<h2><a name="files"></a>Where files are</h2>
<p>The example site: <tt>%1</tt>. The sites run last (Recent Sites): <tt>%2/recent-sites.ini</tt>. Every other
file is where you name it; nothing is written beside it but the file itself.</p>
)")
        .arg(data, config);
}

}  // namespace

// Leaves Page without text; ShowPart fills it, so the dialog is to be opened through ShowPart
// rather than with show.
TFmQuickStart::TFmQuickStart(QWidget* parent) : QDialog(parent)
{
    setObjectName("FmQuickStart");
    setWindowTitle("Quick Start");
    resize(640, 560);
    Page = new QTextBrowser(this);
    // A click on a link leaves the page in place instead of loading another document over it.
    Page->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Page);
}

void TFmQuickStart::ShowPart(const QString& part)
{
    // An active modal window blocks input to other windows except its own children, so the dialog
    // moves under it. With no modal window active, a parent that is still marked modal is dropped;
    // an ordinary parent stays. The test against this keeps the dialog from becoming its own
    // parent.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && parentWidget() != modal)
        setParent(modal, Qt::Dialog);
    else if (!modal && parentWidget() && parentWidget()->isModal())
        setParent(nullptr, Qt::Dialog);
    // Written at every showing: the folders follow the environment.
    Page->setHtml(PageText());
    // Needed even if the dialog was already open, because setParent hides a widget. Scrolling
    // follows setHtml, since new text starts again from the top.
    show();
    raise();
    activateWindow();
    Page->scrollToAnchor(part);
    shownPart_ = part;
}

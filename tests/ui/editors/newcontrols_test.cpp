/*
 * Checks a page control whose tabs can be moved, hidden, stepped through by keyboard and wrapped
 * onto rows. The control keeps a list of all its pages, and its tab row shows those whose tabs are
 * visible, so PageOrder and TabOrder read the two separately and the tests compare them. AddPages
 * fills a control for most tests, and the first page added becomes the active one. Moving, hiding
 * or deleting a page must keep list, row and active page in step.
 */
#include "engine/core/stypes.h"
#include "ui/editors/newcontrols.h"

#include <QPointer>
#include <QtTest>

#include <vector>

namespace {

// A page control with pages captioned by `captions`, in that order.
std::vector<TMyTabSheet*> AddPages(TMyPageControl& control, const QStringList& captions)
{
    std::vector<TMyTabSheet*> pages;
    for (const QString& caption : captions) {
        // The control is the page's parent and so owns it; the tests delete a page only to see
        // what that does. SetPageControl is the step that enters it in the list, in call order.
        auto* page = new TMyTabSheet(&control);
        page->SetPageControl(&control);
        page->SetCaption(caption);
        pages.push_back(page);
    }
    return pages;
}

QStringList PageOrder(const TMyPageControl& control)
{
    QStringList captions;
    for (int i = 0; i < control.PageCount(); ++i)
        captions << control.Pages(i)->Caption();
    return captions;
}

QStringList TabOrder(const TMyPageControl& control)
{
    QStringList captions;
    // Hidden tabs are missing here, while PageOrder still lists their pages.
    for (const TMyTabSheet* page : control.TabRow()->Tabs())
        captions << page->Caption();
    return captions;
}

}  // namespace

class NewControlsTest : public QObject {
    Q_OBJECT
private slots:
    void firstPageAddedBecomesActiveAndOnlyItShows()
    {
        TMyPageControl control;
        QCOMPARE(control.ActivePage(), nullptr);
        const auto pages = AddPages(control, {"A", "B", "C"});
        // A child widget counts as visible only once its window is shown, so the checks below need
        // this.
        control.show();
        QCOMPARE(control.PageCount(), 3);
        QCOMPARE(control.ActivePage(), pages[0]);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages[i]->PageIndex(), i);
            QCOMPARE(pages[i]->isVisible(), i == 0);
        }
        control.SetActivePage(pages[2]);
        QVERIFY(pages[2]->isVisible());
        QVERIFY(!pages[0]->isVisible());
        QCOMPARE(TabOrder(control), QStringList({"A", "B", "C"}));
    }

    void pageIndexMovesThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("order");
        // The index is the place the page ends up in after it has been taken out: A moved to 2
        // lets B and C shift down, giving B, C, A.
        QTest::newRow("first to last") << 0 << 2 << QStringList({"B", "C", "A"});
        QTest::newRow("last to first") << 2 << 0 << QStringList({"C", "A", "B"});
        QTest::newRow("to its own place") << 1 << 1 << QStringList({"A", "B", "C"});
    }
    void pageIndexMovesThePage()
    {
        QFETCH(int, page);
        QFETCH(int, index);
        QFETCH(QStringList, order);
        TMyPageControl control;
        const auto pages = AddPages(control, {"A", "B", "C"});
        pages[page]->SetPageIndex(index);
        QCOMPARE(PageOrder(control), order);
        QCOMPARE(TabOrder(control), order);
        QCOMPARE(pages[page]->PageIndex(), index);
    }

    void pageIndexOutsideTheListIsRefused_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        // Three pages allow 0 to 2, so an index equal to the page count is already refused.
        QTest::newRow("past the last") << 3 << "3 is an invalid PageIndex value.  PageIndex must be between 0 and 2";
        QTest::newRow("negative") << -1 << "-1 is an invalid PageIndex value.  PageIndex must be between 0 and 2";
    }
    void pageIndexOutsideTheListIsRefused()
    {
        QFETCH(int, index);
        QFETCH(QString, message);
        TMyPageControl control;
        const auto pages = AddPages(control, {"A", "B", "C"});
        try {
            pages[1]->SetPageIndex(index);
            QFAIL("the index was accepted");
        } catch (const Exception& e) {
            QCOMPARE(QString::fromStdString(e.Message()), message);
        }
        // A refused index must leave the order as it was.
        QCOMPARE(PageOrder(control), QStringList({"A", "B", "C"}));
    }

    void pageWithoutPageControlHasNoIndex()
    {
        TMyTabSheet page;
        QCOMPARE(page.PageIndex(), -1);
        // Without a control there is no range to check, so the call does nothing, where a page in
        // a control would throw.
        page.SetPageIndex(5);
        QCOMPARE(page.PageIndex(), -1);
    }

    void hiddenTabLeavesTheRowButNotTheList()
    {
        TMyPageControl control;
        const auto pages = AddPages(control, {"A", "B", "C"});
        control.SetActivePage(pages[1]);
        pages[1]->SetTabVisible(false);
        QCOMPARE(PageOrder(control), QStringList({"A", "B", "C"}));
        QCOMPARE(TabOrder(control), QStringList({"A", "C"}));
        // Hiding the active page's tab passes activity to the next visible one, C. Once shown
        // again, the tab returns to its old place between A and C.
        QCOMPARE(control.ActivePage(), pages[2]);
        pages[1]->SetTabVisible(true);
        QCOMPARE(TabOrder(control), QStringList({"A", "B", "C"}));
    }

    void ctrlTabWrapsAndSkipsHiddenTabs()
    {
        TMyPageControl control;
        const auto pages = AddPages(control, {"A", "B", "C", "D"});
        control.show();
        // Keyboard focus takes effect only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&control));
        pages[2]->SetTabVisible(false);
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            // Looked up at each press because the active page changes. The key goes to the grid
            // inside the page, as it would for a user, and must still reach the control.
            QWidget* focus = control.ActivePage()->StringGrid;
            focus->setFocus();
            QTest::keyClick(focus, key, modifiers);
        };
        control.SetActivePage(pages[3]);
        // With C hidden the steps are D to A past the end, A back to D past the start, D back to B
        // over C, and B on to D over C.
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(control.ActivePage(), pages[0]);
        // Qt reports Tab with Shift held as Key_Backtab.
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(control.ActivePage(), pages[3]);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(control.ActivePage(), pages[1]);
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(control.ActivePage(), pages[3]);
    }

    void findNextPageWithFewTabsShown()
    {
        TMyPageControl control;
        const auto pages = AddPages(control, {"A", "B"});
        pages[1]->SetTabVisible(false);
        // With the last argument true hidden tabs are passed over, so the search from A comes
        // round to A itself. With it false the hidden B counts.
        QCOMPARE(control.FindNextPage(pages[0], true, true), pages[0]);
        QCOMPARE(control.FindNextPage(pages[0], false, false), pages[1]);
        // Without a page to start from, the search begins at the first one.
        QCOMPARE(control.FindNextPage(nullptr, true, true), pages[0]);
        pages[0]->SetTabVisible(false);
        // Hiding the last visible tab leaves no active page, and from then on both finding and
        // selecting the next page must cope with having no candidate.
        QCOMPARE(control.ActivePage(), nullptr);
        QCOMPARE(control.FindNextPage(pages[0], true, true), nullptr);
        control.SelectNextPage(true);
        QCOMPARE(control.ActivePage(), nullptr);
    }

    void pagesGoWithTheirControl()
    {
        QPointer<TMyTabSheet> first;
        QPointer<TMyTabSheet> second;
        {
            TMyPageControl control;
            const auto pages = AddPages(control, {"A", "B", "C"});
            first = pages[0];
            second = pages[1];
            // Deleting a page directly takes it out of the list, so the control does not delete it
            // a second time when it goes. Unlike hiding, deleting the active page leaves none
            // active.
            delete pages[0];
            QCOMPARE(PageOrder(control), QStringList({"B", "C"}));
            QCOMPARE(control.ActivePage(), nullptr);
            QCOMPARE(second->PageIndex(), 0);
        }
        // The pointers clear themselves when their pages are destroyed: the first by the delete
        // above, the second with the control at the end of the block.
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }

    void multiLineTabsWrapOntoRows()
    {
        TMyPageControl control;
        control.SetMultiLine(true);
        control.SetTabWidth(120);
        AddPages(control, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
        // A width of 652 holds five tabs of 120, since a sixth would need 720. The twelve tabs
        // therefore take rows of 5, 5 and 2.
        control.resize(652, 400);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));

        const std::vector<QRect> rects = control.TabRow()->TabRects(652);
        // The row height is measured, not fixed, as it can vary with font and style.
        const int height = rects[0].height();
        QCOMPARE(rects[4], QRect(480, 0, 120, height));
        QCOMPARE(rects[5], QRect(0, height, 120, height));
        // Index 11 is the second tab of the third row: 11 = 2 * 5 + 1, so it starts at 120, two
        // heights down.
        QCOMPARE(rects[11], QRect(120, 2 * height, 120, height));
        QCOMPARE(control.TabRow()->height(), 3 * height);

        // Clicking on the third row shows that the mouse is matched against the same rectangles.
        QTest::mouseClick(control.TabRow(), Qt::LeftButton, {}, rects[11].center());
        QCOMPARE(control.ActivePage(), control.Pages(11));

        control.SetMultiLine(false);
        // On a single line even the last tab stays in the top row, though it lies beyond the
        // width.
        QCOMPARE(control.TabRow()->TabRects(652)[11].top(), 0);
    }
};

QTEST_MAIN(NewControlsTest)
#include "newcontrols_test.moc"

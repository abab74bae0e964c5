// The two per-tab tables: the link's rows and the window's pages sit in tab order, and a
// tab whose link row leaves its selection to the feature has a page that decides it.
#include "app/tab_pages.h"
#include "link/tab_table.h"

#include <QtTest>

class TestTabTable : public QObject {
    Q_OBJECT
private slots:
    void rows_and_pages_in_tab_order_data();
    void rows_and_pages_in_tab_order();
    void outside_the_tabs_is_the_silent_page();
};

void TestTabTable::rows_and_pages_in_tab_order_data()
{
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < kTabCount; ++tab)
        QTest::addRow("tab %d", tab) << tab;
}

void TestTabTable::rows_and_pages_in_tab_order()
{
    QFETCH(int, tab);
    const TabRow &row = tab_row(tab);
    const TabPage &page = tab_page(tab);
    QCOMPARE(int(row.tab), tab);
    QCOMPARE(int(page.tab), tab);
    // A feature that decides has its decision; a decision nobody asks for is never run.
    QCOMPARE(page.selected != nullptr, row.on_select == OnSelect::FeatureDecides);
    QVERIFY(row.command_cycle && row.silence_gap && row.completion && row.build && row.parse);
}

void TestTabTable::outside_the_tabs_is_the_silent_page()
{
    for (int tab : {-1, kTabCount, 1000}) {
        QCOMPARE(tab_row(tab).tab, TabId::DeveloperMode);
        QCOMPARE(tab_page(tab).tab, TabId::DeveloperMode);
        QCOMPARE(tab_row(tab).on_select, OnSelect::SendOff);
        QVERIFY(!tab_row(tab).logged);
    }
}

QTEST_GUILESS_MAIN(TestTabTable)
#include "tst_tab_table.moc"

// The lists' grids, their heading and scroll bar drawn in pieces, look exactly as Qt draws them.
#include "host/comp/gridpaint.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Two instances built from the same arguments serve as twins, so a difference between their images
// comes from what was done to one of them afterwards. The model is declared before the view and
// therefore outlives it.
struct TGrid {
    QStandardItemModel model;
    QTableView view;

    TGrid(int rows, QSize size, int firstWidth, bool sorted, bool enabled, int value) : model(rows, 2)
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nome do bem")});
        // At most 60 rows get items, so a million-row grid is cheap to build. The other rows still
        // count for the scroll range but have no text: scrolled to 2500 of 5000, the view paints
        // empty cells.
        for (int row = 0; row < std::min(rows, 60); ++row) {
            model.setItem(row, 0, new QStandardItem(QString::number(1000 + row)));
            model.setItem(row, 1, new QStandardItem(QStringLiteral("Bem %1").arg(row)));
        }
        view.verticalHeader()->hide();
        view.horizontalHeader()->setStretchLastSection(true);
        view.horizontalHeader()->setHighlightSections(false);
        view.setModel(&model);
        // The width is set after the model, since the heading has no section 0 to resize before
        // that.
        view.setColumnWidth(0, firstWidth);
        if (sorted) {
            view.horizontalHeader()->setSortIndicatorShown(true);
            view.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        }
        view.setEnabled(enabled);
        view.resize(size);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        // Layout and scroll range must settle before the value is set, or the bar would cut the
        // value to a range that is not final. A negative value then stands for the maximum.
        QCoreApplication::processEvents();
        view.verticalScrollBar()->setValue(value < 0 ? view.verticalScrollBar()->maximum() : value);
    }

    QImage Drawn()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. The common white ground makes the places that
        // neither view paints compare equal.
        image.fill(Qt::white);
        view.render(&image);
        return image;
    }
};

} // namespace

class tst_GridPaint final : public QObject {
    Q_OBJECT

private slots:
    // The style is set for the whole application before the first grid exists, so the tests can
    // use QApplication::style() as the mark of a part without a style of its own.
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void gridDrawsAsQtDoes_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("firstWidth");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("value"); // -1: scrolled to the end
        QTest::newRow("the pick list's size, many rows") << 1000000 << QSize(520, 360) << 90 << false << true << 0;
        QTest::newRow("sorted, as the lookup list") << 1000000 << QSize(520, 360) << 140 << true << true << 0;
        QTest::newRow("scrolled to the middle") << 5000 << QSize(433, 301) << 91 << false << true << 2500;
        QTest::newRow("scrolled to the end") << 5000 << QSize(433, 301) << 181 << false << true << -1;
        QTest::newRow("a long slider") << 40 << QSize(700, 500) << 300 << false << true << 3;
        QTest::newRow("disabled") << 1000 << QSize(400, 283) << 95 << true << false << 10;
        QTest::newRow("tall and narrow") << 1000 << QSize(200, 700) << 60 << false << true << 0;
        QTest::newRow("short: one piece each") << 1000 << QSize(150, 90) << 40 << false << true << 0;
        // Three rows fit in 300 pixels, so this row covers the heading without a scroll bar beside
        // it, where the stretched last section takes the full width.
        QTest::newRow("no scroll bar") << 3 << QSize(640, 300) << 270 << true << true << 0;
    }
    void gridDrawsAsQtDoes()
    {
        QFETCH(int, rows);
        QFETCH(QSize, size);
        QFETCH(int, firstWidth);
        QFETCH(bool, sorted);
        QFETCH(bool, enabled);
        QFETCH(int, value);
        TGrid qt(rows, size, firstWidth, sorted, enabled, value);
        TGrid own(rows, size, firstWidth, sorted, enabled, value);
        // Just one twin is changed, after both were laid out and scrolled alike. The visibility
        // and section width checks below come before the pixels, so that a shift in layout is
        // reported as such.
        comp::DrawGridInPieces(&own.view);
        QCoreApplication::processEvents();
        // The pieces are drawn by a style of the heading's and the scroll bar's own.
        QVERIFY(own.view.horizontalHeader()->style() != qt.view.horizontalHeader()->style());
        QVERIFY(own.view.verticalScrollBar()->style() != qt.view.verticalScrollBar()->style());
        QCOMPARE(own.view.verticalScrollBar()->isVisible(), qt.view.verticalScrollBar()->isVisible());
        QCOMPARE(own.view.horizontalHeader()->sectionSize(1), qt.view.horizontalHeader()->sectionSize(1));
        const QImage expected = qt.Drawn();
        const QImage drawn = own.Drawn();
        // The images are compared whole first. The pixel loop runs just for a difference and names
        // the first one, row by row from the top, with both colours in hexadecimal.
        if (drawn != expected) {
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixel(x, y) != expected.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("first difference at %1,%2: %3 against %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(drawn.pixel(x, y), 8, 16)
                                             .arg(expected.pixel(x, y), 8, 16)));
        }
        // Something was drawn where the pieces go: the heading and the groove are not the ground.
        const QImage bare = [&] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            return image;
        }();
        QVERIFY(expected != bare);
    }

    // Another style is left to draw the grid itself.
    void otherStylesAreLeftAlone()
    {
        // setStyle does not take ownership, so the style is declared before the grid and destroyed
        // after it.
        std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
        QVERIFY(windows);
        TGrid grid(1000, QSize(400, 300), 90, false, true, 0);
        // A widget's style is not passed on to its children, so the heading and the scroll bar
        // still report the application's style here. They must do so after the call as well, which
        // shows that no style was installed on them.
        grid.view.setStyle(windows.get());
        comp::DrawGridInPieces(&grid.view);
        QCOMPARE(grid.view.horizontalHeader()->style(), QApplication::style());
        QCOMPARE(grid.view.verticalScrollBar()->style(), QApplication::style());
    }
};

QTEST_MAIN(tst_GridPaint)
#include "tst_gridpaint.moc"

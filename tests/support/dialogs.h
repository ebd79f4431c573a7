// Driving the platform's list dialogs in tests: reading the rows they show and picking rows the way
// the user does, with the keyboard.
#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QStringList>
#include <QTableView>
#include <QTest>

namespace testenv {

// The texts of the rows a view holds so far, cells joined by "|".
inline QStringList shownRows(const QAbstractItemView* view, int limit = 1 << 20)
{
    QStringList rows;
    const QAbstractItemModel* m = view ? view->model() : nullptr;
    if (!m)
        return rows;
    for (int r = 0; r < std::min(limit, m->rowCount()); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells.append(m->index(r, c).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

inline QStringList shownRows(QDialog& dialog)
{
    return shownRows(dialog.findChild<QTableView*>());
}

// A dialog script for a pick list: checks its first rows with Space and confirms with Enter;
// the rows shown go to *seen when given.
inline auto checkFirstRows(int count, QStringList* seen = nullptr)
{
    return [count, seen](QDialog& dialog) {
        auto* view = dialog.findChild<QTableView*>();
        if (!view)
            return int(QDialog::Rejected);
        if (seen)
            *seen = shownRows(view);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(view, Qt::Key_Space);
            QTest::keyClick(view, Qt::Key_Down);
        }
        QTest::keyClick(view, Qt::Key_Return);
        return dialog.result();
    };
}

} // namespace testenv

// The calendar that a date edit drops down: a month grid under the names of the weekdays (Sunday
// first), today marked, moved by the keyboard or the mouse; Enter or a click picks a day.
#pragma once

#include "host/export.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace comp {

// Six weeks of seven days around the current date's month, Sunday in the first column.
class KVDHOST_EXPORT TMonthGrid final : public QWidget {
    Q_OBJECT
public:
    explicit TMonthGrid(QWidget* parent);

    QDate Current() const { return current_; }
    void SetCurrent(const QDate& date);
    // The day marked as today (the system date unless set otherwise).
    QDate Today() const { return today_; }
    void SetToday(const QDate& date);

    // The first day shown (the Sunday on or before the first of the current month).
    QDate FirstShown() const;
    // The cell of a day shown; empty for a day outside the six weeks.
    QRect DayRect(const QDate& date) const;
    QSize CellSize() const { return cell_; }

    QSize sizeHint() const override;

    // The colour of the frame around today.
    static QColor TodayColor() { return QColor(200, 0, 0); }

signals:
    void currentChanged(const QDate& date);
    void picked(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QDate dateAt(const QPoint& pos) const;

    QDate current_;
    QDate today_;
    QDate pressed_;
    QSize cell_;
};

class KVDHOST_EXPORT TCalendarDialog final : public QDialog {
    Q_OBJECT
public:
    // Opens on `shown` (today when invalid). weekdayNames: Sunday first; the locale's names stand
    // in for missing ones. A name too wide for its column shows its first three letters, and its
    // full text as tooltip.
    TCalendarDialog(QWidget* parent, const QDate& shown, const QStringList& weekdayNames);

    // The day picked (valid once the dialog was accepted).
    QDate SelectedDate() const { return selected_; }
    TMonthGrid* Grid() const { return grid_; }
    // The header label of a weekday column (0: Sunday).
    QLabel* DayHeader(int column) const { return headers_.value(column); }
    QLabel* MonthLabel() const { return month_; }

private:
    void showMonth(const QDate& date);

    TMonthGrid* grid_;
    QLabel* month_;
    QToolButton* previous_;
    QToolButton* next_;
    QList<QLabel*> headers_;
    QDate selected_;
};

} // namespace comp

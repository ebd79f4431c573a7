// The month grid and the calendar dialog around it.
#include "host/comp/calendar.h"

#include "host/vcl/regional.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace comp {

namespace {
// Draws a fixed six-week grid of days and wraps it in a popup dialog that hands back one chosen
// day. The grid hangs on a single date, current_: painting and hit testing both count from
// FirstShown(), which is derived from it. Keys, clicks and the dialog's arrow buttons move that
// date through SetCurrent, whose currentChanged signal keeps the month title in step. Choosing a
// day is a separate signal, picked, on which the dialog stores the day and closes.
constexpr int kWeeks = 6;
constexpr int kDays = 7;
} // namespace

// today_ copies current_, which works because current_ is declared first in the class and so is
// initialised first.
TMonthGrid::TMonthGrid(QWidget* parent) : QWidget(parent), current_(QDate::currentDate()), today_(current_)
{
    setObjectName(QStringLiteral("grdCalendario"));
    setFocusPolicy(Qt::StrongFocus);
    const QFontMetrics fm = fontMetrics();
    // Cells are measured once, from the font at construction: room for three digits plus 10
    // pixels, but at least 32 wide.
    cell_ = QSize(std::max(32, fm.horizontalAdvance(QStringLiteral("000")) + 10), fm.height() + 8);
    // Six rows hold any month: at most six days precede the first, and 6 + 31 = 37 fits in 42
    // cells, where five rows give only 35.
    setFixedSize(cell_.width() * kDays, cell_.height() * kWeeks);
}

QSize TMonthGrid::sizeHint() const
{
    return QSize(cell_.width() * kDays, cell_.height() * kWeeks);
}

void TMonthGrid::SetCurrent(const QDate& date)
{
    // An unchanged or invalid date returns before the signal, so listeners hear of real changes
    // only.
    if (!date.isValid() || date == current_)
        return;
    current_ = date;
    update();
    emit currentChanged(current_);
}

void TMonthGrid::SetToday(const QDate& date)
{
    today_ = date;
    update();
}

QDate TMonthGrid::FirstShown() const
{
    const QDate first(current_.year(), current_.month(), 1);
    // A first that falls on a Wednesday (3) starts the grid three days earlier; a Sunday gives 7 %
    // 7 = 0 and is itself the first cell.
    return first.addDays(-(first.dayOfWeek() % kDays)); // dayOfWeek: Monday 1 .. Sunday 7
}

QRect TMonthGrid::DayRect(const QDate& date) const
{
    // Days are numbered from the first cell, row by row: day 10 lies in row 1, column 3. The range
    // is checked before the 64-bit count is narrowed to int.
    const qint64 n = FirstShown().daysTo(date);
    if (n < 0 || n >= kWeeks * kDays)
        return {};
    const int row = int(n / kDays);
    const int column = int(n % kDays);
    return QRect(QPoint(column * cell_.width(), row * cell_.height()), cell_);
}

QDate TMonthGrid::dateAt(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return {};
    // The inverse of DayRect: with cells 32 wide, x = 100 gives column 3. The clamp keeps a point
    // beyond the last whole cell in the last column or row, should the widget ever be larger than
    // its cells.
    const int column = std::min(kDays - 1, pos.x() / cell_.width());
    const int row = std::min(kWeeks - 1, pos.y() / cell_.height());
    return FirstShown().addDays(row * kDays + column);
}

void TMonthGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QDate first = FirstShown();
    for (int i = 0; i < kWeeks * kDays; ++i) {
        const QDate day = first.addDays(i);
        const QRect cell = DayRect(day);
        // Comparing the month without the year is enough, since 42 days in a row cannot reach the
        // same month of another year.
        QColor text =
            day.month() == current_.month() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
        // The fill comes first, so that the frame of today and the number stay visible over it
        // when one day is both current and today.
        if (day == current_) {
            p.fillRect(cell.adjusted(1, 1, -1, -1), pal.color(QPalette::Highlight));
            text = pal.color(QPalette::HighlightedText);
        }
        if (day == today_) {
            p.setPen(QPen(TodayColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(2, 2, -2, -2));
        }
        // The pen is set again for each number because the frame of today leaves its own colour
        // and width in the painter.
        p.setPen(text);
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
}

void TMonthGrid::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QDate target;
    switch (event->key()) {
    case Qt::Key_Left:
        target = current_.addDays(-1);
        break;
    case Qt::Key_Right:
        target = current_.addDays(1);
        break;
    case Qt::Key_Up:
        target = current_.addDays(-kDays);
        break;
    case Qt::Key_Down:
        target = current_.addDays(kDays);
        break;
    case Qt::Key_PageUp:
        // addMonths and addYears keep the day where it exists and otherwise take the last of the
        // month: the 31st of March goes back to the end of February.
        target = ctrl ? current_.addYears(-1) : current_.addMonths(-1);
        break;
    case Qt::Key_PageDown:
        target = ctrl ? current_.addYears(1) : current_.addMonths(1);
        break;
    case Qt::Key_Home:
        target = QDate(current_.year(), current_.month(), 1);
        break;
    case Qt::Key_End:
        target = QDate(current_.year(), current_.month(), current_.daysInMonth());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is accepted here, so it does not travel on to the dialog's own key handling; the
        // current day is picked without moving.
        event->accept();
        emit picked(current_);
        return;
    default:
        // Escape and the rest belong to the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    SetCurrent(target);
}

void TMonthGrid::mousePressEvent(QMouseEvent* event)
{
    // Another button stores an invalid date, which the release can never match.
    pressed_ = event->button() == Qt::LeftButton ? dateAt(event->position().toPoint()) : QDate();
    // A day of another month moves the grid only on release, so that the release still lands on it.
    if (pressed_.isValid() && pressed_.month() == current_.month() && pressed_.year() == current_.year())
        SetCurrent(pressed_);
    event->accept();
}

void TMonthGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QDate released = event->button() == Qt::LeftButton ? dateAt(event->position().toPoint()) : QDate();
    // The validity test matters: a press and a release both outside the grid give two invalid
    // dates, which would compare equal.
    const bool click = released.isValid() && released == pressed_;
    // The press is forgotten before any signal goes out, because picked closes the dialog.
    pressed_ = QDate();
    event->accept();
    if (!click)
        return;
    // For a day of a neighbouring month this is where the grid turns to it; the title follows
    // before picked is emitted.
    SetCurrent(released);
    emit picked(released);
}

namespace {
// Uses the standalone form of the month name, as no day number stands beside it. Its first letter
// is raised for locales that write months in lower case, and an empty name is left alone because
// it has no first character.
QString monthTitle(const QDate& date)
{
    QString name = vcl::FormatLocale().standaloneMonthName(date.month(), QLocale::LongFormat);
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name + QLatin1Char(' ') + QString::number(date.year());
}
} // namespace

TCalendarDialog::TCalendarDialog(QWidget* parent, const QDate& shown, const QStringList& weekdayNames)
    : QDialog(parent, Qt::Popup), grid_(new TMonthGrid(this)), month_(new QLabel(this)),
      previous_(new QToolButton(this)), next_(new QToolButton(this))
{
    setObjectName(QStringLiteral("dlgCalendario"));
    // The click outside that closes the calendar must not reach the button that opens it again.
    setAttribute(Qt::WA_NoMouseReplay);
    month_->setObjectName(QStringLiteral("lblMes"));
    month_->setAlignment(Qt::AlignCenter);
    QFont bold = month_->font();
    bold.setBold(true);
    month_->setFont(bold);
    previous_->setObjectName(QStringLiteral("btnMesAnterior"));
    next_->setObjectName(QStringLiteral("btnMesSeguinte"));
    for (QToolButton* b : {previous_, next_}) {
        // The arrows never take the focus, so the keyboard goes on working in the grid after a
        // click on them.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
    }
    previous_->setArrowType(Qt::LeftArrow);
    next_->setArrowType(Qt::RightArrow);
    // Stepping goes through the grid's current day, so a shortened day stays short: from the 31st
    // of March back to February and forward again gives the 28th or 29th of March.
    connect(previous_, &QToolButton::clicked, this, [this] { grid_->SetCurrent(grid_->Current().addMonths(-1)); });
    connect(next_, &QToolButton::clicked, this, [this] { grid_->SetCurrent(grid_->Current().addMonths(1)); });

    auto* top = new QHBoxLayout;
    top->addWidget(previous_);
    top->addWidget(month_, 1);
    top->addWidget(next_);

    // The weekday names, whole where every one fits its column, else all cut to three letters.
    const QLocale locale = vcl::FormatLocale();
    QStringList names;
    for (int i = 0; i < kDays; ++i) {
        const QString given = i < weekdayNames.size() ? weekdayNames.at(i).trimmed() : QString();
        // Column 0 is Sunday, which QLocale numbers 7; the other columns match its numbers, Monday
        // being 1.
        names.append(given.isEmpty() ? locale.standaloneDayName(i == 0 ? 7 : i, QLocale::ShortFormat) : given);
    }
    const QFontMetrics fm = fontMetrics();
    const int room = grid_->CellSize().width() - 4;
    const bool fit =
        std::all_of(names.cbegin(), names.cend(), [&](const QString& n) { return fm.horizontalAdvance(n) <= room; });
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    for (int i = 0; i < kDays; ++i) {
        auto* label = new QLabel(fit ? names.at(i) : names.at(i).left(3), this);
        label->setObjectName(QStringLiteral("lblSemana%1").arg(i));
        label->setToolTip(names.at(i));
        label->setAlignment(Qt::AlignCenter);
        // Labels as wide as a cell, with no spacing between them, keep each name above its column
        // of days.
        label->setFixedWidth(grid_->CellSize().width());
        header->addWidget(label);
        headers_.append(label);
    }

    // A popup has no window frame of its own: the panel draws one.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlCalendario"));
    panel->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(2);
    inner->addLayout(top);
    inner->addLayout(header);
    inner->addWidget(grid_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog takes the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(panel);

    connect(grid_, &TMonthGrid::currentChanged, this, [this](const QDate& d) { showMonth(d); });
    connect(grid_, &TMonthGrid::picked, this, [this](const QDate& d) {
        // Stored before accept(), as the caller reads it once the dialog has ended; a cancelled
        // dialog leaves it invalid.
        selected_ = d;
        accept();
    });
    grid_->SetCurrent(shown.isValid() ? shown : QDate::currentDate());
    // The grid starts on the system date, so opening on today changes nothing and emits no signal:
    // the title has to be written here.
    showMonth(grid_->Current());
    grid_->setFocus();
}

void TCalendarDialog::showMonth(const QDate& date)
{
    month_->setText(monthTitle(date));
}

} // namespace comp

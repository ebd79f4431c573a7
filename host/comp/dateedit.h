// TDateEditPlus: a date entry in the short date format of the regional settings, with its
// separators placed for the user and a button for a calendar; and the entry layout that turns a
// date format into the edit's input mask.
#pragma once

#include "host/export.h"
#include "host/vcl/controls.h"

#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QToolButton>
#include <QWidget>

namespace comp {

// What a date edit lets the user type for a date format: the format with two-digit day and month,
// a four-digit year and the month as a number ("M/d/yy" becomes "MM/dd/yyyy"), so that every date
// has the same width and fits one input mask; weekday names are left out.
struct KVDHOST_EXPORT TDateEntryLayout {
    struct Part {
        QChar kind; // 'd', 'M' or 'y'
        int start;  // position in the shown text
        int length;
    };

    static TDateEntryLayout ForFormat(const QString& format);

    QString format;      // for QLocale::c().toString/toDate: the entry takes ASCII digits
    QString looseFormat; // the same with one-digit day and month allowed ("d/M/yyyy")
    QString mask;        // for QLineEdit::setInputMask, blank character '_'
    QList<Part> parts;
    QString text; // the shown text with every digit blank: "__/__/____"

    // The literal text that follows a part in the shown text (may be empty).
    QString LiteralAfter(int partIndex) const;
};

class KVDHOST_EXPORT TDateEditPlus final : public QWidget, public vcl::TWinControl {
    Q_OBJECT
public:
    TDateEditPlus(QWidget* parent, const QString& name);

    // The text as shown; an empty string when the edit holds no digit at all. A partial entry
    // keeps its blanks ("12/0_/____"), so that it is never taken for a blank text.
    QString Text() const;
    // Shows the text; a date in the short date format of the regional settings, or in the edit's
    // own order with one-digit day or month, is shown in the edit's fixed-width form ("5/2/2026"
    // as "05/02/2026"). Any other text goes through the mask as it is.
    void SetText(const QString& text);
    // Shows the date (an invalid one empties the edit); the time of day is kept only with SaveTime.
    void SetDate(const QDateTime& value);
    // The date shown (with the kept time of day, or midnight); invalid when the text is no date.
    QDateTime GetDate() const;
    // Accepts a blank text or a real date; otherwise puts the focus on the edit, reports
    // "Data inválida." and abandons the operation (vcl::EAbort).
    void CheckValidDate();
    void SetFocus();

    // Drops the calendar down, as the button, Alt+Down and F4 do: it opens on the date shown (or
    // today) and a pick writes the date into the edit as if it had been typed.
    void OpenCalendar();

    vcl::TColor ValidDateColor = vcl::clBlue;
    bool SaveTime = false;
    // The weekday names of the calendar, Sunday first.
    QStringList NomeSemana;
    void SetButtonBitmap(const QImage& bitmap);
    void SetColor(vcl::TColor color);
    void SetFont(const vcl::TFont& font);

    QLineEdit* Editor() const { return edit_; }
    QToolButton* Button() const { return button_; }
    const TDateEntryLayout& EntryLayout() const { return layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTextColor();
    bool holdsValidDate() const;

    TDateEntryLayout layout_;
    QLineEdit* edit_;
    QToolButton* button_;
    QTime time_;
    vcl::TFont font_;
    // The text last read as a date, with what it read as: the edit's text is read again and
    // again (its colour follows each change) while it mostly stays what it was.
    mutable QString readText_;
    mutable QDate readDate_;
};

} // namespace comp

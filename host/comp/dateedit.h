// TDateEditPlus: a date entry in the short date format of the regional settings, with its
// separators placed for the user and a button for a calendar.
#pragma once

#include "host/export.h"
#include "host/vcl/controls.h"

#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace comp {

class KVDHOST_EXPORT TDateEditPlus final : public QWidget, public vcl::TWinControl {
    Q_OBJECT
public:
    TDateEditPlus(QWidget* parent, const QString& name);

    // The text; blank when the edit holds no digit at all.
    QString Text() const;
    void SetText(const QString& text);
    // Shows the date; the time of day is kept only with SaveTime.
    void SetDate(const QDateTime& value);
    // The date shown (with the kept time of day, or midnight); invalid when the text is no date.
    QDateTime GetDate() const;
    // Accepts a blank text or a real date; otherwise puts the focus on the edit, reports
    // "Data inválida." and abandons the operation.
    void CheckValidDate();
    void SetFocus();

    vcl::TColor ValidDateColor = vcl::clBlue;
    bool SaveTime = false;
    QStringList NomeSemana;
    void SetButtonBitmap(const QImage& bitmap);
    void SetColor(vcl::TColor color);
    void SetFont(const vcl::TFont& font);

    QLineEdit* Editor() const { return edit_; }
    QToolButton* Button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTextColor();
    bool holdsValidDate() const;

    QLineEdit* edit_;
    QToolButton* button_;
    QTime time_;
    vcl::TFont font_;
};

} // namespace comp

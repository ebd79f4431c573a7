// The controls of the platform: labels, edits, radio buttons, group boxes, bevels, panels and
// combo boxes, each a Qt widget whose objectName is its design name.
//
// Events set by code and events from the user differ in one way only: a handler that runs because
// the code changed a control (SetText, SetChecked) runs directly, so that its errors reach the code
// that made the change; a handler that the user's action starts runs through the dispatcher.
#pragma once

#include "host/export.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/graphics.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

namespace vcl {

using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

// Design properties shared by every control.
KVDHOST_EXPORT void SetBounds(QWidget* control, int left, int top, int width, int height);
KVDHOST_EXPORT void SetHint(QWidget* control, const QString& hint, bool parentShowHint);

// A control that can hold the focus or contain controls that do: it has a place in its parent's
// tab order and an exit event, which the form's focus controller raises.
class KVDHOST_EXPORT TWinControl {
public:
    virtual ~TWinControl();
    TNotifyEvent OnExit;
    int TabOrder = -1; // position among the parent's controls; -1: not in the tab order
};

// A label as the designs have it: it grows to show its whole caption when the font in force is
// wider than the design's (the widths of a design were measured in its own font).
class KVDHOST_EXPORT TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const QString& name);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitCaption();
    // The caption's width as last measured, with the text and font it was measured in: a resize
    // does not measure it again.
    QString measuredText_;
    QFont measuredFont_;
    int measuredDpi_ = 0;
    int measuredAdvance_ = 0;
    bool measured_ = false;
};

class KVDHOST_EXPORT TEdit : public QLineEdit, public TWinControl {
    Q_OBJECT
public:
    TEdit(QWidget* parent, const QString& name);
    QString Text() const { return text(); }
    // Sets the text; OnChange runs when the text changes, and its errors reach the caller.
    void SetText(const QString& value);
    void Clear() { SetText(QString()); }
    void SetMaxLength(int length) { setMaxLength(length > 0 ? length : 32767); }
    void SetFocus();

    TNotifyEvent OnChange;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool settingByCode_ = false;
};

// The other radio button of the same parent and exclusive group that is checked and enabled (the
// stop that Tab takes for the whole group); null when there is none.
KVDHOST_EXPORT QRadioButton* CheckedSibling(const QRadioButton* radio);

class KVDHOST_EXPORT TRadioButton : public QRadioButton, public TWinControl {
    Q_OBJECT
public:
    TRadioButton(QWidget* parent, const QString& name);
    QString Caption() const { return text(); }
    bool Checked() const { return isChecked(); }
    // Checking from code runs OnClick, as a click does (only when the button becomes checked).
    void SetChecked(bool value);
    void SetFocus();

    TNotifyEvent OnClick;

protected:
    // Tabbing into a group of radio buttons lands on the selected one.
    void focusInEvent(QFocusEvent* event) override;

private:
    bool settingByCode_ = false;
};

class KVDHOST_EXPORT TGroupBox : public QGroupBox, public TWinControl {
    Q_OBJECT
public:
    TGroupBox(QWidget* parent, const QString& name);
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }

protected:
    // Draws what QGroupBox draws. Fusion's frame is a blended image stretched over the whole box;
    // its middle, of one tint, is filled with that tint instead of resampled pixel by pixel, and
    // its borders are drawn as the style draws them. A tall box is drawn in bands: Qt's raster
    // engine hands a fill of more than 95 lines to worker threads, starting them at the first
    // such fill, which costs more than the fill itself.
    void paintEvent(QPaintEvent* event) override;
};

// A line or a frame; the designs use it as a separating line.
// The bevel and the panel draw their lines as Fusion does, pixel for pixel, with fills instead of
// pens: Qt's raster engine draws a one-pixel line with a pen pixel by pixel, some ten times the
// work of a fill. Another style, shape or scale is drawn by the style.
class KVDHOST_EXPORT TBevel : public QFrame {
    Q_OBJECT
public:
    TBevel(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class KVDHOST_EXPORT TPanel : public QFrame, public TWinControl {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class KVDHOST_EXPORT TComboBox : public QComboBox, public TWinControl {
    Q_OBJECT
public:
    TComboBox(QWidget* parent, const QString& name);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
};

} // namespace vcl

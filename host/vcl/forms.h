// Forms (child windows of the main window), the application object with its form factory, and the
// focus controller that raises the controls' exit events.
#pragma once

#include "host/export.h"
#include "host/vcl/controls.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/graphics.h"

#include <QIcon>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QMdiArea;
class QSettings;

namespace vcl {

class TApplication;

// Raises OnExit of the form's controls. It follows QApplication::focusChanged and tracks the
// current control itself: a focus move to a message box, a popup, another window or nowhere is
// not an exit; a move inside the form runs the exit handler of the control being left, and when
// that handler fails the focus goes back to it and the control the user was moving to runs nothing.
// The window's reactivation (after a message box, say) is not an exit either: the focus that the
// window gives back to the control it remembers goes to the current control instead.
class KVDHOST_EXPORT TFocusController final : public QObject {
    Q_OBJECT
public:
    explicit TFocusController(QWidget* form);
    QWidget* Current() const { return current_; }

    // The control that a focused widget belongs to: the widget itself or the nearest enclosing
    // control with an exit event (a date edit for its inner edit).
    QWidget* ControlOf(QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);

    QWidget* form_;
    QPointer<QWidget> current_;
    bool running_ = false;
    QPointer<QWidget> lastFocusIn_; // the widget of the latest FocusIn, and why it came
    Qt::FocusReason lastReason_ = Qt::OtherFocusReason;
};

class KVDHOST_EXPORT TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(TApplication* Owner);
    ~TForm() override;

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetClientSize(int width, int height);
    void SetDesignPosition(int left, int top) { designPos_ = QPoint(left, top); }
    QPoint DesignPosition() const { return designPos_; }

    TFormStyle FormStyle = fsMDIChild;
    TBorderStyle BorderStyle = bsSingle;
    bool Visible = true;

    // Makes the form visible and brings it to the front of the child windows.
    void Show();
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    // Hides the form and leaves it alive.
    void Close();

    // The creation event; CreateForm raises it once, after the whole design has been built.
    TNotifyEvent OnCreate;
    void DoCreate();

    // Rebuilds Qt's tab chain from the TabOrder of the controls, container by container.
    void ApplyTabOrder();
    // The controls that Tab visits, in order (a pair of exclusive radio buttons is one stop: the
    // checked one); disabled and hidden controls are left out.
    QList<QWidget*> TabStops() const;

    TApplication* Owner() const { return owner_; }
    QMdiSubWindow* SubWindow() const { return subWindow_; }
    TFocusController* FocusController() const { return focus_; }

protected:
    // Tab and Shift+Tab go round the form's own controls in their order, the same on every round,
    // and never out into the frame or the other windows.
    bool focusNextPrevChild(bool next) override;

private:
    friend class TApplication;
    TApplication* owner_;
    QPointer<QMdiSubWindow> subWindow_;
    TFocusController* focus_;
    QPoint designPos_;
};

// The main window: an MDI area for the child windows, with scroll bars when a child window
// does not fit, and a status bar whose permanent part names the database.
class KVDHOST_EXPORT TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    TMainForm();
    QMdiArea* MdiArea() const { return mdi_; }

    // The permanent part of the status bar (a notice never hides it); the caller gives a text
    // with no password in it.
    void SetDatabaseText(const QString& text);
    QLabel* DatabaseLabel() const { return database_; }

    // Size, place and maximised state, kept in the settings under "janela/principal".
    void SaveWindowState(QSettings& settings) const;
    // Restores what SaveWindowState kept; false (and nothing changed) when nothing was kept.
    bool RestoreWindowState(const QSettings& settings);

private:
    QMdiArea* mdi_;
    QLabel* database_;
};

// The application's own icon, drawn for every size a window system asks for.
KVDHOST_EXPORT QIcon ApplicationIcon();

class KVDHOST_EXPORT TApplication final : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // Creates a form of class T owned by this application object. Reference receives the instance
    // before the creation event runs (as the form's own handlers may use it) and is emptied again
    // if the creation fails; a failed form is destroyed.
    template <class T> void CreateForm(T*& Reference)
    {
        Reference = nullptr;
        auto form = std::make_unique<T>(this);
        form->ApplyTabOrder();
        Reference = form.get();
        try {
            form->DoCreate();
        } catch (...) {
            Reference = nullptr;
            throw;
        }
        Adopt(form.release());
    }

    TMainForm* MainForm() const { return main_.get(); }
    QMdiArea* MdiArea() const;
    QList<TForm*> Forms() const;

    // The module on whose behalf forms are being created (set by the module loader).
    void SetCurrentModule(const void* tag) { currentModule_ = tag; }
    const void* CurrentModule() const { return currentModule_; }
    // Destroys every form created on behalf of the module.
    void DestroyFormsOf(const void* tag);

    QString Title = QStringLiteral("Ativo Fixo");

private:
    void Adopt(TForm* form);

    std::unique_ptr<TMainForm> main_;
    std::vector<QPointer<TForm>> forms_;
    const void* currentModule_ = nullptr;
};

KVDHOST_EXPORT extern TApplication* Application;

} // namespace vcl

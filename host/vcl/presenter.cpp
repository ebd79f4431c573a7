// Message boxes for the application, a recorder for tests.
#include "host/vcl/presenter.h"

#include "host/vcl/controls.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

namespace vcl {

namespace {
// Keeps the presenter in force and implements its two kinds: one shows Qt message boxes and runs
// dialogs modally, the other stores what it is given in lists and lets a script act on the
// dialogs. Calls reach the installed object through presenter(), which dereferences the slot held
// by current(). SetPresenter swaps that slot and returns the previous owner.
// ScopedRecordingPresenter builds on the swap, so nested guards have to end in the reverse order
// of their creation.
std::unique_ptr<Presenter>& current()
{
    static std::unique_ptr<Presenter> instance = std::make_unique<MessageBoxPresenter>();
    return instance;
}

// Without an enclosing TWinControl the focused widget's own name is used, and with no focus at all
// the result is empty.
QString focusName()
{
    // A control made of several widgets (a date edit) is named by its outer widget.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (dynamic_cast<TWinControl*>(w))
            return w->objectName();
    return focus ? focus->objectName() : QString();
}
} // namespace

Presenter::~Presenter() = default;

void MessageBoxPresenter::ShowMessage(MessageKind kind, const QString& text)
{
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("msgBox"));
    box.setText(text);
    switch (kind) {
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Erro"));
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Atenção"));
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Informação"));
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MessageBoxPresenter::ShowStatus(const QString& text)
{
    // The main window's status bar; a notice stays until the next one or for a minute.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(w))
            window->statusBar()->showMessage(text, 60000);
}

int MessageBoxPresenter::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}

void RecordingPresenter::ShowMessage(MessageKind kind, const QString& text)
{
    messages.append({kind, text, focusName()});
}

int RecordingPresenter::ExecDialog(QDialog& dialog)
{
    // Recorded before the script is looked for, so a dialog rejected for want of a script is
    // listed too.
    dialogs.append(dialog.objectName());
    if (!dialogScript)
        return QDialog::Rejected;
    // As a window manager would: the window that opened the dialog gets the keyboard back.
    const QPointer<QWidget> opener = QApplication::activeWindow();
    dialog.show();
    // Lets the pending show and focus events arrive before the script acts on the dialog.
    QApplication::processEvents();
    const int result = dialogScript(dialog);
    dialog.hide();
    // The QPointer is null if nothing was active, or if the script destroyed the opener.
    if (opener) {
        opener->activateWindow();
        QApplication::setActiveWindow(opener);
    }
    return result;
}

QStringList RecordingPresenter::texts() const
{
    QStringList out;
    for (const auto& m : messages)
        out.append(m.text);
    return out;
}

void RecordingPresenter::ShowStatus(const QString& text)
{
    statuses.append(text);
}

void RecordingPresenter::clear()
{
    messages.clear();
    dialogs.clear();
    statuses.clear();
}

Presenter& presenter()
{
    return *current();
}

// The argument must not be null, because presenter() dereferences the slot without a check.
std::unique_ptr<Presenter> SetPresenter(std::unique_ptr<Presenter> presenter)
{
    std::unique_ptr<Presenter> previous = std::move(current());
    current() = std::move(presenter);
    return previous;
}

ScopedRecordingPresenter::ScopedRecordingPresenter()
{
    auto recording = std::make_unique<RecordingPresenter>();
    // Taken before ownership moves into the slot; it stays valid as long as this recorder is
    // installed.
    recording_ = recording.get();
    previous_ = SetPresenter(std::move(recording));
}

ScopedRecordingPresenter::~ScopedRecordingPresenter()
{
    SetPresenter(std::move(previous_));
}

} // namespace vcl

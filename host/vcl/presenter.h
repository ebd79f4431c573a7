// The one place through which the platform talks to the user: messages and modal dialogs.
// The application shows real message boxes; tests install a recording presenter, so that no test
// ever blocks on a modal window and every message can be checked.
#pragma once

#include "host/export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;

namespace vcl {

enum class MessageKind { Error, Warning, Information };

class KVDHOST_EXPORT Presenter {
public:
    virtual ~Presenter();
    virtual void ShowMessage(MessageKind kind, const QString& text) = 0;
    // Runs a modal dialog of the platform (lookup list, pick list, calendar) and returns its result.
    virtual int ExecDialog(QDialog& dialog) = 0;
    // A notice that needs no answer (the main window's status bar).
    virtual void ShowStatus(const QString& text) = 0;
};

// Shows message boxes and runs dialogs with their own event loop.
class KVDHOST_EXPORT MessageBoxPresenter final : public Presenter {
public:
    void ShowMessage(MessageKind kind, const QString& text) override;
    int ExecDialog(QDialog& dialog) override;
    void ShowStatus(const QString& text) override;
};

// Records what would have been shown; dialogs are handed to a script instead of a nested loop.
class KVDHOST_EXPORT RecordingPresenter final : public Presenter {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        QString focus; // objectName of the focus widget (or of its field) when the message was shown
    };
    void ShowMessage(MessageKind kind, const QString& text) override;
    int ExecDialog(QDialog& dialog) override;
    void ShowStatus(const QString& text) override;

    QStringList texts() const;
    void clear();

    QList<Shown> messages;
    QStringList dialogs;  // objectNames of the dialogs run, in order
    QStringList statuses; // the notices shown, in order
    // Acts on the dialog (the dialog is shown, not modal) and returns the result code.
    // Without a script, a dialog is rejected.
    std::function<int(QDialog&)> dialogScript;
};

KVDHOST_EXPORT Presenter& presenter();
// Installs a presenter and returns the previous one.
KVDHOST_EXPORT std::unique_ptr<Presenter> SetPresenter(std::unique_ptr<Presenter> presenter);

// Installs a recording presenter for the lifetime of the guard (tests).
class KVDHOST_EXPORT ScopedRecordingPresenter final {
public:
    ScopedRecordingPresenter();
    ~ScopedRecordingPresenter();
    ScopedRecordingPresenter(const ScopedRecordingPresenter&) = delete;
    ScopedRecordingPresenter& operator=(const ScopedRecordingPresenter&) = delete;
    RecordingPresenter* operator->() const { return recording_; }
    RecordingPresenter& operator*() const { return *recording_; }

private:
    RecordingPresenter* recording_;
    std::unique_ptr<Presenter> previous_;
};

} // namespace vcl

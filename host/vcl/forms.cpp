// Forms as MDI child windows, the application object, and the focus controller.
#include "host/vcl/forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace vcl {

TApplication* Application = nullptr;

namespace {

// What the platform changes in a child window that the MDI area made for a form. Closing it hides
// it: the form stays alive and the next Show brings it back. And Qt's child window repaints its
// whole frame and title bar on every focus move among its controls, as if it were being activated
// each time; here every focus move reaches Qt's handling except a move from one control of the
// active window to another, which changes nothing of the frame.
class TChildWindowBehaviour final : public QObject {
public:
    explicit TChildWindowBehaviour(QMdiSubWindow* frame) : QObject(frame), frame_(frame)
    {
        frame->installEventFilter(this);
        const char* signal = SIGNAL(focusChanged(QWidget*, QWidget*));
        const char* slot = SLOT(_q_processFocusChanged(QWidget*, QWidget*));
        if (!QObject::disconnect(qApp, signal, frame, slot))
            return; // a Qt without that handler: it keeps whatever it does instead
        connect(qApp, &QApplication::focusChanged, frame, [frame](QWidget* old, QWidget* now) {
            // A move between two controls of this window while it is active changes nothing.
            const bool within = old && now && frame->isAncestorOf(old) && frame->isAncestorOf(now);
            if (within && frame->windowState().testFlag(Qt::WindowActive))
                return;
            QMetaObject::invokeMethod(frame, "_q_processFocusChanged", Qt::DirectConnection, Q_ARG(QWidget*, old),
                                      Q_ARG(QWidget*, now));
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != frame_ || event->type() != QEvent::Close)
            return false;
        event->ignore();
        frame_->hide();
        return true;
    }

private:
    QMdiSubWindow* frame_;
};

bool isContainer(QWidget* w)
{
    return dynamic_cast<TGroupBox*>(w) || dynamic_cast<TPanel*>(w);
}

void collectTabChain(QWidget* container, QList<QWidget*>& chain)
{
    QList<QWidget*> ordered;
    QList<QWidget*> unordered;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        const auto* control = dynamic_cast<TWinControl*>(w);
        if (control && control->TabOrder >= 0)
            ordered.append(w);
        else if (control)
            unordered.append(w);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) {
        return dynamic_cast<TWinControl*>(a)->TabOrder < dynamic_cast<TWinControl*>(b)->TabOrder;
    });
    for (QWidget* w : ordered + unordered) {
        if (isContainer(w))
            collectTabChain(w, chain);
        else if (w->focusPolicy() & Qt::TabFocus || w->focusProxy())
            chain.append(w);
    }
}

} // namespace

TFocusController::TFocusController(QWidget* form) : QObject(form), form_(form)
{
    setObjectName(QStringLiteral("focusController"));
    connect(qApp, &QApplication::focusChanged, this, &TFocusController::focusChanged);
    // The reason of a focus move is only in its FocusIn event, which comes before focusChanged.
    qApp->installEventFilter(this);
}

bool TFocusController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        lastFocusIn_ = static_cast<QWidget*>(watched);
        lastReason_ = static_cast<QFocusEvent*>(event)->reason();
    }
    return false;
}

QWidget* TFocusController::ControlOf(QWidget* widget) const
{
    for (QWidget* w = widget; w && w != form_; w = w->parentWidget()) {
        if (dynamic_cast<TWinControl*>(w) && !isContainer(w))
            return w;
    }
    return widget;
}

void TFocusController::focusChanged(QWidget* /*old*/, QWidget* now)
{
    // A box, a popup, another window or a deactivation is not an exit; nor is anything that
    // happens while an exit handler runs (it may move the focus and show a message).
    if (running_ || !now || now == form_ || !form_->isAncestorOf(now))
        return;
    QWidget* target = ControlOf(now);
    if (target == current_)
        return;
    // The window activated again gives the focus to the control it remembers: the user moved
    // nothing, so the focus goes back to the current control, with no exit.
    if (now == lastFocusIn_ && lastReason_ == Qt::ActiveWindowFocusReason && current_ && current_->isEnabled() &&
        current_->isVisible() && form_->isAncestorOf(current_)) {
        current_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QPointer<QWidget> leaving = current_;
    auto* control = leaving ? dynamic_cast<TWinControl*>(leaving.data()) : nullptr;
    if (control && control->OnExit) {
        running_ = true;
        const bool ok = Dispatch([&] { control->OnExit(leaving.data()); });
        running_ = false;
        if (!ok && leaving && leaving->isEnabled() && leaving->isVisible()) {
            leaving->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    current_ = target;
}

TForm::TForm(TApplication* Owner) : owner_(Owner), focus_(new TFocusController(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The form paints its own background, so that a control repainting itself (a keystroke, a
    // focus move) stops at the form and never makes the child window redraw its frame and title.
    setAutoFillBackground(true);
}

TForm::~TForm() = default;

void TForm::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::ApplyTabOrder()
{
    QList<QWidget*> chain;
    collectTabChain(this, chain);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QList<QWidget*> TForm::TabStops() const
{
    QList<QWidget*> chain;
    collectTabChain(const_cast<TForm*>(this), chain);
    QList<QWidget*> stops;
    for (QWidget* w : chain) {
        if (!w->isEnabled() || !w->isVisibleTo(this))
            continue;
        // Of a pair of exclusive radio buttons only the checked one is a stop.
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked() && CheckedSibling(radio))
            continue;
        stops.append(w);
    }
    return stops;
}

bool TForm::focusNextPrevChild(bool next)
{
    const QList<QWidget*> stops = TabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype at = stops.indexOf(focus_->ControlOf(focusWidget()));
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TForm::Show()
{
    if (!subWindow_) {
        show();
        raise();
        return;
    }
    subWindow_->show();
    subWindow_->raise();
    if (QMdiArea* area = subWindow_->mdiArea())
        area->setActiveSubWindow(subWindow_);
}

TWindowState TForm::WindowState() const
{
    const QWidget* w = subWindow_ ? static_cast<const QWidget*>(subWindow_.data()) : this;
    if (w->isMinimized())
        return wsMinimized;
    if (w->isMaximized())
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    QWidget* w = subWindow_ ? static_cast<QWidget*>(subWindow_.data()) : this;
    switch (state) {
    case wsNormal:
        if (w->isMinimized() || w->isMaximized())
            w->showNormal();
        break;
    case wsMinimized:
        w->showMinimized();
        break;
    case wsMaximized:
        w->showMaximized();
        break;
    }
}

void TForm::Close()
{
    if (subWindow_)
        subWindow_->close();
    else
        hide();
}

TMainForm::TMainForm() : mdi_(new QMdiArea(this)), database_(new QLabel(this))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowIcon(ApplicationIcon());
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    // A child window larger than the area is reached by scrolling, never cut off.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    database_->setObjectName(QStringLiteral("lblBancoDados"));
    statusBar()->setObjectName(QStringLiteral("stbPrincipal"));
    statusBar()->addPermanentWidget(database_);
    resize(1100, 760);
}

void TMainForm::SetDatabaseText(const QString& text)
{
    database_->setText(text);
}

namespace {
const QString kWindowKey = QStringLiteral("janela/principal");
}

void TMainForm::SaveWindowState(QSettings& settings) const
{
    // Only a change is written: QSettings writes its whole file again (and waits for the disk) for
    // any value set, even one equal to what the file holds, and most runs end with the window
    // where it was.
    const QByteArray state = saveGeometry();
    if (settings.value(kWindowKey).toByteArray() != state)
        settings.setValue(kWindowKey, state);
}

bool TMainForm::RestoreWindowState(const QSettings& settings)
{
    const QByteArray kept = settings.value(kWindowKey).toByteArray();
    return !kept.isEmpty() && restoreGeometry(kept);
}

namespace {

// A ledger sheet with a falling bar chart: the value of an asset going down with the years,
// drawn in a square of `size` pixels.
void drawApplicationIcon(QPainter& p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 3));
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRoundedRect(QRectF(6, 4, 52, 56), 6, 6);
    const QColor bars[] = {QColor(0x2e, 0x7d, 0x32), QColor(0x55, 0x8b, 0x2f), QColor(0xc0, 0x8a, 0x1e),
                           QColor(0xc6, 0x28, 0x28)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        const qreal height = 40 - i * 9;
        p.setBrush(bars[i]);
        p.drawRect(QRectF(13 + i * 10.5, 52 - height, 8, height));
    }
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 2.5));
    p.drawLine(QPointF(11, 53), QPointF(53, 53));
}

// The icon drawn at each size when it is first asked for (a window system asks for all of them, a
// child window's title bar for one), and kept.
class TApplicationIconEngine final : public QIconEngine {
public:
    // The same drawing for either state (on, off).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return QPixmap();
        const quint64 key = quint64(side) << 8 | quint64(mode);
        if (const auto it = drawn_.constFind(key); it != drawn_.constEnd())
            return *it;
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            drawApplicationIcon(p, side);
        }
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        drawn_.insert(key, pixmap);
        return pixmap;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        painter->drawPixmap(rect, drawn);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new TApplicationIconEngine(*this); }
    QString key() const override { return QStringLiteral("kvdApplicationIcon"); }

private:
    QHash<quint64, QPixmap> drawn_;
};

} // namespace

QIcon ApplicationIcon()
{
    return QIcon(new TApplicationIconEngine);
}

TApplication::TApplication() : main_(std::make_unique<TMainForm>())
{
    // The designs' font, by a family of the same metrics where it is not installed.
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    setObjectName(QStringLiteral("Application"));
    // Every window of the application shows its icon: the main window, the child windows' title
    // bars and the dialogs.
    QApplication::setWindowIcon(ApplicationIcon());
    main_->setWindowTitle(Title);
    Application = this;
}

TApplication::~TApplication()
{
    for (const auto& form : forms_) {
        if (!form)
            continue;
        QObject* frame = form->SubWindow();
        delete (frame ? frame : static_cast<QObject*>(form.data()));
    }
    forms_.clear();
    main_.reset();
    if (Application == this)
        Application = nullptr;
}

QMdiArea* TApplication::MdiArea() const
{
    return main_->MdiArea();
}

QList<TForm*> TApplication::Forms() const
{
    QList<TForm*> out;
    for (const auto& form : forms_)
        if (form)
            out.append(form.data());
    return out;
}

void TApplication::Adopt(TForm* form)
{
    form->setProperty("kvdModule", QVariant::fromValue(reinterpret_cast<quintptr>(currentModule_)));
    forms_.emplace_back(form);
    if (form->FormStyle == fsMDIChild) {
        Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        if (form->BorderStyle == bsSizeable)
            flags |= Qt::WindowMaximizeButtonHint;
        // The frame takes the form's title once its size, place and first showing are settled:
        // Qt's child window elides its title for every size, region and geometry it works out
        // (some forty times while it is made and shown), and none of these depends on the text.
        const QString title = form->windowTitle();
        {
            const QSignalBlocker quiet(form);
            form->setWindowTitle(QString());
        }
        // The area makes the frame in its place and the form moves once, into it: every move of a
        // form's whole tree into another window resolves the fonts and palettes of all its controls
        // again.
        QMdiSubWindow* sub = MdiArea()->addSubWindow(form, flags);
        new TChildWindowBehaviour(sub);
        sub->setObjectName(form->objectName() + QStringLiteral("Window"));
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(form, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        form->subWindow_ = sub;
        // A form destroyed on its own takes its frame with it.
        connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
        sub->adjustSize();
        if (form->BorderStyle != bsSizeable) {
            // A single border: the frame keeps its size, and its window menu offers no size change.
            sub->setFixedSize(sub->size());
            const QStringList resizing = {QMdiSubWindow::tr("&Size"), QMdiSubWindow::tr("Ma&ximize")};
            const QList<QAction*> actions = sub->systemMenu()->actions();
            for (QAction* action : actions)
                if (resizing.contains(action->text()))
                    action->setVisible(false);
        }
        // A new child window opens at the top left of what the area shows, so that however small
        // the main window, its own top left is in sight (the rest by scrolling).
        sub->move(0, 0);
        if (form->Visible)
            form->Show();
        // Its polish and its layout, which Qt would otherwise do at the next pass of the event
        // loop, are done first as well.
        QCoreApplication::sendPostedEvents(sub, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(sub, QEvent::LayoutRequest);
        {
            const QSignalBlocker quiet(form);
            form->setWindowTitle(title);
        }
        sub->setWindowTitle(title);
        return;
    }
    if (form->Visible)
        form->Show();
}

void TApplication::DestroyFormsOf(const void* tag)
{
    const auto key = reinterpret_cast<quintptr>(tag);
    for (auto& form : forms_) {
        if (!form || form->property("kvdModule").value<quintptr>() != key)
            continue;
        QWidget* frame = form->SubWindow();
        QWidget* going = frame ? frame : static_cast<QWidget*>(form.data());
        // A window that goes away draws nothing more: with its updates off, each of its controls
        // no longer adds its place to what the main window must repaint as it is destroyed (a
        // region grown control by control). The place of the window itself is still marked in
        // the area under it, when the window is destroyed.
        going->setUpdatesEnabled(false);
        delete going;
    }
    forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const auto& f) { return f.isNull(); }), forms_.end());
}

} // namespace vcl

// What a focus move or a keystroke on the screen repaints: the controls concerned, never the child
// window's frame and title bar (which only change when the window is activated or deactivated).
#include "tests/support/screenenv.h"

#include <QGroupBox>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

// Counts the paint events of one widget.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~TPaintCounter() override
    {
        if (watched_)
            watched_->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == watched_ && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QPointer<QWidget> watched_;
};

// Lets every posted event and pending paint run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

class tst_Paint final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    TfrmDeprContBem* f = nullptr;

    QWidget* control(const QString& name) const { return f->findChild<QWidget*>(name); }

private slots:
    void init()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        QVERIFY(f->SubWindow());
        settle();
    }
    void cleanup() { s.reset(); }

    // Each action through the real widgets, starting in a control of the active window; the frame
    // receives no paint event, while the control that holds the focus afterwards is painted.
    void focusMovesAndKeysLeaveTheFrameAlone_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("action"); // "key:TEXT", "tab", "backtab", "click:NAME"
        QTest::addColumn<QString>("painted");
        QTest::newRow("digit typed") << "edtCdEmpresa"
                                     << "key:0"
                                     << "edtCdEmpresa";
        QTest::newRow("refused key typed") << "edtCdEmpresa"
                                           << "key:x"
                                           << "edtCdEmpresa";
        QTest::newRow("Tab with a valid code") << "edtCdEmpresa"
                                               << "tab"
                                               << "edtNmEmpresa";
        QTest::newRow("Tab between dates") << "DepPeriodoDe"
                                           << "tab"
                                           << "DepPeriodoAte";
        QTest::newRow("Shift+Tab between dates") << "DepPeriodoAte"
                                                 << "backtab"
                                                 << "DepPeriodoDe";
        QTest::newRow("click into another field") << "edtCdEmpresa"
                                                  << "click:edtSgIndice"
                                                  << "edtSgIndice";
    }
    void focusMovesAndKeysLeaveTheFrameAlone()
    {
        QFETCH(QString, from);
        QFETCH(QString, action);
        QFETCH(QString, painted);
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        QWidget* start = control(from);
        QVERIFY2(start, qPrintable(from));
        start->setFocus(Qt::MouseFocusReason);
        settle();
        QVERIFY(f->SubWindow()->windowState().testFlag(Qt::WindowActive));

        TPaintCounter frame(f->SubWindow());
        QWidget* target = control(painted);
        QVERIFY2(target, qPrintable(painted));
        TPaintCounter shown(target);
        if (action.startsWith(QLatin1String("key:"))) {
            QTest::keyClicks(QApplication::focusWidget(), action.mid(4));
        } else if (action == QLatin1String("tab")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (action == QLatin1String("backtab")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            QWidget* clicked = control(action.mid(6));
            QVERIFY(clicked);
            QTest::mouseClick(clicked, Qt::LeftButton);
        }
        settle();
        QVERIFY2(shown.paints > 0, qPrintable(painted + QStringLiteral(" was not repainted")));
        QCOMPARE(frame.paints, 0);
        QVERIFY(s->env.presenter->texts().isEmpty());
    }

    // A group box draws exactly what Qt's own draws, tall ones (drawn in bands) and short ones,
    // whole or in part, with a title or none, enabled or not, on white or on the window's ground,
    // and boxes too small for the frame's borders.
    void groupBoxDrawsAsQtDoes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QRect>("part"); // empty: the whole box
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<bool>("bold");
        const QColor white(Qt::white);
        const QColor window = QApplication::palette().color(QPalette::Window);
        QTest::newRow("the screen's report box") << QSize(574, 289) << "" << true << QRect() << white << false;
        QTest::newRow("the report box on the window") << QSize(574, 289) << "" << true << QRect() << window << false;
        QTest::newRow("a part across two bands")
            << QSize(574, 289) << "" << true << QRect(100, 70, 300, 60) << white << false;
        QTest::newRow("tall, titled, disabled") << QSize(300, 400) << "Período" << false << QRect() << white << false;
        QTest::newRow("one band exactly") << QSize(133, 90) << "Bem" << true << QRect() << white << false;
        QTest::newRow("short, titled") << QSize(133, 79) << "Filial" << true << QRect() << white << false;
        QTest::newRow("odd sizes, on a dark ground")
            << QSize(145, 77) << "Período" << true << QRect() << QColor(40, 60, 90) << false;
        QTest::newRow("bold title, as the screen's boxes")
            << QSize(133, 79) << "Centro de Custo" << true << QRect() << window << true;
        QTest::newRow("narrower than the borders") << QSize(11, 60) << "" << true << QRect() << window << false;
        QTest::newRow("lower than the borders") << QSize(200, 28) << "Bem" << true << QRect() << window << false;
    }
    void groupBoxDrawsAsQtDoes()
    {
        QFETCH(QSize, size);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QRect, part);
        QFETCH(QColor, ground);
        QFETCH(bool, bold);
        vcl::TGroupBox own(nullptr, QStringLiteral("grbProva"));
        QGroupBox qt;
        for (QGroupBox* box : {static_cast<QGroupBox*>(&own), &qt}) {
            QFont font = f->grbDadosRel->font();
            font.setBold(bold);
            box->setFont(font);
            box->setTitle(title);
            box->setEnabled(enabled);
            box->resize(size);
        }
        const auto drawn = [&](QWidget* box) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(ground);
            box->render(&image, part.topLeft(), part.isEmpty() ? QRegion() : QRegion(part), {});
            return image;
        };
        const QImage expected = drawn(&qt);
        QCOMPARE(drawn(&own), expected);
        // Something was drawn: the frame is not the ground it was drawn on.
        QVERIFY(expected != [&] {
            QImage bare(size, QImage::Format_ARGB32_Premultiplied);
            bare.fill(ground);
            return bare;
        }());
    }

    // The bevel and the panel draw exactly what Qt's own frames of their shapes draw, at the
    // screen's sizes and others, on white and on the window's ground, and scaled.
    void framesDrawAsQtDoes_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("the screen's separator") << false << QSize(570, 2) << 1.0;
        QTest::newRow("the screen's line") << false << QSize(574, 2) << 1.0;
        QTest::newRow("a taller bevel") << false << QSize(120, 5) << 1.0;
        QTest::newRow("an odd bevel") << false << QSize(33, 3) << 1.0;
        QTest::newRow("a scaled bevel") << false << QSize(120, 2) << 2.0;
        QTest::newRow("the menu panel") << true << QSize(574, 27) << 1.0;
        QTest::newRow("the report panel") << true << QSize(570, 31) << 1.0;
        QTest::newRow("a small panel") << true << QSize(3, 3) << 1.0;
        QTest::newRow("a scaled panel") << true << QSize(60, 20) << 1.5;
    }
    void framesDrawAsQtDoes()
    {
        QFETCH(bool, panel);
        QFETCH(QSize, size);
        QFETCH(qreal, scale);
        QWidget* own = panel ? static_cast<QWidget*>(new vcl::TPanel(nullptr, QStringLiteral("panProva")))
                             : new vcl::TBevel(nullptr, QStringLiteral("bvlProva"));
        const std::unique_ptr<QWidget> owned(own);
        QFrame qt;
        qt.setFrameShape(panel ? QFrame::StyledPanel : QFrame::HLine);
        qt.setFrameShadow(panel ? QFrame::Raised : QFrame::Sunken);
        for (QWidget* w : {own, static_cast<QWidget*>(&qt)})
            w->resize(size);
        for (const QColor& ground : {QColor(Qt::white), QApplication::palette().color(QPalette::Window)}) {
            const auto drawn = [&](QWidget* frame) {
                QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(ground);
                QPainter painter(&image);
                painter.scale(scale, scale);
                frame->render(&painter, QPoint(), QRegion(), {});
                return image;
            };
            const QImage expected = drawn(&qt);
            QCOMPARE(drawn(own), expected);
            QImage bare(expected.size(), expected.format());
            bare.fill(ground);
            QVERIFY(expected != bare);
        }
    }

    // Every lookup button of the screen, enabled or not, in the report box or in a box of its
    // own, draws what a plain tool button in its place draws, also when drawn again.
    void lookupButtonsDrawAsQtDoes()
    {
        const QList<comp::TBtnPesquisa*> buttons = f->findChildren<comp::TBtnPesquisa*>();
        QCOMPARE(buttons.size(), 6);
        const auto drawn = [](QWidget* button) {
            QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            button->render(&image, QPoint(), QRegion(), {});
            return image;
        };
        for (comp::TBtnPesquisa* own : buttons) {
            QToolButton qt(own->parentWidget());
            qt.setIcon(own->icon());
            qt.setIconSize(own->iconSize());
            qt.setGeometry(own->geometry());
            qt.setEnabled(own->isEnabled());
            qt.setFocusPolicy(own->focusPolicy());
            const QImage expected = drawn(&qt);
            QCOMPARE(drawn(own), expected);
            QCOMPARE(drawn(own), expected);
        }
    }

    // Palettes of the same colours become one (the style's images are kept by the palette's
    // identity), each keeping its current colour group; other colours stay apart.
    void equalPalettesAreShared()
    {
        QPalette a = QApplication::palette();
        a.setColor(QPalette::WindowText, QColor(10, 20, 30));
        QPalette b = QApplication::palette();
        b.setColor(QPalette::WindowText, QColor(10, 20, 30));
        b.setCurrentColorGroup(QPalette::Disabled);
        QPalette other = QApplication::palette();
        other.setColor(QPalette::WindowText, QColor(30, 20, 10));
        QVERIFY(a.cacheKey() != b.cacheKey());
        const QPalette sharedA = vcl::SharedPalette(a);
        const QPalette sharedB = vcl::SharedPalette(b);
        QCOMPARE(sharedA.cacheKey(), sharedB.cacheKey());
        QCOMPARE(sharedA, a);
        QCOMPARE(sharedA.currentColorGroup(), a.currentColorGroup());
        QCOMPARE(sharedB.currentColorGroup(), QPalette::Disabled);
        const QPalette sharedOther = vcl::SharedPalette(other);
        QVERIFY(sharedOther.cacheKey() != sharedA.cacheKey());
        QCOMPARE(sharedOther.color(QPalette::WindowText), QColor(30, 20, 10));
    }

    // The frame does repaint when the window's state changes: another window is activated and
    // this one comes back.
    void activationRepaintsTheFrame()
    {
        QWidget* other = new QWidget;
        other->setObjectName(QStringLiteral("frmOutra"));
        other->setFocusPolicy(Qt::StrongFocus);
        QMdiSubWindow* otherFrame = s->env.app->MdiArea()->addSubWindow(other);
        otherFrame->show();
        f->edtCdEmpresa->setFocus();
        settle();

        TPaintCounter frame(f->SubWindow());
        s->env.app->MdiArea()->setActiveSubWindow(otherFrame);
        settle();
        QVERIFY(!f->SubWindow()->windowState().testFlag(Qt::WindowActive));
        QVERIFY(frame.paints > 0);
        const int deactivated = frame.paints;
        f->edtCdEmpresa->setFocus(Qt::MouseFocusReason);
        settle();
        QVERIFY(f->SubWindow()->windowState().testFlag(Qt::WindowActive));
        QCOMPARE(s->env.app->MdiArea()->activeSubWindow(), f->SubWindow());
        QVERIFY(frame.paints > deactivated);
    }
};

QTEST_MAIN(tst_Paint)
#include "tst_paint.moc"

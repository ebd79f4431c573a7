// kvd-bench-open-bare: the reference of the screen-opening benchmark, a bare Qt program with no
// platform layer. It starts as the application does (Fusion style, the company database opened, a
// main window with an MDI area, a menu and a status bar, shown and painted), then builds a form of 35 plain Qt controls
// in the design's fonts (labels, line edits, date edits, group boxes, radio buttons, tool buttons and a line, at the
// places of the screen's own 35), adds it to the MDI area as a child window and waits for its first
// paint. It prints "created MS" (construction to first paint) and leaves.
//
//   kvd-bench-open-bare DATABASE
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QToolButton>

#include <cstdio>

namespace {

class TPaintSeen final : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

QFont designFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

template <class W> W* at(W* w, int x, int y, int width, int height)
{
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int width, bool bold)
{
    auto* l = at(new QLabel(text, parent), x, y, width, 13);
    if (bold)
        l->setFont(designFont(true));
    return l;
}

QToolButton* lookup(QWidget* parent, int x, int y)
{
    auto* b = at(new QToolButton(parent), x, y, 21, 21);
    b->setText(QStringLiteral("..."));
    return b;
}

QDateEdit* date(QWidget* parent, int x, int y)
{
    auto* d = at(new QDateEdit(QDate::currentDate(), parent), x, y, 109, 21);
    d->setCalendarPopup(true);
    return d;
}

// The 35 controls, at the design's places.
QWidget* makeForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("frmBare"));
    form->setWindowTitle(QStringLiteral("Relatório Depreciação Contábil de Bem"));
    form->setFixedSize(574, 316);
    form->setFont(designFont(false));
    QWidget* g = form;
    label(g, QStringLiteral("Empresa"), 9, 80, 49, true);
    at(new QLineEdit(g), 66, 76, 36, 21)->setMaxLength(2);
    lookup(g, 106, 76);
    auto* name = at(new QLineEdit(g), 131, 76, 432, 21);
    name->setEnabled(false);
    label(g, QStringLiteral("Índice Financeiro"), 9, 118, 99, true);
    at(new QLineEdit(g), 112, 111, 40, 21)->setMaxLength(5);
    lookup(g, 157, 111);
    at(new QLineEdit(g), 184, 111, 162, 21)->setEnabled(false);
    const auto box = [&](const QString& title, int x, int y, int w, int h) {
        auto* b = at(new QGroupBox(title, g), x, y, w, h);
        b->setFont(designFont(true));
        return b;
    };
    QGroupBox* periodo = box(QStringLiteral("Período"), 9, 144, 144, 79);
    label(periodo, QStringLiteral("De"), 6, 30, 17, false)->setFont(designFont(false));
    label(periodo, QStringLiteral("Até"), 7, 57, 20, false)->setFont(designFont(false));
    date(periodo, 29, 22)->setFont(designFont(false));
    date(periodo, 29, 50)->setFont(designFont(false));
    const auto selector = [&](const QString& title, int x, int y) {
        QGroupBox* b = box(title, x, y, 133, 79);
        auto* todos = at(new QRadioButton(QStringLiteral("Todos"), b), 9, 24, 62, 17);
        todos->setChecked(true);
        at(new QRadioButton(QStringLiteral("Lista"), b), 8, 48, 52, 17);
        lookup(b, 73, 44)->setEnabled(false);
    };
    selector(QStringLiteral("Grupo de Bem"), 156, 144);
    selector(QStringLiteral("Bem"), 293, 144);
    selector(QStringLiteral("Filial"), 430, 144);
    selector(QStringLiteral("Centro de Custo"), 9, 228);
    QGroupBox* aquisicao = box(QStringLiteral("Data de Aquisição"), 145, 228, 144, 78);
    label(aquisicao, QStringLiteral("De"), 6, 29, 17, false)->setFont(designFont(false));
    label(aquisicao, QStringLiteral("Até"), 7, 56, 20, false)->setFont(designFont(false));
    date(aquisicao, 29, 21)->setFont(designFont(false));
    date(aquisicao, 29, 49)->setFont(designFont(false));
    auto* line = at(new QFrame(g), 0, 103, 574, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return form;
}

// The form built, added and shown until its first paint, in milliseconds (a function of its own,
// so that a profiler can be told to count only this).
[[gnu::noinline]] double openForm(QMdiArea* area, TPaintSeen& seen)
{
    QElapsedTimer timer;
    timer.start();
    QWidget* form = makeForm();
    form->installEventFilter(&seen);
    QMdiSubWindow* frame = area->addSubWindow(form);
    frame->move(457, 320);
    frame->show();
    for (int i = 0; i < 1000 && !seen.seen; ++i)
        QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvd-bench-open-bare DATABASE\n");
        return 2;
    }
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery probe(db);
        if (!db.open() || !probe.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) || !probe.next()) {
            std::fprintf(stderr, "kvd-bench-open-bare: cannot read %s\n", argv[1]);
            return 1;
        }
    }
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1100, 760);
    main.menuBar()->addMenu(QStringLiteral("&Relatórios"))->addAction(QStringLiteral("Depreciação &Contábil de Bem"));
    main.menuBar()->addMenu(QStringLiteral("&Arquivo"))->addAction(QStringLiteral("&Sair"));
    main.statusBar()->showMessage(QStringLiteral("Banco de dados: %1").arg(QString::fromLocal8Bit(argv[1])));
    main.show();
    QApplication::processEvents();

    TPaintSeen seen;
    const double ms = openForm(area, seen);
    if (!seen.seen) {
        std::fprintf(stderr, "kvd-bench-open-bare: the form was never painted\n");
        return 1;
    }
    std::printf("created %.3f\n", ms);
    return 0;
}

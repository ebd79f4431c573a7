// The screen's design and its state after creation: controls, message table, queries, FormCreate.
#include "host/comp/glyphs.h"
#include "tests/support/screenenv.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <algorithm>

namespace {

// Gives the design text of a control for the "text" column of the controls test. Edits, date edits
// and the bevel match none of the casts and yield an empty string, so an empty text in their rows
// says nothing about what the field holds.
QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* r = qobject_cast<QRadioButton*>(w))
        return r->text();
    // A lookup button is compared by its Title. The four buttons beside the "Lista" radios have an
    // empty one, while btpEmpresa and btpIndFin carry theirs.
    if (auto* b = dynamic_cast<comp::TBtnPesquisa*>(w))
        return b->Title;
    return {};
}

// Strips the namespace from the run-time class name: "comp::TBtnPesquisa" has its last colon at
// index 5, so the text from index 6 on remains, "TBtnPesquisa". A name without a colon gives -1 +
// 1 = 0 and stays whole.
QString kindOf(QWidget* w)
{
    // The meta-object belongs to the most derived class that has Q_OBJECT. A control class without
    // the macro would report its base class here, and its row in the controls test would fail.
    const QString name = QString::fromLatin1(w->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace

// Each check works on the screen held by s, which is built anew for every test function and every
// data row. A test may therefore type, click or change captions without restoring anything on the
// screen.
class tst_Design final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;

private slots:
    void init() { s = std::make_unique<testenv::ScreenEnv>(); }
    // Destroys the screen before the next init builds another. Left to the assignment in init, the
    // new environment would be constructed while the old one still existed.
    void cleanup() { s.reset(); }

    // Pins the outer measures as literal numbers, so a change of layout or caption has to be made
    // here as well. The report list starts with exactly one entry.
    void screenProperties()
    {
        TfrmDeprContBem* f = s->screen;
        QCOMPARE(f->Caption(), QStringLiteral("Relatório Depreciação Contábil de Bem"));
        QCOMPARE(f->size(), QSize(574, 316));
        QCOMPARE(f->FormStyle, vcl::fsMDIChild);
        QCOMPARE(f->BorderStyle, vcl::bsSingle);
        QCOMPARE(f->DesignPosition(), QPoint(457, 320));
        QCOMPARE(f->lblCodTela->Caption(), QStringLiteral("KVD04700"));
        QCOMPARE(f->lblCodRel->Caption(), QStringLiteral("KVD047"));
        QCOMPARE(f->grbDadosRel->size(), QSize(574, 289));
        QCOMPARE(f->bvlSeparator->width(), 570);
        QCOMPARE(f->panRelat->width(), 570);
        QCOMPARE(f->cbbReportNames->width(), 499);
        QCOMPARE(f->panMenu->width(), 574);
        QCOMPARE(f->cbbReportNames->count(), 1);
        QCOMPARE(f->cbbReportNames->itemText(0), QStringLiteral("Parâmetros"));
    }

    // A single border: the frame keeps the design's size whatever is asked of it, and its window
    // menu offers neither a size change nor maximising. The code labels show their whole captions.
    // Every button and label of the menu panel shows whole, none over another.
    void menuPanelItemsDoNotOverlap()
    {
        // The panel is looked up by object name, so the name itself is part of what is tested.
        const QWidget* panel = s->screen->findChild<QWidget*>(QStringLiteral("panMenu"));
        QVERIFY(panel);
        QList<const QWidget*> items;
        // Only direct children count: a widget nested in an item lies inside that item's rectangle
        // and would be taken for an overlap. Visibility is asked relative to the screen, so the
        // answer does not depend on the window being on show.
        for (const QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(s->screen))
                items.append(w);
        // Without a lower bound the loops below would pass on an empty or nearly empty panel.
        QVERIFY(items.size() >= 8); // Visualizar, Imprimir, the file outputs, Fechar, Variantes, the codes
        for (qsizetype i = 0; i < items.size(); ++i) {
            QVERIFY2(panel->rect().contains(items[i]->geometry()), qPrintable(items[i]->objectName()));
            // Starting at i + 1 compares each pair once and no item with itself; eight items make
            // 28 pairs. Items that merely touch pass, because QRect counts an intersection only
            // when they share a pixel.
            for (qsizetype j = i + 1; j < items.size(); ++j)
                QVERIFY2(!items[i]->geometry().intersects(items[j]->geometry()),
                         qPrintable(items[i]->objectName() + QStringLiteral(" / ") + items[j]->objectName()));
        }
    }

    // The child window shows the screen's caption, and a caption set later as well; the screen
    // keeps its own.
    void frameShowsTheCaption()
    {
        TfrmDeprContBem* f = s->screen;
        QMdiSubWindow* frame = f->SubWindow();
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Relatório Depreciação Contábil de Bem"));
        QCOMPARE(f->Caption(), QStringLiteral("Relatório Depreciação Contábil de Bem"));
        // Sets the caption through the screen and reads it from the frame, which shows that the
        // frame follows later changes and does not just take the first caption.
        f->SetCaption(QStringLiteral("Relatório de teste"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Relatório de teste"));
    }

    void frameHasTheFixedSizeOfItsBorder()
    {
        TfrmDeprContBem* f = s->screen;
        QMdiSubWindow* frame = f->SubWindow();
        QVERIFY(frame);
        // The size the frame has after creation is the reference for the rest of the test. Minimum
        // and maximum must both equal it, which is what makes the resize below end at the old
        // size.
        const QSize size = frame->size();
        QCOMPARE(frame->minimumSize(), size);
        QCOMPARE(frame->maximumSize(), size);
        frame->resize(size + QSize(120, 90));
        QCOMPARE(frame->size(), size);
        // Maximising is asked for in code, bypassing the menu, and the screen must still measure
        // 574 by 316. The return to normal comes before the menu is read, since a maximised frame
        // would not offer "Maximize" in any case.
        frame->showMaximized();
        QCOMPARE(f->size(), QSize(574, 316));
        frame->showNormal();
        QStringList offered;
        // Gathers what the user could really choose: visible, enabled entries without separators.
        // The mnemonic mark is removed because the checks below compare whole texts, and "&Close"
        // would not equal "Close".
        for (QAction* a : frame->systemMenu()->actions())
            if (a->isVisible() && !a->isSeparator() && a->isEnabled())
                offered.append(a->text().remove(u'&'));
        QVERIFY2(!offered.contains(QStringLiteral("Size")) && !offered.contains(QStringLiteral("Maximize")),
                 qPrintable(offered.join(u',')));
        // Finding "Close" also proves that the list was filled; the two absences checked before it
        // would hold for an empty menu too.
        QVERIFY2(offered.contains(QStringLiteral("Close")), qPrintable(offered.join(u',')));
        for (QLabel* label : {static_cast<QLabel*>(f->lblCodTela), static_cast<QLabel*>(f->lblCodRel)}) {
            // The width the caption needs in the label's own font is held against the contents
            // rectangle, which leaves out frame and margins. A font with wider letters can fail
            // this even though the design is unchanged.
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(label->contentsRect().width() >= needed, qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                                                             .arg(label->objectName())
                                                                             .arg(label->contentsRect().width())
                                                                             .arg(needed)));
            // right() is the last pixel column inside the label, x + width - 1, so it has to stay
            // strictly below the parent's width: in a parent 574 wide the greatest allowed value
            // is 573.
            QVERIFY(label->geometry().right() < label->parentWidget()->width());
        }
    }

    // Tab goes round the screen in the design's order, the same on every round, and Shift+Tab
    // goes the same way back; the focus never leaves the screen for its frame.
    void tabGoesRoundInTheDesignsOrder()
    {
        TfrmDeprContBem* f = s->screen;
        f->activateWindow();
        const QStringList order = {"cbbReportNames", "edtCdEmpresa", "edtSgIndice", "DepPeriodoDe",
                                   "DepPeriodoAte",  "rbtTodGrB",    "rbtTodBem",   "rbtTodFil",
                                   "rbtTodCenC",     "DepDtAquiDe",  "DepDtAquiAte"};
        // The widget with the focus may be an inner part of a control, such as the editor of a
        // date field, so the focus controller is asked for the control it belongs to. An empty
        // name means the focus is in no control of the screen and makes the comparison fail.
        const auto current = [&] {
            QWidget* w = f->FocusController()->ControlOf(QApplication::focusWidget());
            return w ? w->objectName() : QString();
        };
        // A valid company, so that no message stops the rounds.
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->cbbReportNames->setFocus(Qt::OtherFocusReason);
        QStringList forward{current()};
        // Two rounds of eleven stops are 22 key presses and, with the starting control, 23 names.
        // The second round would reveal an order that changes once the focus has wrapped.
        for (qsizetype i = 0; i < 2 * order.size(); ++i) {
            // The receiver is asked for anew at every press, because the previous Tab has moved
            // the focus to another widget.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward.append(current());
        }
        QCOMPARE(forward, order + order + QStringList{order.first()});
        QStringList backward{current()};
        for (qsizetype i = 0; i < 2 * order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            backward.append(current());
        }
        QStringList reversed = order;
        std::reverse(reversed.begin(), reversed.end());
        // The reversed list ends with cbbReportNames, where the walk begins. Moving it to the
        // front gives cbbReportNames, DepDtAquiAte, DepDtAquiDe and so on down to edtCdEmpresa,
        // which is one round of Shift+Tab.
        reversed.prepend(reversed.takeLast()); // starting from the first control, going back
        QCOMPARE(backward, reversed + reversed + QStringList{order.first()});
        QVERIFY(s->env.presenter->messages.isEmpty());
    }

    // One row per control, tagged with the object name by which controls() finds it. Geometry is
    // relative to the parent named in the row, and a tab order of -1 stands for a control that is
    // no vcl::TWinControl.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("tabOrder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        auto row = [](const char* name, const char* kind, const char* parent, QRect g, int tab, const QString& text,
                      bool enabled = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent)
                                << g << tab << text << enabled;
        };
        const char* G = "grbDadosRel";
        row("lblEmpresa", "TLabel", G, {9, 53, 49, 13}, -1, "Empresa");
        row("edtCdEmpresa", "TEdit", G, {66, 49, 36, 21}, 1, "");
        row("btpEmpresa", "TBtnPesquisa", G, {106, 49, 21, 21}, -1, "Empresa");
        // Tab orders are compared as stored and need not be consecutive: these rows go 1, 3, 4, 6
        // within grbDadosRel. Closing the gaps in the design would break the rows although Tab
        // would move the same way.
        row("edtNmEmpresa", "TEdit", G, {131, 49, 432, 21}, 3, "", false);
        row("lblIndFin", "TLabel", G, {9, 91, 99, 13}, -1, "Índice Financeiro");
        row("edtSgIndice", "TEdit", G, {112, 84, 40, 21}, 4, "");
        row("btpIndFin", "TBtnPesquisa", G, {157, 84, 21, 21}, -1, "Índice Financeiro");
        row("edtNmIndice", "TEdit", G, {184, 84, 162, 21}, 6, "", false);
        row("grbPeriodo", "TGroupBox", G, {9, 117, 144, 79}, 7, "Período");
        row("Label1", "TLabel", "grbPeriodo", {6, 30, 17, 13}, -1, "De");
        row("Label2", "TLabel", "grbPeriodo", {7, 57, 20, 13}, -1, "Até");
        // Tab orders start again at 0 inside each group box, since they rank only the children of
        // one parent.
        row("DepPeriodoDe", "TDateEditPlus", "grbPeriodo", {29, 22, 109, 21}, 0, "");
        row("DepPeriodoAte", "TDateEditPlus", "grbPeriodo", {29, 50, 109, 21}, 1, "");
        row("grpGrupoBem", "TGroupBox", G, {156, 117, 133, 79}, 8, "Grupo de Bem");
        row("rbtTodGrB", "TRadioButton", "grpGrupoBem", {9, 24, 62, 17}, 0, "Todos");
        row("rbtLisGrB", "TRadioButton", "grpGrupoBem", {8, 48, 52, 17}, 1, "Lista");
        row("btpGrB", "TBtnPesquisa", "grpGrupoBem", {73, 44, 21, 21}, -1, "", false);
        row("grbBem", "TGroupBox", G, {293, 117, 133, 78}, 9, "Bem");
        row("rbtTodBem", "TRadioButton", "grbBem", {9, 24, 62, 17}, 0, "Todos");
        row("rbtLisBem", "TRadioButton", "grbBem", {8, 48, 52, 17}, 1, "Lista");
        row("btpBem", "TBtnPesquisa", "grbBem", {73, 44, 21, 21}, -1, "", false);
        row("grbFilial", "TGroupBox", G, {430, 117, 133, 78}, 10, "Filial");
        row("rbtTodFil", "TRadioButton", "grbFilial", {9, 24, 62, 17}, 0, "Todos");
        row("rbtLisFil", "TRadioButton", "grbFilial", {8, 48, 52, 17}, 1, "Lista");
        row("btpFilial", "TBtnPesquisa", "grbFilial", {73, 44, 21, 21}, -1, "", false);
        row("grbCentCust", "TGroupBox", G, {9, 201, 133, 79}, 11, "Centro de Custo");
        row("rbtTodCenC", "TRadioButton", "grbCentCust", {9, 24, 62, 17}, 0, "Todos");
        row("rbtLisCenC", "TRadioButton", "grbCentCust", {8, 48, 52, 17}, 1, "Lista");
        row("btpCenC", "TBtnPesquisa", "grbCentCust", {73, 44, 21, 21}, -1, "", false);
        row("grbDtAquisic", "TGroupBox", G, {145, 201, 144, 78}, 12, "Data de Aquisição");
        row("Label3", "TLabel", "grbDtAquisic", {6, 29, 17, 13}, -1, "De");
        row("Label4", "TLabel", "grbDtAquisic", {7, 56, 20, 13}, -1, "Até");
        row("DepDtAquiDe", "TDateEditPlus", "grbDtAquisic", {29, 21, 109, 21}, 0, "");
        row("DepDtAquiAte", "TDateEditPlus", "grbDtAquisic", {29, 49, 109, 21}, 1, "");
        row("Bevel1", "TBevel", G, {0, 76, 574, 2}, -1, "");
    }
    void controls()
    {
        QFETCH(QString, name);
        auto* w = s->screen->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // QTEST compares with the named column of the current data row, so the column names here
        // must match those added in controls_data().
        QTEST(kindOf(w), "kind");
        QTEST(w->parentWidget()->objectName(), "parent");
        QTEST(w->geometry(), "geometry");
        const auto* control = dynamic_cast<vcl::TWinControl*>(w);
        QTEST(control ? control->TabOrder : -1, "tabOrder");
        QTEST(textOf(w), "text");
        // isEnabled() is also false when a parent is disabled, so a row marked enabled vouches for
        // the group boxes around the control as well.
        QTEST(w->isEnabled(), "enabled");
    }

    void fontsColoursAndLookupButtons()
    {
        TfrmDeprContBem* f = s->screen;
        QVERIFY(f->lblEmpresa->font().bold());
        QVERIFY(f->grbPeriodo->font().bold());
        QVERIFY(f->rbtTodGrB->font().bold()); // from its group box
        // The editor does not take over the bold font of the group box around the date field,
        // unlike the radio buttons.
        QVERIFY(!f->DepPeriodoDe->Editor()->font().bold());
        // QFont reports a pixel size only when the font was set in pixels and gives -1 for one set
        // in points, so this fixes the unit as well as the height.
        QCOMPARE(f->lblEmpresa->font().pixelSize(), 11);
        // The field is disabled, so the colour the user sees comes from the palette's Disabled
        // group; setting the Active text colour alone would not show.
        QCOMPARE(f->edtNmEmpresa->palette().color(QPalette::Disabled, QPalette::Text),
                 vcl::ToQColor(vcl::clInactiveCaption));
        QCOMPARE(f->edtCdEmpresa->palette().color(QPalette::Base), vcl::ToQColor(vcl::clInfoBk));
        QCOMPARE(f->DepPeriodoAte->Editor()->palette().color(QPalette::Base), vcl::ToQColor(vcl::clInfoBk));
        QCOMPARE(f->edtNmIndice->palette().color(QPalette::Base), vcl::ToQColor(vcl::clBtnFace));
        QCOMPARE(f->edtCdEmpresa->maxLength(), 2);
        QCOMPARE(f->edtSgIndice->maxLength(), 5);
        for (comp::TBtnPesquisa* b : {f->btpEmpresa, f->btpIndFin, f->btpGrB, f->btpBem, f->btpFilial, f->btpCenC}) {
            QCOMPARE(b->toolTip(), QStringLiteral("Pesquisar"));
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(!b->icon().isNull());
        }
        // A button beside a code field is associated with that edit, a button of a selector with
        // the "Lista" radio of its group. The casts are there because QCOMPARE wants both sides to
        // have one type.
        QCOMPARE(f->btpEmpresa->Associate(), static_cast<QWidget*>(f->edtCdEmpresa));
        QCOMPARE(f->btpGrB->Associate(), static_cast<QWidget*>(f->rbtLisGrB));
        QCOMPARE(f->btpEmpresa->EmptyError, QStringLiteral("Não há empresa cadastrada."));
        QCOMPARE(f->btpBem->EmptyError, QStringLiteral("Não há Bens cadastrados."));
        QCOMPARE(f->btpFilial->EmptyError, QStringLiteral("Não há Filial cadastrada."));
        QCOMPARE(f->btpBem->DataSource, f->dtsCdPatr);
        for (comp::TDateEditPlus* d : {f->DepPeriodoDe, f->DepPeriodoAte, f->DepDtAquiDe, f->DepDtAquiAte}) {
            QCOMPARE(d->ValidDateColor, vcl::clBlue);
            QCOMPARE(d->SaveTime, false);
            QCOMPARE(d->NomeSemana,
                     (QStringList{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"}));
        }
    }

    void images()
    {
        const QImage lookup = comp::LookupButtonBitmap();
        // Two glyphs of 16 by 16 side by side, which is why the icons below are made with a count
        // of 2.
        QCOMPARE(lookup.size(), QSize(32, 16));
        QCOMPARE(lookup.depth(), 32);
        QCOMPARE(lookup.pixelColor(0, 0), comp::kLookupTransparent);
        const QImage calendar = comp::CalendarButtonBitmap();
        QCOMPARE(calendar.size(), QSize(16, 16));
        QCOMPARE(calendar.pixelColor(0, 0), comp::kCalendarTransparent);
        // The transparent colour is gone from the icon; the drawing is not.
        const QImage shown = comp::GlyphIcon(lookup, 2, comp::kLookupTransparent).pixmap(16, 16).toImage();
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
        QVERIFY(shown.pixelColor(14, 2).alpha() > 0);
        // The icon of a bitmap is made once; a changed bitmap, another transparent colour or
        // another number of glyphs makes its own.
        const auto pixel = [](const QIcon& icon, QIcon::Mode mode, int x, int y) {
            return icon.pixmap(16, 16, mode).toImage().pixelColor(x, y);
        };
        // QImage shares its pixels until one copy is written to, so painting the corner red
        // changes only this copy and lookup keeps its transparent corner.
        QImage changed = lookup;
        changed.setPixelColor(0, 0, Qt::red);
        QCOMPARE(pixel(comp::GlyphIcon(changed, 2, comp::kLookupTransparent), QIcon::Normal, 0, 0), QColor(Qt::red));
        QCOMPARE(pixel(comp::GlyphIcon(lookup, 2, comp::kLookupTransparent), QIcon::Normal, 0, 0).alpha(), 0);
        // With red as the transparent colour nothing in the corner matches, so the usual
        // transparent colour stays there as an ordinary opaque pixel. An icon reused from the
        // calls above would have alpha 0 at this point.
        QCOMPARE(pixel(comp::GlyphIcon(lookup, 2, Qt::red), QIcon::Normal, 0, 0), comp::kLookupTransparent);
        // One glyph: the whole bitmap is the icon, and no disabled image of its own.
        QCOMPARE(comp::GlyphIcon(lookup, 1, comp::kLookupTransparent).pixmap(32, 16).width(), 32);
        // The sizes listed for the Disabled mode show whether the icon has an image for it: one
        // with two glyphs, none with a single glyph.
        QCOMPARE(comp::GlyphIcon(lookup, 2, comp::kLookupTransparent).availableSizes(QIcon::Disabled).size(), 1);
        QCOMPARE(comp::GlyphIcon(lookup, 1, comp::kLookupTransparent).availableSizes(QIcon::Disabled).size(), 0);
    }

    void stateAfterCreation()
    {
        TfrmDeprContBem* f = s->screen;
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        // The period starts with today at both ends, whereas the acquisition dates start empty.
        QCOMPARE(f->DepPeriodoDe->Text(), today);
        QCOMPARE(f->DepPeriodoAte->Text(), today);
        QCOMPARE(f->DepDtAquiDe->Text(), QString());
        QCOMPARE(f->DepDtAquiAte->Text(), QString());
        for (vcl::TRadioButton* r : {f->rbtTodGrB, f->rbtTodBem, f->rbtTodFil, f->rbtTodCenC})
            QVERIFY(r->Checked());
        for (vcl::TRadioButton* r : {f->rbtLisGrB, f->rbtLisBem, f->rbtLisFil, f->rbtLisCenC})
            QVERIFY(!r->Checked());
        for (comp::TBtnPesquisa* b : {f->btpGrB, f->btpBem, f->btpFilial, f->btpCenC})
            QVERIFY(!b->isEnabled());
        QVERIFY(f->btpEmpresa->isEnabled() && f->btpIndFin->isEnabled());
        // Creating the screen must leave every query closed.
        for (data::TADOIBQuery* q : {f->qryEmpresa, f->adqIndiceFin, f->adqIndFin, f->adqIndFinMes, f->qryFilial,
                                     f->qryCdPatr, f->qryGrBem, f->qryCentCust})
            QVERIFY2(!q->Active(), qPrintable(q->objectName()));
        QCOMPARE(f->edtCdEmpresa->Text(), QString());
        QCOMPARE(f->edtNmEmpresa->Text(), QString());
        QVERIFY(boStCriado);
        // These strings live outside the screen object, so a new screen does not by itself mean
        // new values. The loop goes over pointers to compare the variables themselves without
        // copying them.
        for (const QString* st : {&stCdGrBem, &stTCdGrBem, &stDtInicial, &stDtAquiTod, &StCDIndice, &StTpIndice})
            QCOMPARE(*st, QString());
        QVERIFY(s->env.presenter->messages.isEmpty());
    }

    void tabOrderRunsAsDesigned()
    {
        TfrmDeprContBem* f = s->screen;
        f->rbtLisFil->SetChecked(true);
        f->edtCdEmpresa->SetText(QStringLiteral("01")); // a valid company lets the focus leave the code
        f->cbbReportNames->setFocus();
        QStringList visited{testenv::focusedName(f)};
        // Eleven presses over eleven stops end on the control where they began, which gives twelve
        // names with cbbReportNames first and last.
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(testenv::focusedName(f));
        }
        // Company code and index, the period, then the group boxes in order; of two radios only the
        // selected one is a tab stop (the arrows move between them). After the last field the
        // focus comes round to the first again.
        const QStringList expected{"cbbReportNames", "edtCdEmpresa", "edtSgIndice",  "DepPeriodoDe",
                                   "DepPeriodoAte",  "rbtTodGrB",    "rbtTodBem",    "rbtLisFil",
                                   "rbtTodCenC",     "DepDtAquiDe",  "DepDtAquiAte", "cbbReportNames"};
        QCOMPARE(visited, expected);
        QCOMPARE(s->env.presenter->texts(), QStringList());
    }

    void messageTable()
    {
        const QStringList& rows = s->screen->msgPadrao->Messages;
        QCOMPARE(rows.size(), 26);
        QStringList keys;
        // A row has the form key|text, and the part before the first bar is its key. The list
        // below fixes the order of the keys as well as their presence.
        for (const QString& r : rows)
            keys.append(r.section(QLatin1Char('|'), 0, 0));
        QCOMPARE(keys, (QStringList{"Arq_Rel_Err",
                                    "NovoCaption",
                                    "NovoPrompt",
                                    "VD_TRAD",
                                    "GRUPOBEM",
                                    "GRUPOBEM_N_CAD",
                                    "BEM",
                                    "BEM_N_CAD",
                                    "FILIAL",
                                    "FILIAL_N_CAD",
                                    "CENTCUST",
                                    "CENTCUST_N_CAD",
                                    "EMP_INF",
                                    "EMP_N_CAD",
                                    "GRBEM_INF",
                                    "BEM_INF",
                                    "FILI_INF",
                                    "CENTC_INF",
                                    "Datas_Inf",
                                    "DataIni_Inf",
                                    "DataFin_Inf",
                                    "DataIni>Fin",
                                    "DataAquiIni_Inf",
                                    "DataAquiFin_Inf",
                                    "DataAquiIni>Fin",
                                    "N_Ind_Cad"}));
        const comp::TMessages* m = s->screen->msgPadrao;
        QCOMPARE(m->Msg(QStringLiteral("DataIni>Fin")),
                 QStringLiteral("Data de período inicial não pode ser maior do que a data de período final."));
        // The space at the end belongs to the stored text; Msg must hand it back untrimmed.
        QCOMPARE(m->Msg(QStringLiteral("N_Ind_Cad")), QStringLiteral("Índice Finaceiro não cadastrado. "));
        // Msg returns the pattern with both %s marks still in it, the first for the report code
        // and the second for the directory. Filling them in is left to the caller.
        QCOMPARE(m->Msg(QStringLiteral("Arq_Rel_Err")),
                 QStringLiteral("O arquivo contendo a definição do relatório de código '%s' não foi encontrado no "
                                "diretório '%s'."));
        QCOMPARE(m->Msg(QStringLiteral("FILIAL_N_CAD")), QStringLiteral("Não há Filial cadastrado."));
    }

    void queries()
    {
        TfrmDeprContBem* f = s->screen;
        // SQL is compared line by line, blanks included. With P_TCDEMPRESA set to 'T' the second
        // condition holds for every row and all companies come back in code order; with another
        // value only the company whose code equals P_CDEMPRESA does.
        QCOMPARE(f->qryEmpresa->SQL(),
                 (QStringList{"SELECT CDEMPRESA, NMEMPRESA", "  FROM EMPRESA",
                              " WHERE ((CDEMPRESA = :P_CDEMPRESA) OR (:P_TCDEMPRESA = 'T'))", "ORDER BY CDEMPRESA "}));
        // P_TPINDICE stands twice in the list: a repeated name is kept and not merged into one
        // entry.
        QCOMPARE(f->adqIndiceFin->Params().Names(), (QStringList{"P_INDICE", "P_TINDICE", "P_TPINDICE", "P_TPINDICE"}));
        // Indexes sharing a short name come in one order on every engine.
        QCOMPARE(f->adqIndiceFin->SQL().mid(6),
                 (QStringList{"AND (IDPERVALOR = '2') ", "ORDER BY SGINDICE, CDTPINDICE, CDINDICE"}));
        QCOMPARE(f->adqIndFin->Params().Names(), (QStringList{"P_CDINDICE", "P_DATAAQUIBEM"}));
        QCOMPARE(f->adqIndFinMes->Params().Names(), (QStringList{"P_CDINDICE", "P_DATAAQUIBEM1", "P_DATAAQUIBEM2"}));
        QCOMPARE(f->adqIndFin->SQL().size(), 13);
        // BETWEEN includes both ends, so rows dated exactly on either parameter are selected too.
        QCOMPARE(f->adqIndFinMes->SQL().at(10),
                 QStringLiteral("  (MV.DTREFIND BETWEEN :P_DATAAQUIBEM1 AND :P_DATAAQUIBEM2)"));
        QCOMPARE(f->qryCentCust->Params().Count(), 0);
        QCOMPARE(f->qryCdPatr->SQL().at(3), QStringLiteral("ORDER BY NMBEMATIVO"));
        // Lists the field objects in the order the inner dataset holds them. Each object name is
        // the query's name followed by the column's, as in adqIndFin + VRINDICE.
        auto fieldNames = [](data::TADOIBQuery* q) {
            QStringList out;
            for (data::TField* fl : q->Query()->Fields())
                out.append(fl->objectName());
            return out;
        };
        QCOMPARE(fieldNames(f->adqIndiceFin), (QStringList{"adqIndiceFinSGINDICE", "adqIndiceFinINDICE",
                                                           "adqIndiceFinCDTPINDICE", "adqIndiceFinCDINDICE"}));
        QCOMPARE(fieldNames(f->adqIndFin), (QStringList{"adqIndFinVRINDICE", "adqIndFinSGINDICE"}));
        // The two fields stand in the opposite order to those of adqIndFin, so code that reads by
        // position cannot be carried over from one query to the other.
        QCOMPARE(fieldNames(f->adqIndFinMes), (QStringList{"adqIndFinMesSGINDICE", "adqIndFinMesVRINDICE"}));
        QVERIFY(dynamic_cast<data::TADOIBFloatField*>(f->adqIndFinVRINDICE));
        QVERIFY(!f->adqIndiceFinCDINDICE->Visible());
        QCOMPARE(f->qryCdPatrCDPATRIBEMATIVO->DisplayLabel(), QStringLiteral("Cód.Patrimônio"));
        // Display width and data size are separate settings: the column is shown five characters
        // wide while the field holds four.
        QCOMPARE(f->qryCentCustCDCENTCUST->DisplayWidth(), 5);
        QCOMPARE(f->qryCentCustCDCENTCUST->Size(), 4);
        QCOMPARE(f->qryGrBemCDGRUPOBEM->DisplayWidth(), 8);
        for (data::TADOIBQuery* q : {f->qryEmpresa, f->adqIndiceFin, f->adqIndFin, f->adqIndFinMes, f->qryFilial,
                                     f->qryCdPatr, f->qryGrBem, f->qryCentCust}) {
            QCOMPARE(q->ADOConnection, s->env.dataModule->adcGeral);
            QCOMPARE(q->DataBase, s->env.dataModule->dtbGeral);
            QCOMPARE(q->Transaction, s->env.dataModule->ibtGeral);
            QCOMPARE(q->ADOLockType, data::ltReadOnly);
        }
        // The data source is tied to the inner dataset that Query() returns, while the wrapper's
        // DataSource points back at the data source. Both directions have to be set.
        QCOMPARE(f->dtsEmpresa->DataSet, f->qryEmpresa->Query());
        QCOMPARE(f->qryEmpresa->DataSource, f->dtsEmpresa);
        QCOMPARE(f->dtsCentCust->DataSet, f->qryCentCust->Query());
        // Every query's SQL runs on the database as written.
        f->adqIndFin->ParamByName(QStringLiteral("P_CDINDICE")).SetAsString(QStringLiteral("001"));
        f->adqIndFin->ParamByName(QStringLiteral("P_DATAAQUIBEM")).SetAsString(QStringLiteral("2024-03-15"));
        f->adqIndFin->Open();
        QVERIFY(!f->adqIndFin->IsEmpty());
        QVERIFY(f->adqIndFinVRINDICE->AsFloat() > 0);
        f->adqIndFin->Close();
    }

    void selectingListInOneSelectorLeavesTheOthers()
    {
        TfrmDeprContBem* f = s->screen;
        // Real mouse clicks take the path a user's choice takes, including whatever the screen
        // does on the click to switch the lookup button.
        QTest::mouseClick(f->rbtLisBem, Qt::LeftButton);
        QVERIFY(f->rbtLisBem->Checked());
        QVERIFY(f->btpBem->isEnabled());
        // Each pair of radios has its own group box as parent, so choosing in one pair must not
        // clear the choice in another.
        for (vcl::TRadioButton* r : {f->rbtTodGrB, f->rbtTodFil, f->rbtTodCenC})
            QVERIFY(r->Checked());
        for (comp::TBtnPesquisa* b : {f->btpGrB, f->btpFilial, f->btpCenC})
            QVERIFY(!b->isEnabled());
        QTest::mouseClick(f->rbtTodBem, Qt::LeftButton);
        QVERIFY(!f->btpBem->isEnabled());
        QVERIFY(s->env.presenter->dialogs.isEmpty()); // selecting "Lista" opens nothing
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The moc file has to be included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(tst_Design)
#include "tst_design.moc"

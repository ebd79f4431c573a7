// The four all-or-list selectors: radio clicks, list lookups and their validation, and the count
// of a list's keys in the status bar.
#include "host/comp/picklist.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

#include <QApplication>

// Lets the user limit each of four filters either to everything or to a list of keys, with one
// radio pair, one lookup button and one list string per filter. A radio click switches the button;
// the button reopens its query and hands the list string to comp::PesquisaLista, and the key count
// is then refreshed. The count also appears when the focus moves between controls of the screen
// and lands on a selector's radio. Valida_Campos_ST finally turns radios and lists into flag and
// list pairs, so it has to run before those strings are used as filters.
void TfrmDeprContBem::selectorRadioClick(vcl::TRadioButton* todos, vcl::TRadioButton* lista, comp::TBtnPesquisa* button)
{
    if (todos->Checked()) {
        button->setEnabled(false);
        return;
    }
    if (lista->Checked())
        button->setEnabled(true);
}

void TfrmDeprContBem::rbtTodGrBClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodGrB, rbtLisGrB, btpGrB);
}
void TfrmDeprContBem::rbtLisGrBClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodGrB, rbtLisGrB, btpGrB);
}
void TfrmDeprContBem::rbtTodBemClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodBem, rbtLisBem, btpBem);
}
void TfrmDeprContBem::rbtLisBemClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodBem, rbtLisBem, btpBem);
}
void TfrmDeprContBem::rbtTodFilClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodFil, rbtLisFil, btpFilial);
}
void TfrmDeprContBem::rbtLisFilClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodFil, rbtLisFil, btpFilial);
}
void TfrmDeprContBem::rbtTodCenCClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodCenC, rbtLisCenC, btpCenC);
}
void TfrmDeprContBem::rbtLisCenCClick(vcl::TObject*)
{
    selectorRadioClick(rbtTodCenC, rbtLisCenC, btpCenC);
}

namespace {
// Joins two translated messages as "title|empty", the single string that PesquisaLista takes here.
QString caption(const comp::TMessages* messages, const char* title, const char* empty)
{
    return messages->Msg(QString::fromLatin1(title)) + QLatin1Char('|') + messages->Msg(QString::fromLatin1(empty));
}
// "Grupo de Bem: 3 chaves na lista"; nothing for a text that is no list string.
QString countText(const QString& name, const QString& list)
{
    qsizetype keys = 0;
    try {
        keys = comp::DecodeKeyList(list).size();
    } catch (const vcl::Exception&) {
        return QString();
    }
    if (keys == 0)
        return QStringLiteral("%1: nenhuma chave na lista").arg(name);
    // One arg() call fills the three places in a single pass, so a percent sign inside the name is
    // not taken for a place. A count of 1 gives "1 chave", 3 gives "3 chaves".
    return QStringLiteral("%1: %2 %3 na lista")
        .arg(name, vcl::FormatLocale().toString(keys), keys == 1 ? QStringLiteral("chave") : QStringLiteral("chaves"));
}
} // namespace

void TfrmDeprContBem::buildListCounts()
{
    // A selector's radios take the focus (its lookup button does not): the count shows when
    // either radio of a selector on "Lista" gets it, and on the button while the mouse is on it.
    // A focus that comes back from a dialog or another window is no move of the user's.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A null old or now means the focus crossed the application's border, and an old outside
        // this screen means the move began elsewhere; neither shows a count.
        if (!old || !now || !isAncestorOf(old))
            return;
        for (const ListSelector& s : listSelectors())
            if (now == s.todos || now == s.lista)
                showListCount(s);
    });
}

// Each entry points at the screen's own list string, so a reader sees its current value, not a
// copy. The last item is the message key of the name and also the key of the count cache.
QList<TfrmDeprContBem::ListSelector> TfrmDeprContBem::listSelectors() const
{
    return {{rbtTodGrB, rbtLisGrB, btpGrB, &stCdGrBem, "GRUPOBEM"},
            {rbtTodBem, rbtLisBem, btpBem, &stBem, "BEM"},
            {rbtTodFil, rbtLisFil, btpFilial, &stCdFilial, "FILIAL"},
            {rbtTodCenC, rbtLisCenC, btpCenC, &stCdCentCust, "CENTCUST"}};
}

void TfrmDeprContBem::showListCount(const ListSelector& s) const
{
    // A list of 100,000 keys takes about 12 ms to count: counted again only when it changed.
    CountedList& counted = countedLists_[s.caption];
    // The valid flag tells an entry never filled from one counted for an empty list; without it a
    // new entry would match an empty list and show no text.
    if (!counted.valid || counted.list != *s.list) {
        counted = {*s.list, countText(msgPadrao->Msg(QString::fromLatin1(s.caption)), *s.list), true};
    }
    const QString& text = counted.text;
    s.button->setStatusTip(text);
    if (s.lista->Checked() && !text.isEmpty())
        vcl::presenter().ShowStatus(text);
}

void TfrmDeprContBem::showListCountOf(const comp::TBtnPesquisa* button) const
{
    for (const ListSelector& s : listSelectors())
        if (s.button == button)
            showListCount(s);
}

void TfrmDeprContBem::btpGrBClick(vcl::TObject*)
{
    // Runs before the query is closed, so an exception here leaves the query as it was.
    Vd_Empresa(true);
    qryGrBem->Close();
    qryGrBem->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryGrBem->Open();
    comp::PesquisaLista(dtsGrBem, QStringLiteral("CDGRUPOBEM"), caption(msgPadrao, "GRUPOBEM", "GRUPOBEM_N_CAD"), false,
                        stCdGrBem);
    showListCountOf(btpGrB);
}

void TfrmDeprContBem::btpBemClick(vcl::TObject*)
{
    Vd_Empresa(true);
    qryCdPatr->Close();
    qryCdPatr->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryCdPatr->Open();
    comp::PesquisaLista(dtsCdPatr, QStringLiteral("CDPATRIBEMATIVO"), caption(msgPadrao, "BEM", "BEM_N_CAD"), false,
                        stBem);
    showListCountOf(btpBem);
}

void TfrmDeprContBem::btpFilialClick(vcl::TObject*)
{
    qryFilial->Close();
    qryFilial->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryFilial->Open();
    comp::PesquisaLista(dtsFilial, QStringLiteral("CDFILIAL"), caption(msgPadrao, "FILIAL", "FILIAL_N_CAD"), false,
                        stCdFilial);
    showListCountOf(btpFilial);
}

void TfrmDeprContBem::btpCenCClick(vcl::TObject*)
{
    // This query gets no company parameter; reopening it just reads the rows again.
    qryCentCust->Close();
    qryCentCust->Open();
    comp::PesquisaLista(dtsCentCust, QStringLiteral("CDCENTCUST"), caption(msgPadrao, "CENTCUST", "CENTCUST_N_CAD"),
                        false, stCdCentCust);
    showListCountOf(btpCenC);
}

void TfrmDeprContBem::Valida_Campos_ST()
{
    // The strings are held by reference, so the loop writes to the screen's own filter state.
    struct Dimension {
        vcl::TRadioButton* lista;
        QString& list;
        QString& all;
        const char* mustBeFilled;
    };
    const Dimension dimensions[] = {
        {rbtLisGrB, stCdGrBem, stTCdGrBem, "GRBEM_INF"},
        {rbtLisBem, stBem, stTBem, "BEM_INF"},
        {rbtLisFil, stCdFilial, stTCdFilial, "FILI_INF"},
        {rbtLisCenC, stCdCentCust, stTCdCentCust, "CENTC_INF"},
    };
    for (const Dimension& d : dimensions) {
        if (!d.lista->Checked()) {
            d.all = QStringLiteral("T");
            d.list = QString();
        } else if (comp::EmptyString(d.list)) {
            // The focus moves before the message is shown, to the radio whose list is missing.
            d.lista->SetFocus();
            comp::MensErro(msgPadrao->Msg(QString::fromLatin1(d.mustBeFilled)), true);
        } else {
            d.all = QString();
        }
    }
}

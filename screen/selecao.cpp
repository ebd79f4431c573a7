// The four all-or-list selectors: radio clicks, list lookups and their validation.
#include "host/comp/picklist.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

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
QString caption(const comp::TMessages* messages, const char* title, const char* empty)
{
    return messages->Msg(QString::fromLatin1(title)) + QLatin1Char('|') + messages->Msg(QString::fromLatin1(empty));
}
} // namespace

void TfrmDeprContBem::btpGrBClick(vcl::TObject*)
{
    Vd_Empresa(true);
    qryGrBem->Close();
    qryGrBem->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryGrBem->Open();
    comp::PesquisaLista(dtsGrBem, QStringLiteral("CDGRUPOBEM"), caption(msgPadrao, "GRUPOBEM", "GRUPOBEM_N_CAD"), false,
                        stCdGrBem);
}

void TfrmDeprContBem::btpBemClick(vcl::TObject*)
{
    Vd_Empresa(true);
    qryCdPatr->Close();
    qryCdPatr->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryCdPatr->Open();
    comp::PesquisaLista(dtsCdPatr, QStringLiteral("CDPATRIBEMATIVO"), caption(msgPadrao, "BEM", "BEM_N_CAD"), false,
                        stBem);
}

void TfrmDeprContBem::btpFilialClick(vcl::TObject*)
{
    qryFilial->Close();
    qryFilial->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
    qryFilial->Open();
    comp::PesquisaLista(dtsFilial, QStringLiteral("CDFILIAL"), caption(msgPadrao, "FILIAL", "FILIAL_N_CAD"), false,
                        stCdFilial);
}

void TfrmDeprContBem::btpCenCClick(vcl::TObject*)
{
    qryCentCust->Close();
    qryCentCust->Open();
    comp::PesquisaLista(dtsCentCust, QStringLiteral("CDCENTCUST"), caption(msgPadrao, "CENTCUST", "CENTCUST_N_CAD"),
                        false, stCdCentCust);
}

void TfrmDeprContBem::Valida_Campos_ST()
{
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
            d.lista->SetFocus();
            comp::MensErro(msgPadrao->Msg(QString::fromLatin1(d.mustBeFilled)), true);
        } else {
            d.all = QString();
        }
    }
}

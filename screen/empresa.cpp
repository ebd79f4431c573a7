// The company field: key filter, name clearing, validation and the company lookup.
#include "screen/TfrmDeprContBem.h"

// Keeps the company code and name in step, whether the code is typed or picked in the lookup.
// Typing lets through only digits, backspace, tab and enter, and a change of code empties the name
// until Vd_Empresa or btpEmpresaAfterPesq fills it. Validation and lookup share qryEmpresa, so
// each closes it and sets both parameters before opening it.
void TfrmDeprContBem::edtCdEmpresaKeyPress(vcl::TObject* /*Sender*/, QChar& Key)
{
    const char16_t c = Key.unicode();
    if (!(c == 8 || c == 9 || c == 13 || (c >= u'0' && c <= u'9')))
        Key = QChar(0);
}

void TfrmDeprContBem::edtCdEmpresaChange(vcl::TObject* /*Sender*/)
{
    edtNmEmpresa->Clear();
}

void TfrmDeprContBem::edtCdEmpresaExit(vcl::TObject* /*Sender*/)
{
    Vd_Empresa(true);
}

void TfrmDeprContBem::Vd_Empresa(bool ShowErrorIfEmpty)
{
    try {
        if (comp::EmptyString(edtCdEmpresa->Text())) {
            if (!ShowErrorIfEmpty)
                return;
            edtCdEmpresa->SetFocus();
            comp::MensErro(msgPadrao->Msg(QStringLiteral("EMP_INF")), true);
        }
        edtCdEmpresa->SetText(comp::Ajusta(edtCdEmpresa->Text(), 2));
        qryEmpresa->Close();
        qryEmpresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(edtCdEmpresa->Text());
        qryEmpresa->ParamByName(QStringLiteral("P_TCDEMPRESA")).SetAsString(QString());
        qryEmpresa->Open();
        if (qryEmpresa->IsEmpty()) {
            edtCdEmpresa->SetFocus();
            comp::MensErro(msgPadrao->Msg(QStringLiteral("EMP_N_CAD")), true);
        }
        edtNmEmpresa->SetText(qryEmpresaNMEMPRESA->AsString());
    } catch (...) {
        // Covers a failing query as well as the two messages above; the rethrow keeps the caller
        // from going on with an unchecked company.
        edtCdEmpresa->SetFocus();
        throw;
    }
}

void TfrmDeprContBem::btpEmpresaBeforePesq(vcl::TObject* /*Sender*/, bool& /*Continue*/)
{
    qryEmpresa->Close();
    qryEmpresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QString());
    qryEmpresa->ParamByName(QStringLiteral("P_TCDEMPRESA")).SetAsString(QStringLiteral("T"));
    qryEmpresa->Open();
}

void TfrmDeprContBem::btpEmpresaAfterPesq(vcl::TObject* /*Sender*/)
{
    // The code goes in before the name, because edtCdEmpresaChange empties the name.
    edtCdEmpresa->SetText(qryEmpresaCDEMPRESA->AsString());
    edtNmEmpresa->SetText(qryEmpresaNMEMPRESA->AsString());
}

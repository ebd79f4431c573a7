// The financial index field: name clearing, loading by short name (with the choice among the
// indexes that share a short name) and the index lookup.
#include "host/comp/lookupdialog.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

void TfrmDeprContBem::edtSgIndiceChange(vcl::TObject* /*Sender*/)
{
    edtNmIndice->Clear();
}

void TfrmDeprContBem::edtSgIndiceExit(vcl::TObject* /*Sender*/)
{
    carrega_Indice();
}

void TfrmDeprContBem::carrega_Indice()
{
    // Only a text without any character means "no index"; blanks are looked up as typed.
    if (edtSgIndice->Text().isEmpty())
        return;
    adqIndiceFin->Close();
    adqIndiceFin->ParamByName(QStringLiteral("P_INDICE")).SetAsString(edtSgIndice->Text());
    adqIndiceFin->ParamByName(QStringLiteral("P_TINDICE")).SetAsString(QString());
    adqIndiceFin->ParamByName(QStringLiteral("P_TPINDICE"))
        .SetAsString(comp::EmptyString(StTpIndice) ? QStringLiteral("T") : StTpIndice);
    adqIndiceFin->Open();
    if (adqIndiceFin->IsEmpty()) {
        edtSgIndice->SetFocus();
        comp::MensErro(msgPadrao->Msg(QStringLiteral("N_Ind_Cad")), true);
    }
    if (adqIndiceFin->Query()->SetRecNo(1))
        chooseAmongIndexes();
    else
        adqIndiceFin->Query()->First();
    edtNmIndice->SetText(adqIndiceFinINDICE->AsString());
    StCDIndice = adqIndiceFinCDINDICE->AsString();
    StTpIndice = adqIndiceFinCDTPINDICE->AsString();
}

void TfrmDeprContBem::chooseAmongIndexes()
{
    // The index already found or picked stays the one meant, so that leaving the field again or
    // running the report asks nothing more.
    data::TDataSet* rows = adqIndiceFin->Query();
    if (!comp::EmptyString(StCDIndice))
        for (int row = 0; rows->SetRecNo(row); ++row)
            if (rows->ValueAt(row, QStringLiteral("CDINDICE")).toString() == StCDIndice)
                return;
    // Otherwise the user chooses in the index lookup, which shows only the indexes of the short name.
    comp::TLookupDialog dialog(window(), btpIndFin->Title, rows);
    const int picked = vcl::presenter().ExecDialog(dialog) == QDialog::Accepted ? dialog.SelectedRow() : -1;
    if (picked < 0 || !rows->SetRecNo(picked)) {
        edtSgIndice->SetFocus();
        throw vcl::EAbort();
    }
}

void TfrmDeprContBem::btpIndFinBeforePesq(vcl::TObject* /*Sender*/, bool& /*Continue*/)
{
    adqIndiceFin->Close();
    adqIndiceFin->ParamByName(QStringLiteral("P_INDICE")).SetAsString(QString());
    adqIndiceFin->ParamByName(QStringLiteral("P_TINDICE")).SetAsString(QStringLiteral("T"));
    adqIndiceFin->ParamByName(QStringLiteral("P_TPINDICE")).SetAsString(QStringLiteral("T"));
    adqIndiceFin->Open();
}

void TfrmDeprContBem::btpIndFinAfterPesq(vcl::TObject* /*Sender*/)
{
    edtSgIndice->SetText(adqIndiceFinSGINDICE->AsString());
    edtNmIndice->SetText(adqIndiceFinINDICE->AsString());
    StCDIndice = adqIndiceFinCDINDICE->AsString();
    StTpIndice = adqIndiceFinCDTPINDICE->AsString();
}

void TfrmDeprContBem::adqIndiceFinCDTPINDICEGetText(data::TField* Sender, QString& Text, bool /*DisplayText*/)
{
    if (Sender->AsString() == QLatin1String("1"))
        Text = QStringLiteral("Diário");
    else if (Sender->AsString() == QLatin1String("2"))
        Text = QStringLiteral("Mensal");
}

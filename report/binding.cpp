// The report parameter binding: every validation once more, in a fixed order, then each parameter
// that the report declares receives its value.
#include "host/report/designer.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

// Passes the screen's filters to the report. The five validation and index steps run first, and
// the module's filter strings are read only after they have returned, so the values sent are those
// the strings hold at that point. The index parameters depend on whether an index code stands in
// its edit.
void TfrmDeprContBem::rpddPadraoBeforeGetQueryParams(data::TParams& Params, bool& /*Continue*/)
{
    Vd_Empresa(true);
    Vd_Datas();
    Valida_Campos_ST();
    Vd_Data_Aquisic();
    carrega_Indice();

    // A parameter that the report does not declare is skipped, so a report may declare just some
    // of these names.
    auto set = [&](const char* name, const QString& value) {
        const QString n = QString::fromLatin1(name);
        if (report::ExistParam(Params, n))
            Params.ParamByName(n).SetAsString(value);
    };
    set("P_CDEMPRESA", edtCdEmpresa->Text());
    set("P_PERINI", stDtInicial);
    set("P_PERFIN", stDtFinal);
    set("P_CDGRUPOBEM", stCdGrBem);
    set("P_TCDGRUPOBEM", stTCdGrBem);
    set("P_CDPATRIBEMATIVO", stBem);
    set("P_TCDPATRIBEMATIVO", stTBem);
    set("P_CDFILIAL", stCdFilial);
    set("P_TCDFILIAL", stTCdFilial);
    set("P_CDCENTCUST", stCdCentCust);
    set("P_TCDCENTCUST", stTCdCentCust);
    set("P_DTINICIAL", stDtAquiInicial);
    set("P_DTFINAL", stDtAquiFinal);
    set("P_TDATA", stDtAquiTod);

    if (!edtSgIndice->Text().isEmpty()) {
        set("P_CDINDICEFIN", StCDIndice);
        set("P_TPINDICE", StTpIndice);
        set("P_USAINDICE", QStringLiteral("S"));
        set("P_NMINDICE", edtNmIndice->Text());
        set("P_SGINDICE", edtSgIndice->Text());
    } else {
        // Without an index, P_USAINDICE goes out as N and the other four as one space, so a
        // declared parameter does not keep an earlier value.
        const QString blank = QStringLiteral(" ");
        set("P_CDINDICEFIN", blank);
        set("P_TPINDICE", blank);
        set("P_USAINDICE", QStringLiteral("N"));
        set("P_NMINDICE", blank);
        set("P_SGINDICE", blank);
        adqIndiceFin->Close();
    }
}

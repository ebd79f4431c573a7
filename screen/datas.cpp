// The date ranges: the check on leaving a date edit, the period and the acquisition range.
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

// Checks each date edit as the user leaves it, and the edits again in pairs in Vd_Datas and
// Vd_Data_Aquisic. Both pair checks keep one order: each edit alone, then blanks, then the order
// of the two dates. A failure goes through reportAt, which never returns, so the range's text
// members are written only once the pair has passed.
void TfrmDeprContBem::DepPeriodoDeExit(vcl::TObject* /*Sender*/)
{
    DepPeriodoDe->CheckValidDate();
}
void TfrmDeprContBem::DepPeriodoAteExit(vcl::TObject* /*Sender*/)
{
    DepPeriodoAte->CheckValidDate();
}
void TfrmDeprContBem::DepDtAquiDeExit(vcl::TObject* /*Sender*/)
{
    DepDtAquiDe->CheckValidDate();
}
void TfrmDeprContBem::DepDtAquiAteExit(vcl::TObject* /*Sender*/)
{
    DepDtAquiAte->CheckValidDate();
}

namespace {
// A date alone, as text in the short date format of the regional settings.
QString dateText(const QDateTime& value)
{
    return vcl::DateToStr(value.date());
}

// Callers have no return after a failed test, so they rely on MensErro with true leaving by
// exception; the focus must therefore move first.
[[noreturn]] void reportAt(QWidget* focus, const comp::TMessages* messages, const char* key)
{
    focus->setFocus(Qt::OtherFocusReason);
    comp::MensErro(messages->Msg(QString::fromLatin1(key)), true);
}
} // namespace

void TfrmDeprContBem::Vd_Datas()
{
    DepPeriodoDe->CheckValidDate();
    DepPeriodoAte->CheckValidDate();
    const bool deBlank = comp::EmptyString(DepPeriodoDe->Text());
    const bool ateBlank = comp::EmptyString(DepPeriodoAte->Text());
    if (deBlank && ateBlank)
        reportAt(DepPeriodoDe, msgPadrao, "Datas_Inf");
    if (deBlank)
        reportAt(DepPeriodoDe, msgPadrao, "DataIni_Inf");
    if (ateBlank)
        reportAt(DepPeriodoAte, msgPadrao, "DataFin_Inf");
    const QDateTime de = DepPeriodoDe->GetDate();
    const QDateTime ate = DepPeriodoAte->GetDate();
    // Equal dates pass: 10/03 to 10/03 is accepted, while 10/03 to 09/03 stops at the end date.
    if (!(ate >= de))
        reportAt(DepPeriodoAte, msgPadrao, "DataIni>Fin");
    stDtInicial = dateText(de);
    stDtFinal = dateText(ate);
}

void TfrmDeprContBem::Vd_Data_Aquisic()
{
    DepDtAquiDe->CheckValidDate();
    DepDtAquiAte->CheckValidDate();
    const bool deBlank = comp::EmptyString(DepDtAquiDe->Text());
    const bool ateBlank = comp::EmptyString(DepDtAquiAte->Text());
    // Unlike the period, this range is optional: two blanks set the flag to T and empty both
    // texts, so no earlier range lingers.
    if (deBlank && ateBlank) {
        stDtAquiTod = QStringLiteral("T");
        stDtAquiInicial = QString();
        stDtAquiFinal = QString();
        return;
    }
    if (deBlank)
        reportAt(DepDtAquiDe, msgPadrao, "DataAquiIni_Inf");
    if (ateBlank)
        reportAt(DepDtAquiAte, msgPadrao, "DataAquiFin_Inf");
    const QDateTime de = DepDtAquiDe->GetDate();
    const QDateTime ate = DepDtAquiAte->GetDate();
    if (!(ate >= de))
        reportAt(DepDtAquiAte, msgPadrao, "DataAquiIni>Fin");
    // Clears the T that an earlier blank range may have left.
    stDtAquiTod = QString();
    stDtAquiInicial = dateText(de);
    stDtAquiFinal = dateText(ate);
}

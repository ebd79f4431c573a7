// The filter values of the accounting depreciation report screen, gathered without the screen:
// from the command line's options, or from a saved set of filter values read as field name →
// text. Either way they are put into the screen's own fields and lists, so that the report runs
// through the screen's binding (its validations, their order and their messages) and nothing of it
// is copied here.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TfrmDeprContBem;

namespace cli {

struct ReportFilterValues {
    QString company;        // the company code, as typed
    QString periodFrom;     // the period, dates as the regional settings write them (dd/MM/yyyy) or
                            // as a saved set stores them (yyyy-MM-dd)
    QString periodTo;
    QString acquiredFrom;   // the acquisition range; both empty: every acquisition date
    QString acquiredTo;
    QString index;          // the index's short name; empty: no index
    QString indexCode;      // the index a saved set had chosen among those of its short name, and its
    QString indexType;      // type (StCDIndice, StTpIndice); empty: as the short name finds it
    // The four selectors: no value is "Todos"; a value is "Lista" with these keys (an empty list is
    // "Lista" with nothing picked, which the screen refuses with its own message).
    std::optional<QStringList> groups;      // asset groups (CDGRUPOBEM)
    std::optional<QStringList> assets;      // assets (CDPATRIBEMATIVO)
    std::optional<QStringList> branches;    // branches (CDFILIAL)
    std::optional<QStringList> costCentres; // cost centres (CDCENTCUST)

    // A saved set as the store of saved sets reads it, field name → text (screen/variantes.h,
    // docs/variantes.md): edtCdEmpresa, edtSgIndice with StCDIndice and StTpIndice, the dates
    // DepPeriodoDe, DepPeriodoAte, DepDtAquiDe, DepDtAquiAte as yyyy-MM-dd (a text that is no date
    // as it was typed), and each selector by its all flag (stTCdGrBem, stTBem, stTCdFilial,
    // stTCdCentCust: "T" for "Todos", empty for "Lista") with its list string (stCdGrBem, stBem,
    // stCdFilial, stCdCentCust). A selector the set says nothing of is "Todos". Throws
    // vcl::Exception for a list string that is not one.
    static ReportFilterValues FromFieldTexts(const QMap<QString, QString>& fields);
};

// Where the command line reads a saved set of filter values by its name: the set as field name →
// text (the fields of FromFieldTexts), or nothing with the reason in *error (a set that does not
// exist, a damaged file), in Portuguese. The store of saved sets installs its reader; until one
// is installed, no set can be named.
using FilterSetReader = std::function<std::optional<QMap<QString, QString>>(const QString& name, QString* error)>;
// Installs a reader and returns the previous one.
FilterSetReader SetFilterSetReader(FilterSetReader reader);
// The named set's values; nothing, with the reason in *error, when there is no such set or no
// reader, or its fields do not hold values.
std::optional<ReportFilterValues> ReadFilterSet(const QString& name, QString* error);

// Puts the values into the screen's fields, radio buttons and the module's list strings, as a user
// would have left them before pressing a menu button.
void ApplyToScreen(const ReportFilterValues& values, TfrmDeprContBem& screen);

} // namespace cli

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
    QString periodFrom;     // the period, dates as the regional settings write them (dd/MM/yyyy)
    QString periodTo;
    QString acquiredFrom;   // the acquisition range; both empty: every acquisition date
    QString acquiredTo;
    QString index;          // the index's short name; empty: no index
    // The four selectors: no value is "Todos"; a value is "Lista" with these keys (an empty list is
    // "Lista" with nothing picked, which the screen refuses with its own message).
    std::optional<QStringList> groups;      // asset groups (CDGRUPOBEM)
    std::optional<QStringList> assets;      // assets (CDPATRIBEMATIVO)
    std::optional<QStringList> branches;    // branches (CDFILIAL)
    std::optional<QStringList> costCentres; // cost centres (CDCENTCUST)

    // A saved set read as field name → text. The fields are named as the screen's controls and
    // filter state are: edtCdEmpresa, DepPeriodoDe, DepPeriodoAte, DepDtAquiDe, DepDtAquiAte,
    // edtSgIndice; each selector by its "Lista" radio button (rbtLisGrB, rbtLisBem, rbtLisFil,
    // rbtLisCenC: "S" or "true" for "Lista", anything else "Todos") with its list string (stCdGrBem,
    // stBem, stCdFilial, stCdCentCust, as the pick list writes it). Fields that are absent stay
    // empty ("Todos" for a selector). Throws vcl::Exception for a list string that is not one.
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

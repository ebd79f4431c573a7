// Parameters of a query or a report: TParam, TParams, and the reading of named parameters out of
// SQL text.
#pragma once

#include "host/export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace data {

enum TFieldType { ftUnknown = 0, ftString, ftDate, ftDateTime, ftFloat, ftInteger };
enum TParamType { ptUnknown = 0, ptInput };

class KVDHOST_EXPORT TParam final {
public:
    explicit TParam(const QString& name, TFieldType dataType = ftUnknown);

    const QString& Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    TParamType ParamType() const { return paramType_; }

    QString AsString() const { return value_.isNull() ? QString() : value_.toString(); }
    void SetAsString(const QString& value);
    const QVariant& Value() const { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    bool IsNull() const { return value_.isNull(); }
    void Clear() { value_ = QVariant(); }

private:
    QString name_;
    TFieldType dataType_;
    TParamType paramType_ = ptUnknown;
    QVariant value_;
};

// An ordered list of parameters. A name may stand more than once (one item per occurrence in the
// SQL); ParamByName finds the first, and that one value serves every occurrence.
class KVDHOST_EXPORT TParams final {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return int(items_.size()); }
    TParam& Items(int index) { return *items_.at(size_t(index)); }
    const TParam& Items(int index) const { return *items_.at(size_t(index)); }
    TParam& Add(const QString& name, TFieldType dataType = ftUnknown);
    void Clear();

    // Case-insensitive, as parameter names are; null when absent.
    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;
    // Throws EDatabaseError when absent.
    TParam& ParamByName(const QString& name);
    QStringList Names() const;

private:
    std::vector<std::unique_ptr<TParam>> items_;
    QHash<QString, TParam*> byName_; // by case-folded name: the first parameter of each name
};

// SQL with its named parameters (":NAME") replaced by positional placeholders; names holds the
// parameter of each placeholder, in order. Quoted texts, quoted identifiers, comments and "::"
// are left alone.
struct ParsedSql {
    QString sql;
    QStringList names;
};
KVDHOST_EXPORT ParsedSql ParseSql(const QString& sql);

// The columns of a statement's own final ORDER BY, each with " DESC" where it says so, when every
// item is a plain column (qualified or not) that the statement returns: "NMBEMATIVO", "MV.DTREFIND
// DESC"; and where that ORDER BY starts. Empty (at -1) when there is none, or when an item is
// anything else.
// A name that SQL takes as it stands, unquoted: a letter or "_", then letters, digits, "_" or "$".
KVDHOST_EXPORT bool IsPlainIdentifier(QStringView word);

struct TStatementOrder {
    QStringList columns;
    qsizetype at = -1;
};
KVDHOST_EXPORT TStatementOrder StatementOrder(const QString& sql, const QStringList& columns);

// The index just past the quoted text, quoted identifier, comment or "::" that starts at i, or i
// when none starts there: the parts of SQL text in which nothing is a parameter.
KVDHOST_EXPORT qsizetype SkipInert(const QString& sql, qsizetype i);

} // namespace data

// Data sets: the parameterised query TADOIBQuery, its inner data set, its field components and
// the data source through which views reach it. The inner data set is read lazily: opening a
// query of a million rows reads only its first rows, and views fetch more as they scroll.
#pragma once

#include "host/data/params.h"
#include "host/data/pgstream.h"
#include "host/export.h"

#include "db/connection.h"
#include "host/data/rowsmodel.h"
#include <QObject>
#include <QPointer>

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace data {

class TDataSet;
class TdtmDBGeral;
class TADOIBQuery;
class TDataSource;
class TADOConnection;
class TIBDatabase;
class TIBTransaction;

class KVDHOST_EXPORT TField : public QObject {
    Q_OBJECT
public:
    using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;

    // A field component of the data set, on the column FieldName. Owner is the form of its design.
    TField(QObject* owner, TDataSet* dataSet, const QString& name, const QString& fieldName);
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    const QString& FieldName() const { return fieldName_; }

    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    // Width of the shown text in characters; by default the field's size.
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : Size(); }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    virtual int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // The current row's stored value.
    QVariant Value() const;
    QString AsString() const;
    bool IsNull() const { return Value().isNull(); }
    // The text shown for the current row: OnGetText's when set, the stored value otherwise.
    QString DisplayText() const;
    // The text shown for a given value (views use it row by row).
    QString DisplayTextOf(const QVariant& value);

    TFieldGetTextEvent OnGetText;

private:
    friend class TDataSet;
    QPointer<TDataSet> dataSet_;
    QString fieldName_;
    QString displayLabel_;
    int displayWidth_ = 0;
    int size_ = 20;
    bool visible_ = true;
    QVariant shownValue_;
    bool showing_ = false;
};

class KVDHOST_EXPORT TADOIBStringField final : public TField {
    Q_OBJECT
public:
    using TField::TField;
};

class KVDHOST_EXPORT TADOIBFloatField final : public TField {
    Q_OBJECT
public:
    using TField::TField;
    int Size() const override { return 0; }
    double AsFloat() const { return Value().toDouble(); }
};

// An open data set's statement run once more, forward-only, with the values it was opened with:
// the same rows in the same order, read a row at a time and kept by nobody. Where a session
// streams one result at a time (PostgreSQL) it reads through a session of its own, closed with it.
class KVDHOST_EXPORT TRerun final {
public:
    ~TRerun();
    TRerun(const TRerun&) = delete;
    TRerun& operator=(const TRerun&) = delete;

    QSqlQuery& Query() { return query_; }

private:
    friend class TDataSet;
    TRerun() = default;

    QSqlQuery query_;
    QString stream_; // the session of its own, closed after the query that reads it is gone
};

// The rows of an open query, fetched on demand, with a current row.
class KVDHOST_EXPORT TDataSet final : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* parent);
    ~TDataSet() override;

    bool Active() const { return active_; }
    bool IsEmpty() const;
    // Current row, 0-based; -1 when closed or empty.
    int RecNo() const { return recNo_; }
    // Moves to the row, fetching as far as needed; false if there is no such row.
    bool SetRecNo(int row);
    void First();
    void Next();
    bool Eof() const { return eof_; }

    // Field components in their design order (or one per column when the design declares none).
    const std::vector<TField*>& Fields() const { return fields_; }
    TField* FindField(const QString& fieldName) const;
    TField* FieldByName(const QString& fieldName) const; // throws when absent

    // The value of a column on a row (fetching as needed); invalid when there is no such row.
    QVariant ValueAt(int row, const QString& column) const;
    int ColumnOf(const QString& column) const;

    // The lazily read rows, for views.
    TRowsModel* Model() const { return model_.get(); }
    // Reads the next batch of rows; false when all rows have been read.
    bool FetchMore();
    // Throws EDatabaseError if reading rows failed (some servers report errors only while fetching).
    void CheckFetchError() const;

    QString OwnerName() const;

    // The open data set's statement run again (see TRerun); throws EDatabaseError when it fails.
    std::unique_ptr<TRerun> Rerun() const;
    // Opens target (a data set of no design of its own) on this open data set's statement,
    // narrowed and ordered:  SELECT * FROM (statement) Q [WHERE condition] [ORDER BY order].
    // The condition's "?" take values, after the statement's own values; condition and order are
    // SQL of the caller's, naming the statement's columns as Q.NAME; whatever a user typed goes
    // in values. keep, when not negative, takes only the statement's first keep characters (its
    // own final ORDER BY left out where order replaces it). Read lazily as this one is, on
    // PostgreSQL through a cursor planned for the first rows (see StreamPlan); throws
    // EDatabaseError when it fails.
    //
    // With keys the rows are found from a set of keys instead of by testing every row:
    //   SELECT Q.* FROM (keys.sql) K JOIN (statement) Q ON Q.column = K.CHAVE [WHERE ...] [ORDER BY ...]
    // keys.sql selects one column named CHAVE; its "?" take keys.values, before all others. The
    // keys may hold values of no row of the statement, never twice the same one.
    struct TKeys {
        QString sql;
        QVariantList values;
        QString column; // Q.NAME
    };
    void OpenDerived(TDataSet& target, const QString& condition, const QVariantList& values, const QString& order,
                     qsizetype keep = -1, const TKeys* keys = nullptr) const;
    // Runs another statement on the data set's database forward-only, as Rerun runs its own (a
    // look at a table beside the statement's, such as a search's count of candidates). Throws
    // EDatabaseError when it fails.
    std::unique_ptr<TRerun> RunBeside(const QString& sql, const QVariantList& values) const;
    // The open data set's statement run again forward-only (see TRerun) as
    //   SELECT columns FROM (statement) Q [ORDER BY order]
    // with keep as in OpenDerived: to read one column of every row without the others.
    std::unique_ptr<TRerun> RerunColumns(const QString& columns, const QString& order, qsizetype keep = -1) const;
    // The columns of the statement's own final ORDER BY and where it starts (see StatementOrder).
    TStatementOrder OwnOrder() const;
    // How many rows the open statement returns: counted by the rows read when they are all read,
    // by the database otherwise. Throws EDatabaseError.
    qint64 CountRows() const;
    // The engine of the database the data set was opened on.
    db::Engine Engine() const;
    // Tells the data module that opened the data set when an error says its session is gone, so
    // that the next action opens a new one. Every error of the data set's reading goes through it.
    void NoteError(const QSqlError& error) const;

signals:
    void opened();
    void closed();

private:
    friend class TADOIBQuery;
    friend class TField;
    // Takes an executed forward-only query; streamConnection names the connection of its own
    // that the query reads from (servers that stream one result per session), or is empty.
    void OpenWith(QSqlQuery&& query, const QString& what, const QString& streamConnection = {},
                  TdtmDBGeral* module = nullptr);
    std::unique_ptr<TRerun> RunAgain(const QString& sql, const QVariantList& values,
                                     StreamPlan plan = StreamPlan::AllRows) const;
    // SELECT select FROM (statement, its first keep characters when not negative) Q
    // [WHERE condition] [ORDER BY order].
    QString Wrapped(const QString& select, const QString& condition, const QString& order, qsizetype keep,
                    const TKeys* keys = nullptr) const;
    void Close();
    void Attach(TField* field);
    void Detach(TField* field);

    std::unique_ptr<TRowsModel> model_;
    QString streamConnection_;
    QPointer<TdtmDBGeral> module_;
    std::vector<TField*> fields_;
    std::vector<std::unique_ptr<TField>> dynamicFields_;
    bool active_ = false;
    int recNo_ = -1;
    bool eof_ = true;
    QString what_;
};

enum TADOLockType { ltUnspecified = 0, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TADOCursorType { ctUnspecified = 0, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOCursorLocation { clUseServer = 0, clUseClient };
enum TADOMarshalOption { moMarshalAll = 0, moMarshalModifiedOnly };

// A parameterised read-only query on the shared data module's connection.
class KVDHOST_EXPORT TADOIBQuery final : public QObject {
    Q_OBJECT
public:
    TADOIBQuery(QObject* owner, const QString& name);
    ~TADOIBQuery() override;

    // The SQL text, line by line. With ParamCheck the parameter list follows it.
    const QStringList& SQL() const { return sql_; }
    void SetSQL(const QStringList& lines);

    TParams& Params() { return params_; }
    TParam& ParamByName(const QString& name) { return params_.ParamByName(name); }

    // Runs the SQL with the parameters' values and stands on the first row. Throws EDatabaseError.
    void Open();
    // Harmless on a closed query.
    void Close();
    bool Active() const { return query_->Active(); }
    bool IsEmpty() const { return query_->IsEmpty(); }
    TField* FieldByName(const QString& name) const { return query_->FieldByName(name); }

    // The inner data set, which data sources and field components reach.
    TDataSet* Query() const { return query_; }

    // Design settings.
    TADOConnection* ADOConnection = nullptr;
    TIBDatabase* DataBase = nullptr;
    TIBTransaction* Transaction = nullptr;
    TDataSource* DataSource = nullptr;
    bool ParamCheck = true;
    TADOLockType ADOLockType = ltReadOnly;
    TADOCursorType ADOCursorType = ctKeyset;
    TADOCursorLocation ADOCursorLocation = clUseClient;
    int ADOCacheSize = 1;
    int ADOMaxRecords = 0;
    bool ADOPrepared = false;
    bool ADOEnableBCD = false;
    bool ADOFiltered = false;
    TADOMarshalOption ADOMarshalOptions = moMarshalAll;
    bool CachedUpdates = false;
    bool ObjectView = false;
    bool AutoCalcFields = true;

private:
    QStringList sql_;
    TParams params_;
    TDataSet* query_;
};

class KVDHOST_EXPORT TDataSource final : public QObject {
    Q_OBJECT
public:
    TDataSource(QObject* owner, const QString& name);
    TDataSet* DataSet = nullptr;
};

} // namespace data

// Queries, their lazily read rows and their field components.
#include "host/data/dataset.h"

#include "host/data/pgstream.h"

#include "host/data/connection.h"
#include "host/data/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

namespace data {

// Runs the statement of a query and reads its rows in batches as they are asked for.
// TADOIBQuery::Open collects the parameter values, runs the statement through execOnModule and
// hands the result to TDataSet::OpenWith, which puts it in model_, makes fields if none are
// attached and goes to the first row. SetRecNo and ValueAt fetch up to the row they need, and a
// TField reads the current one. Counting, rerunning and deriving execute the same statement again
// with its bound values, mostly wrapped in an outer SELECT. A result may own a session, which is
// closed only after its query is released.
TField::TField(QObject* owner, TDataSet* dataSet, const QString& name, const QString& fieldName)
    : QObject(owner), dataSet_(dataSet), fieldName_(fieldName)
{
    setObjectName(name);
    if (dataSet)
        dataSet->Attach(this);
}

TField::~TField()
{
    // dataSet_ is null when the data set was destroyed first. For a field made by OpenWith, Close
    // has already taken it off the list, so Detach finds nothing to erase.
    if (dataSet_)
        dataSet_->Detach(this);
}

QVariant TField::Value() const
{
    // While OnGetText runs, the field answers with the value being formatted, not that of the
    // current row. A handler that reads its sender can thus format any row without moving the
    // cursor.
    if (showing_)
        return shownValue_;
    if (!dataSet_ || !dataSet_->Active() || dataSet_->RecNo() < 0)
        return QVariant();
    return dataSet_->ValueAt(dataSet_->RecNo(), fieldName_);
}

QString TField::AsString() const
{
    const QVariant v = Value();
    return v.isNull() ? QString() : v.toString();
}

QString TField::DisplayText() const
{
    return const_cast<TField*>(this)->DisplayTextOf(Value());
}

QString TField::DisplayTextOf(const QVariant& value)
{
    if (!OnGetText)
        return value.isNull() ? QString() : value.toString();
    // The previous state is saved and put back, so a handler that formats another value through
    // the same field finds its own value again afterwards.
    const bool wasShowing = showing_;
    const QVariant wasValue = shownValue_;
    showing_ = true;
    shownValue_ = value;
    QString text;
    OnGetText(this, text, true);
    showing_ = wasShowing;
    shownValue_ = wasValue;
    return text;
}

TDataSet::TDataSet(QObject* parent) : QObject(parent), model_(std::make_unique<TRowsModel>())
{
    setObjectName(QStringLiteral("Query"));
}

TDataSet::~TDataSet()
{
    // Attached fields can outlive the data set; with the pointer cleared they return null values
    // and do not call Detach on a destroyed object.
    for (TField* f : fields_)
        f->dataSet_ = nullptr;
    Close();
}

QString TDataSet::OwnerName() const
{
    return parent() ? parent()->objectName() : objectName();
}

void TDataSet::Attach(TField* field)
{
    fields_.push_back(field);
}

void TDataSet::Detach(TField* field)
{
    std::erase(fields_, field);
}

// Takes over the query and, when streamConnection is not empty, the session it reads through;
// Close releases both.
void TDataSet::OpenWith(QSqlQuery&& query, const QString& what, const QString& streamConnection, TdtmDBGeral* module)
{
    what_ = what;
    streamConnection_ = streamConnection;
    module_ = module;
    model_->setQuery(std::move(query));
    if (model_->lastError().isValid()) {
        const QSqlError error = model_->lastError();
        NoteError(error);
        // Close returns at once on an inactive data set, so the flag is set just to make it
        // release the query and the session. The error was copied above because Close clears the
        // model.
        active_ = true;
        Close();
        throw EDatabaseError(QStringLiteral("abrir a consulta"), what_, error);
    }
    if (fields_.empty()) {
        const QSqlRecord record = model_->record();
        for (int i = 0; i < record.count(); ++i) {
            // The null data set keeps the constructor from calling Attach, so the field enters
            // fields_ once, below. These fields last until Close; when a screen has attached its
            // own, none are made.
            auto field = std::make_unique<TField>(nullptr, nullptr, record.fieldName(i), record.fieldName(i));
            field->dataSet_ = this;
            fields_.push_back(field.get());
            dynamicFields_.push_back(std::move(field));
        }
    }
    // Must precede First, because SetRecNo refuses an inactive data set. Receivers of opened()
    // then find the cursor already on the first row, if there is one.
    active_ = true;
    First();
    emit opened();
}

TRerun::~TRerun()
{
    // The query is released before its session, since Qt cannot properly remove a connection that
    // a query still uses.
    query_ = QSqlQuery();
    if (!stream_.isEmpty())
        TdtmDBGeral::CloseStream(stream_);
}

namespace {

// Runs a statement forward-only on a session with its values bound: streamed where a session
// streams one result at a time (PostgreSQL), prepared otherwise. On failure the query is inactive,
// its error says why and *step names what failed.
QSqlQuery execForward(const QSqlDatabase& database, bool streaming, const QString& sql, const QVariantList& values,
                      StreamPlan plan, QString* step, std::optional<QSqlQuery> kept = std::nullopt)
{
    *step = QStringLiteral("abrir a consulta");
    if (streaming)
        return ExecStreaming(database, sql, values, std::nullopt, plan);
    // A statement kept prepared (TdtmDBGeral::TakePrepared) runs again with the new values.
    QSqlQuery q = kept ? std::move(*kept) : QSqlQuery(database);
    if (!kept) {
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            *step = QStringLiteral("preparar a consulta");
            return q;
        }
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    q.exec();
    return q;
}

// Runs a statement forward-only through the data module: on its session, or where a session
// streams one result at a time on a session of its own, whose name goes to *stream. A session that
// died unnoticed (the server restarted while nothing ran) fails the statement before any row
// arrives: it runs once more on a new session. Throws EDatabaseError naming what (*stream is then
// empty again).
QSqlQuery execOnModule(TdtmDBGeral& module, const QString& sql, const QVariantList& values, const QString& what,
                       QString* stream, StreamPlan plan = StreamPlan::AllRows)
{
    const bool streaming = module.StreamsOneResult();
    for (int attempt = 1;; ++attempt) {
        QString step;
        QSqlError error;
        {
            const QSqlDatabase database = streaming ? module.OpenStream(stream) : module.Database();
            QSqlQuery q = execForward(database, streaming, sql, values, plan, &step,
                                      streaming ? std::nullopt : module.TakePrepared(sql));
            if (q.isActive())
                return q;
            error = q.lastError();
            if (TdtmDBGeral::IsSessionFailure(error) || !database.isOpen())
                module.ConnectionLost();
        }
        if (!stream->isEmpty())
            TdtmDBGeral::CloseStream(std::exchange(*stream, QString()));
        if (!module.Lost() || attempt == 2)
            throw EDatabaseError(step, what, error);
    }
}

} // namespace

std::unique_ptr<TRerun> TDataSet::Rerun() const
{
    const QSqlQuery& source = model_->query();
    // The executed query holds the statement as prepared and the values bound to it.
    return RunAgain(source.lastQuery(), source.boundValues());
}

std::unique_ptr<TRerun> TDataSet::RunAgain(const QString& sql, const QVariantList& values, StreamPlan plan) const
{
    if (!active_ || !module_)
        throw EDatabaseError(QStringLiteral("A consulta %1 não está aberta.").arg(what_));
    std::unique_ptr<TRerun> rerun(new TRerun);
    rerun->query_ = execOnModule(*module_, sql, values, what_, &rerun->stream_, plan);
    return rerun;
}

QString TDataSet::Wrapped(const QString& select, const QString& condition, const QString& order, qsizetype keep,
                          const TKeys* keys) const
{
    const QString whole = model_->query().lastQuery();
    const QString statement = keep < 0 ? whole : whole.left(keep);
    QString sql = keys ? QStringLiteral("SELECT %1 FROM (%2) K JOIN (%3) Q ON %4 = K.CHAVE")
                             .arg(select == u"*" ? QStringLiteral("Q.*") : select, keys->sql, statement, keys->column)
                       : QStringLiteral("SELECT %1 FROM (%2) Q").arg(select, statement);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

std::unique_ptr<TRerun> TDataSet::RerunColumns(const QString& columns, const QString& order, qsizetype keep) const
{
    return RunAgain(Wrapped(columns, QString(), order, keep), model_->query().boundValues());
}

std::unique_ptr<TRerun> TDataSet::RunBeside(const QString& sql, const QVariantList& values) const
{
    return RunAgain(sql, values);
}

TStatementOrder TDataSet::OwnOrder() const
{
    const QSqlRecord record = model_->record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    return StatementOrder(model_->query().lastQuery(), columns);
}

void TDataSet::OpenDerived(TDataSet& target, const QString& condition, const QVariantList& values, const QString& order,
                           qsizetype keep, const TKeys* keys) const
{
    const QVariantList all = (keys ? keys->values : QVariantList()) + model_->query().boundValues() + values;
    // Read as they are shown, and most often given up after the first rows: planned for those.
    std::unique_ptr<TRerun> run =
        RunAgain(Wrapped(QStringLiteral("*"), condition, order, keep, keys), all, StreamPlan::FirstRows);
    target.Close();
    // The session of its own (if any) now belongs to the target, which closes it with its query.
    target.OpenWith(std::move(run->query_), what_, std::exchange(run->stream_, QString()), module_);
}

qint64 TDataSet::CountRows() const
{
    // Once every row has been read the model knows the count, and no statement is needed. An
    // inactive data set goes on to RunAgain, which throws.
    if (active_ && !model_->canFetchMore())
        return model_->rowCount();
    // The statement's own order counts for nothing here, and costs some engines a walk in that order.
    std::unique_ptr<TRerun> run = RunAgain(Wrapped(QStringLiteral("COUNT(*)"), QString(), QString(), OwnOrder().at),
                                           model_->query().boundValues());
    QSqlQuery& query = run->Query();
    if (!query.next()) {
        NoteError(query.lastError());
        throw EDatabaseError(QStringLiteral("contar as linhas da consulta"), what_, query.lastError());
    }
    return query.value(0).toLongLong();
}

db::Engine TDataSet::Engine() const
{
    return module_ ? module_->Url().engine : db::Engine::Sqlite;
}

void TDataSet::Close()
{
    if (!active_)
        return;
    QSqlQuery query = model_->takeQuery();
    if (module_ && streamConnection_.isEmpty())
        module_->KeepPrepared(std::move(query));
    if (!streamConnection_.isEmpty()) {
        TdtmDBGeral::CloseStream(streamConnection_);
        streamConnection_.clear();
    }
    active_ = false;
    recNo_ = -1;
    eof_ = true;
    for (const auto& f : dynamicFields_)
        std::erase(fields_, f.get());
    dynamicFields_.clear();
    emit closed();
}

bool TDataSet::IsEmpty() const
{
    // No rows in the model does not yet mean an empty result: the first batch may still be unread.
    return !active_ || (model_->rowCount() == 0 && !model_->canFetchMore());
}

bool TDataSet::FetchMore()
{
    if (!model_->canFetchMore())
        return false;
    model_->fetchMore();
    // Without this check a read that broke off would look like the normal end of the rows. The
    // result true says that a batch was requested, not that it brought rows.
    CheckFetchError();
    return true;
}

void TDataSet::NoteError(const QSqlError& error) const
{
    if (module_ && TdtmDBGeral::IsSessionFailure(error))
        module_->ConnectionLost();
}

void TDataSet::CheckFetchError() const
{
    if (model_->lastError().isValid()) {
        NoteError(model_->lastError());
        throw EDatabaseError(QStringLiteral("ler as linhas da consulta"), what_, model_->lastError());
    }
}

// Fetches batches until the row is there or the result ends, so a high row number reads everything
// before it. When it returns false, the cursor and eof_ are unchanged, and First and Next set them
// as they need.
bool TDataSet::SetRecNo(int row)
{
    if (!active_ || row < 0)
        return false;
    while (row >= model_->rowCount() && model_->canFetchMore())
        const_cast<TDataSet*>(this)->FetchMore();
    if (row >= model_->rowCount())
        return false;
    recNo_ = row;
    eof_ = false;
    return true;
}

void TDataSet::First()
{
    if (!SetRecNo(0)) {
        // Row -1 makes TField::Value return null on a data set without rows.
        recNo_ = -1;
        eof_ = true;
    }
}

void TDataSet::Next()
{
    if (!active_ || eof_)
        return;
    // Past the end, only eof_ changes. With three rows and the cursor on row 2, row 3 is refused
    // and recNo_ stays 2, so the fields still show the last row.
    if (!SetRecNo(recNo_ + 1))
        eof_ = true;
}

int TDataSet::ColumnOf(const QString& column) const
{
    const QSqlRecord record = model_->record();
    // Case is ignored because engines fold unquoted names differently: Firebird to upper case,
    // PostgreSQL to lower. If two columns share a name, the first one is found.
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TDataSet::ValueAt(int row, const QString& column) const
{
    if (!active_)
        return QVariant();
    while (row >= model_->rowCount() && model_->canFetchMore())
        const_cast<TDataSet*>(this)->FetchMore();
    const int c = ColumnOf(column);
    // An unknown column throws even when the row does not exist, while a row outside the result
    // just gives a null value.
    if (c < 0)
        throw EDatabaseError(QStringLiteral("%1: coluna '%2' não encontrada.").arg(what_, column));
    if (row < 0 || row >= model_->rowCount())
        return QVariant();
    return model_->value(row, c);
}

TField* TDataSet::FindField(const QString& fieldName) const
{
    for (TField* f : fields_)
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& fieldName) const
{
    if (TField* f = FindField(fieldName))
        return f;
    throw EDatabaseError(QStringLiteral("%1: campo '%2' não encontrado.").arg(OwnerName(), fieldName));
}

TADOIBQuery::TADOIBQuery(QObject* owner, const QString& name) : QObject(owner), query_(new TDataSet(this))
{
    setObjectName(name);
}

TADOIBQuery::~TADOIBQuery() = default;

void TADOIBQuery::SetSQL(const QStringList& lines)
{
    Close();
    sql_ = lines;
    if (!ParamCheck)
        return;
    // Clearing drops the values too, so parameters must be set after the SQL. With ParamCheck off
    // the list is left as the caller built it.
    params_.Clear();
    for (const QString& name : ParseSql(sql_.join(QLatin1Char('\n'))).names)
        params_.Add(name);
}

void TADOIBQuery::Open()
{
    // An open query keeps its rows; new parameter values take effect only after a Close.
    if (Active())
        return;
    TdtmDBGeral* module = ADOConnection ? qobject_cast<TdtmDBGeral*>(ADOConnection->parent()) : nullptr;
    if (!module)
        module = dtmDBGeral;
    if (!module)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados (consulta %1).").arg(objectName()));
    module->EnsureConnected();
    // EnsureConnected reopens only a session that was lost, so a module that was never connected
    // gets past it and is caught here.
    if (!module->Connected())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados (consulta %1).").arg(objectName()));
    const ParsedSql parsed = ParseSql(sql_.join(QLatin1Char('\n')));
    QVariantList values;
    values.reserve(parsed.names.size());
    for (const QString& name : parsed.names) {
        // The names come from the text parsed just now, which need not match params_ when
        // ParamCheck is off; a name without a parameter is bound as null.
        const TParam* p = params_.FindParam(name);
        values.append(p ? p->Value() : QVariant());
    }
    // Rows are read forward, in batches, as they are shown. A PostgreSQL session streams one result
    // at a time, so there the query reads through a session of its own while it stays open (the
    // data set closes it with the query), the rows arriving as the server produces them.
    QString owned;
    QSqlQuery q = execOnModule(*module, parsed.sql, values, objectName(), &owned);
    query_->OpenWith(std::move(q), objectName(), owned, module);
}

void TADOIBQuery::Close()
{
    query_->Close();
}

TDataSource::TDataSource(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
}

} // namespace data

// The PostgreSQL row stream: a QSqlResult of our own over the driver's session.
#include "host/data/pgstream.h"

#include "host/data/params.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <libpq-fe.h>

#include <algorithm>
#include <dlfcn.h>
#include <type_traits>

#include <vector>

namespace data {

namespace {

// libpq's functions, taken at run time from the library that Qt's PostgreSQL driver has loaded with
// the session: the platform library does not link libpq, so that a process that never talks to
// PostgreSQL never loads it and the dozen libraries it brings (several milliseconds of every
// start of the application and its tools).
struct LibPq {
    decltype(&::PQcancel) PQcancel = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQfreeCancel) PQfreeCancel = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQgetCancel) PQgetCancel = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQsendQuery) PQsendQuery = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    bool complete = false;
};

const LibPq& libpq()
{
    static const LibPq loaded = [] {
        LibPq functions;
        void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = dlopen("libpq.so.5", RTLD_NOW);
        if (!library)
            return functions;
        bool all = true;
        const auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            all = all && function;
        };
        resolve(functions.PQcancel, "PQcancel");
        resolve(functions.PQclear, "PQclear");
        resolve(functions.PQerrorMessage, "PQerrorMessage");
        resolve(functions.PQexec, "PQexec");
        resolve(functions.PQexecParams, "PQexecParams");
        resolve(functions.PQfname, "PQfname");
        resolve(functions.PQfreeCancel, "PQfreeCancel");
        resolve(functions.PQftype, "PQftype");
        resolve(functions.PQgetCancel, "PQgetCancel");
        resolve(functions.PQgetResult, "PQgetResult");
        resolve(functions.PQgetisnull, "PQgetisnull");
        resolve(functions.PQgetlength, "PQgetlength");
        resolve(functions.PQgetvalue, "PQgetvalue");
        resolve(functions.PQnfields, "PQnfields");
        resolve(functions.PQresultErrorField, "PQresultErrorField");
        resolve(functions.PQresultErrorMessage, "PQresultErrorMessage");
        resolve(functions.PQresultStatus, "PQresultStatus");
        resolve(functions.PQsendQuery, "PQsendQuery");
        resolve(functions.PQsendQueryParams, "PQsendQueryParams");
        resolve(functions.PQsetSingleRowMode, "PQsetSingleRowMode");
        resolve(functions.PQstatus, "PQstatus");
        functions.complete = all;
        return functions;
    }();
    return loaded;
}

} // namespace

QString NumberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int number = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype past = SkipInert(sql, i);
        if (past != i) {
            out += QStringView(sql).mid(i, past - i);
            i = past;
            continue;
        }
        if (sql.at(i) == QLatin1Char('?'))
            out += QLatin1Char('$') + QString::number(++number);
        else
            out += sql.at(i);
        ++i;
    }
    return out;
}

namespace {

// Type OIDs of the built-in types the company database's columns and expressions have.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// The value types Qt's own PostgreSQL driver gives the same columns.
QMetaType metaTypeOf(Oid type, QSql::NumericalPrecisionPolicy precision)
{
    switch (type) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
        return QMetaType::fromType<int>();
    case kOid:
        return QMetaType::fromType<uint>();
    case kFloat4:
    case kFloat8:
        return QMetaType::fromType<double>();
    case kNumeric:
        return precision == QSql::HighPrecision ? QMetaType::fromType<QString>() : QMetaType::fromType<double>();
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::fromType<QDateTime>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// A bound value in PostgreSQL's text form; null for a null value.
QByteArray parameterText(const QVariant& value)
{
    if (value.isNull())
        return QByteArray();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs).toUtf8();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default: {
        QByteArray text = value.toString().toUtf8();
        if (text.isNull()) // an empty text, which libpq must not take for a null
            text = QByteArray("", 0);
        return text;
    }
    }
}

// The rows a cursor hands over at a time: its first batch what a view shows at first, then larger
// ones, so that a statement read to its end takes few round trips. The server finishes a batch
// before the next is asked for.
constexpr int kFirstCursorBatch = 256;
constexpr int kLastCursorBatch = 16384;

class PgStreamResult final : public QSqlResult {
public:
    PgStreamResult(const QSqlDriver* driver, PGconn* connection, StreamPlan plan)
        : QSqlResult(driver), connection_(connection), cursor_(plan == StreamPlan::FirstRows)
    {
        setForwardOnly(true);
    }
    ~PgStreamResult() override { finish(true); }

    // Set before run(): the columns' types are fixed when the statement starts.
    using QSqlResult::setNumericalPrecisionPolicy;

    bool run(const QString& sql, const QVariantList& values)
    {
        setQuery(sql);
        if (!connection_ || !sessionOpen()) {
            setLastError(QSqlError(QStringLiteral("QPSQL: Não foi possível enviar a consulta"),
                                   QStringLiteral("a sessão com o banco de dados não está aberta"),
                                   QSqlError::ConnectionError));
            return false;
        }
        const QByteArray text = NumberedPlaceholders(sql).toUtf8();
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
        texts.reserve(size_t(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i)
            bindValue(int(i), values.at(i), QSql::In); // kept, as by any query, for boundValues()
        for (const QVariant& value : values) {
            texts.push_back(parameterText(value));
            pointers.push_back(texts.back().isNull() ? nullptr : texts.back().constData());
        }
        // Types are left to the server, as for a statement Qt prepares.
        if (cursor_) {
            // A cursor's statement is planned for its first rows; it lives in a transaction.
            if (!command(QByteArrayLiteral("BEGIN"), {}) ||
                !command(QByteArrayLiteral("DECLARE kvd_linhas NO SCROLL CURSOR FOR ") + text, pointers))
                return false;
            if (!sendFetch())
                return false;
        } else if (!libpq().PQsendQueryParams(connection_, text.constData(), int(values.size()), nullptr,
                                              pointers.data(), nullptr, nullptr, 0) ||
                   !libpq().PQsetSingleRowMode(connection_)) {
            fail(QStringLiteral("Não foi possível enviar a consulta"), nullptr);
            finish(false);
            return false;
        }
        busy_ = true;
        // The first result carries the columns (and the first row, if there is one).
        if (!readNext())
            return false;
        if (!pending_) {
            setLastError(QSqlError());
            setActive(true);
            setSelect(false);
            return true;
        }
        setSelect(libpq().PQnfields(pending_) > 0);
        record_.clear();
        for (int i = 0; i < libpq().PQnfields(pending_); ++i) {
            QSqlField field(QString::fromUtf8(libpq().PQfname(pending_, i)),
                            metaTypeOf(libpq().PQftype(pending_, i), numericalPrecisionPolicy()));
            record_.append(field);
        }
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        return true;
    }

protected:
    QVariant data(int i) override
    {
        if (!current_ || i < 0 || i >= libpq().PQnfields(current_))
            return QVariant();
        const QMetaType type = record_.field(i).metaType();
        if (libpq().PQgetisnull(current_, 0, i))
            return QVariant(type);
        const char* raw = libpq().PQgetvalue(current_, 0, i);
        const QString text = QString::fromUtf8(raw, libpq().PQgetlength(current_, 0, i));
        switch (type.id()) {
        case QMetaType::Bool:
            return QVariant(raw[0] == 't');
        case QMetaType::LongLong:
            // As Qt's driver gives them: a value that is not negative as unsigned.
            return text.startsWith(u'-') ? QVariant(text.toLongLong()) : QVariant(text.toULongLong());
        case QMetaType::Int:
            return QVariant(text.toInt());
        case QMetaType::UInt:
            return QVariant(text.toUInt());
        case QMetaType::Double:
            return QVariant(text.toDouble());
        case QMetaType::QDate:
            return QVariant(QDate::fromString(text, Qt::ISODate));
        case QMetaType::QTime:
            return QVariant(QTime::fromString(text, Qt::ISODateWithMs));
        case QMetaType::QDateTime:
            return QVariant(QDateTime::fromString(text, Qt::ISODateWithMs));
        default:
            return QVariant(text);
        }
    }
    bool isNull(int i) override { return !current_ || libpq().PQgetisnull(current_, 0, i); }
    bool reset(const QString& sql) override { return run(sql, {}); }
    bool fetch(int i) override
    {
        if (!isActive() || !isSelect() || i != at() + 1)
            return false; // forward only
        clearCurrent();
        if (!pending_ && busy_ && !readNext())
            return false;
        // A cursor's full batch ends with rows perhaps still to come: the next batch is asked for.
        while (cursor_ && pending_ && libpq().PQresultStatus(pending_) == PGRES_TUPLES_OK && batchRows_ == batch_) {
            libpq().PQclear(std::exchange(pending_, nullptr));
            while (PGresult* rest = libpq().PQgetResult(connection_))
                libpq().PQclear(rest);
            if (!sendFetch() || !readNext())
                return false;
        }
        if (!pending_ || libpq().PQresultStatus(pending_) != PGRES_SINGLE_TUPLE) {
            // The end of the rows: the result that closes them is not a row.
            finish(false);
            return false;
        }
        current_ = std::exchange(pending_, nullptr);
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow && fetch(0); }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return record_; }

private:
    // Reads the next result into pending_: a row, the zero-row result that ends them, or nothing
    // more (pending_ null). Records the error of a failed statement.
    bool readNext()
    {
        if (!sessionOpen()) {
            fail(QStringLiteral("A sessão com o banco de dados foi fechada"), nullptr);
            busy_ = false;
            return false;
        }
        PGresult* result = libpq().PQgetResult(connection_);
        if (!result) {
            busy_ = false;
            return true;
        }
        const ExecStatusType status = libpq().PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            if (status == PGRES_SINGLE_TUPLE)
                ++batchRows_;
            pending_ = result;
            return true;
        }
        fail(QStringLiteral("Não foi possível executar a consulta"), result);
        libpq().PQclear(result);
        finish(false);
        return false;
    }

    void fail(const QString& what, const PGresult* result)
    {
        const char* message = result        ? libpq().PQresultErrorMessage(result)
                              : connection_ ? libpq().PQerrorMessage(connection_)
                                            : "";
        const char* state = result ? libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const bool lost = !sessionOpen() || libpq().PQstatus(connection_) != CONNECTION_OK;
        setLastError(QSqlError(QStringLiteral("QPSQL: ") + what, QString::fromUtf8(message).trimmed(),
                               lost ? QSqlError::ConnectionError : QSqlError::StatementError,
                               state ? QString::fromLatin1(state) : QString()));
    }

    // Runs a statement that returns no rows, waiting for it; records its error.
    bool command(const QByteArray& sql, const std::vector<const char*>& values)
    {
        PGresult* result = libpq().PQexecParams(connection_, sql.constData(), int(values.size()), nullptr,
                                                values.data(), nullptr, nullptr, 0);
        const bool done = result && libpq().PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!done)
            fail(QStringLiteral("Não foi possível executar a consulta"), result);
        if (result)
            libpq().PQclear(result);
        if (sql == "BEGIN")
            transaction_ = done;
        if (!done)
            finish(false);
        return done;
    }

    // Asks the cursor for its next batch, read a row at a time.
    bool sendFetch()
    {
        batch_ = batch_ == 0 ? kFirstCursorBatch : std::min(batch_ * 4, kLastCursorBatch);
        batchRows_ = 0;
        const QByteArray fetch = "FETCH " + QByteArray::number(batch_) + " FROM kvd_linhas";
        if (!libpq().PQsendQuery(connection_, fetch.constData()) || !libpq().PQsetSingleRowMode(connection_)) {
            fail(QStringLiteral("Não foi possível enviar a consulta"), nullptr);
            finish(false);
            return false;
        }
        busy_ = true;
        return true;
    }

    // The session is still the driver's open one (it goes when its connection is closed).
    bool sessionOpen() const { return driver() && driver()->isOpen(); }

    void clearCurrent()
    {
        if (current_)
            libpq().PQclear(std::exchange(current_, nullptr));
    }

    // Frees what is held; with rows still coming, asks the server to stop and reads the rest of
    // the statement's results, so that the session is idle again.
    void finish(bool cancel)
    {
        clearCurrent();
        if (pending_)
            libpq().PQclear(std::exchange(pending_, nullptr));
        if (busy_ && sessionOpen()) {
            if (cancel) {
                if (PGcancel* request = libpq().PQgetCancel(connection_)) {
                    char error[256];
                    libpq().PQcancel(request, error, int(sizeof error));
                    libpq().PQfreeCancel(request);
                }
            }
            while (PGresult* rest = libpq().PQgetResult(connection_))
                libpq().PQclear(rest);
        }
        busy_ = false;
        // The cursor's transaction (read only: nothing to keep) goes with it.
        if (std::exchange(transaction_, false) && sessionOpen())
            if (PGresult* result = libpq().PQexec(connection_, "ROLLBACK"))
                libpq().PQclear(result);
    }

    PGconn* connection_;
    PGresult* current_ = nullptr; // the row the query stands on
    PGresult* pending_ = nullptr; // read ahead, not yet the current row
    bool busy_ = false;           // results of the statement remain to be read
    const bool cursor_;           // read through a cursor, in batches
    bool transaction_ = false;    // the cursor's transaction is open
    int batch_ = 0;               // rows the cursor's current batch asked for
    int batchRows_ = 0;           // rows of the cursor's current batch read so far
    QSqlRecord record_;
};

} // namespace

QSqlQuery ExecStreaming(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                        std::optional<QSql::NumericalPrecisionPolicy> precision, StreamPlan plan)
{
    const QSqlDriver* driver = database.driver();
    const QVariant handle = driver && database.isOpen() ? driver->handle() : QVariant();
    PGconn* connection = nullptr;
    // The driver's PGconn, registered under libpq's own name for the type.
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        connection = *static_cast<PGconn* const*>(handle.constData());
    if (!libpq().complete)
        connection = nullptr; // no libpq in the process: the query fails as for a closed session
    auto* result = new PgStreamResult(driver, connection, plan);
    if (precision)
        result->setNumericalPrecisionPolicy(*precision);
    QSqlQuery query(result);
    result->run(sql, values); // on failure the query stays inactive with the error
    return query;
}

} // namespace data

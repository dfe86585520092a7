// PostgreSQL back end of the server's storage (libpq): values sent apart from the SQL, bytes as binary.
#include <libpq-fe.h>

#include <string>

#include "server/db.h"

namespace server {
namespace {

// PostgreSQL's built-in type numbers. `exec` declares bound values with them, and `cell` uses the
// bytea one to spot columns that need unescaping.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// Owns its PGconn until the destructor finishes it. BEGIN, COMMIT and ROLLBACK go through `exec`
// and `collect` like any other statement, so the failure flags describe the last one run: read
// them before `rollback()`, whose success clears them.
class PgConnection final : public Connection {
public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() override { PQfinish(conn_); }

    std::optional<Rows> exec(std::string_view sql, std::span<const Value> values) override {
        // `data` holds bare pointers, so the number texts need a home that outlives the call.
        // `ints` gets its full size here and never grows, which keeps each c_str() valid until
        // PQexecParams returns. Lengths and formats start at 0: text format, where libpq ignores
        // the length and reads up to the NUL.
        std::vector<std::string> ints(values.size());
        std::vector<const char*> data(values.size());
        std::vector<int> lengths(values.size()), formats(values.size());
        std::vector<Oid> types(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            switch (v.kind) {
                case Value::Kind::Null:
                    data[i] = nullptr;
                    types[i] = 0;
                    break;  // the server infers the type
                case Value::Kind::Int:
                    ints[i] = std::to_string(v.integer);
                    data[i] = ints[i].c_str();
                    types[i] = kInt8Oid;
                    break;
                case Value::Kind::Text:
                    data[i] = v.bytes.c_str();
                    types[i] = kTextOid;
                    break;
                case Value::Kind::Blob:
                    data[i] = v.bytes.data();
                    // Binary format goes by this length, so zero bytes inside a blob arrive
                    // intact.
                    lengths[i] = static_cast<int>(v.bytes.size());
                    formats[i] = 1;
                    types[i] = kByteaOid;
                    break;
            }
        }
        // libpq wants a NUL-terminated statement, which a string_view does not promise.
        std::string text(sql);
        PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), types.data(), data.data(),
                                     lengths.data(), formats.data(), 0);
        return collect(res);
    }
    bool begin() override { return simple("BEGIN"); }
    bool commit() override { return simple("COMMIT"); }
    void rollback() override { simple("ROLLBACK"); }
    bool lastWasUniqueViolation() const override { return unique_; }
    bool lastWasStorageFull() const override { return full_; }
    std::string error() const override { return error_; }
    bool healthy() const override {
        // An open or failed transaction counts as unhealthy too, so a connection given back
        // halfway through one is not taken for a usable one.
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

private:
    // Takes over `res` and clears it on both paths, so whatever is kept must be copied out before
    // PQclear.
    std::optional<Rows> collect(PGresult* res) {
        ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // A failure inside libpq, such as a lost connection, may carry no SQLSTATE; the code
            // is then empty and both flags end up false. With a code, 23505 sets `unique_`, and
            // 53100 sets `full_` through its first two digits.
            const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            std::string_view code = state ? state : "";
            unique_ = code == "23505";
            // 53: out of disk, memory or connections; 58: I/O; 25006: a read-only transaction (a standby).
            full_ = code.starts_with("53") || code.starts_with("58") || code == "25006";
            error_ = PQresultErrorMessage(res);
            PQclear(res);
            return std::nullopt;
        }
        unique_ = full_ = false;
        Rows rows;
        int n = PQntuples(res), cols = PQnfields(res);
        for (int r = 0; r < n; ++r) {
            auto& row = rows.rows.emplace_back();
            for (int c = 0; c < cols; ++c) row.push_back(cell(res, r, c));
        }
        const char* affected = PQcmdTuples(res);
        // The count comes as text, "3" after an UPDATE of three rows, and is empty for commands
        // without one such as BEGIN, which std::stoll would throw on.
        rows.affected = affected && *affected ? std::stoll(affected) : 0;
        PQclear(res);
        return rows;
    }
    static std::optional<std::string> cell(PGresult* res, int r, int c) {
        if (PQgetisnull(res, r, c)) return std::nullopt;
        const char* v = PQgetvalue(res, r, c);
        // Results are requested in text format, so bytea arrives escaped: the bytes of "Hi" come
        // as \x4869 and are turned back below. Other types are taken as sent.
        if (PQftype(res, c) != kByteaOid) return std::string(v, static_cast<std::size_t>(PQgetlength(res, r, c)));
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &size);
        if (!raw) return std::string();
        std::string out(reinterpret_cast<char*>(raw), size);
        PQfreemem(raw);
        return out;
    }
    bool simple(const char* sql) { return exec(sql, std::span<const Value>()).has_value(); }

    PGconn* conn_;
    std::string error_;
    bool unique_ = false, full_ = false;
};

class PgDatabase final : public Database {
public:
    PgDatabase(std::string url, int poolSize) : Database(Dialect::Postgres, poolSize), url_(std::move(url)) {}

protected:
    std::unique_ptr<Connection> connect(std::string& error) override {
        PGconn* conn = PQconnectdb(url_.c_str());
        // PQconnectdb hands back an object even when connecting fails. It holds the message and
        // must still be finished, in that order.
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
            PQfinish(conn);
            return nullptr;
        }
        return std::make_unique<PgConnection>(conn);
    }

private:
    std::string url_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, int poolSize, std::string& error) {
    return Database::checked(std::make_unique<PgDatabase>(url, poolSize), error);
}

}  // namespace server

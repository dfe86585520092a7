// The connection pool shared by both storage back ends, and the choice between them.
#include "server/db.h"

#include <charconv>

namespace server {

// Lends pooled connections: acquire takes an idle one, opens another while made_ is below
// poolSize_, or waits until giveBack signals. made_ counts idle and lent connections as well as
// those being opened, and mutex_ guards it. Rows::integer reads NULL or non-numeric text as 0.
std::int64_t Rows::integer(std::size_t row, std::size_t col) const {
    const auto& v = rows[row][col];
    std::int64_t out = 0;
    if (v) std::from_chars(v->data(), v->data() + v->size(), out);
    return out;
}

std::unique_ptr<Database> Database::open(const std::string& where, int poolSize, std::string& error) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
        return openPostgres(where, poolSize, error);
    }
    return openSqlite(where, poolSize, error);
}

std::unique_ptr<Database> Database::checked(std::unique_ptr<Database> db, std::string& error) {
    // The temporary Borrowed ends here, so the tested connection goes back to the pool.
    if (!db->acquire()) {
        error = db->lastOpenError();
        return nullptr;
    }
    return db;
}

Database::Borrowed::~Borrowed() {
    // A moved-from Borrowed holds no connection and returns nothing.
    if (owner_ && conn_) owner_->giveBack(std::move(conn_));
}

Database::Borrowed Database::acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Borrowed(this, std::move(c));
        }
        if (made_ < poolSize_) {
            // The place is claimed before unlocking, so parallel callers can't exceed poolSize_
            // while connect runs.
            ++made_;
            lock.unlock();
            std::string error;
            auto c = connect(error);
            lock.lock();
            if (c) return Borrowed(this, std::move(c));
            --made_;
            openError_ = error;
            return Borrowed(this, nullptr);
        }
        returned_.wait(lock);
    }
}

std::string Database::lastOpenError() const {
    std::lock_guard lock(mutex_);
    return openError_;
}

void Database::giveBack(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    if (c->healthy()) {
        idle_.push_back(std::move(c));
    } else {
        --made_;  // a broken connection is dropped; the next borrower makes a fresh one
    }
    // A dropped connection also wakes a waiter, which can now open its own.
    returned_.notify_one();
}

}  // namespace server

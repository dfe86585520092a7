// The desktop game's attribution service: an append-only outbox of JSON lines, synced to disk per record.
#include "services/local_attribution.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/system.h"

namespace tu {

class LocalAttribution::Client final : public AttributionClient {
public:
    explicit Client(LocalAttribution& owner) : owner_(owner) {}
    void connect() override { owner_.append("connect", nullptr, nullptr); }
    void sendEvent(const std::string& name) override { owner_.append("event", &name, nullptr); }
    void sendEvent(const std::string& name, const std::string& value) override {
        owner_.append("event", &name, &value);
    }

private:
    LocalAttribution& owner_;
};

LocalAttribution::LocalAttribution(std::string path) : path_(std::move(path)) {}
LocalAttribution::~LocalAttribution() = default;

std::string LocalAttribution::outboxPath(const std::string& dataDir) {
    std::string def = dataDir.empty() ? "attribution-outbox.jsonl" : dataDir + "/attribution-outbox.jsonl";
    return System::setting("ATTRIBUTION_OUTBOX", def);
}

AttributionClient& LocalAttribution::client(const std::string& apiKey) {
    // Clients are told apart by a hash of the key, so the key itself is never held here.
    size_t id = std::hash<std::string>{}(apiKey);
    auto& c = clients_[id];
    if (!c) c = std::make_unique<Client>(*this);
    return *c;
}

bool LocalAttribution::append(const std::string& kind, const std::string* name, const std::string* value) {
    nlohmann::json j;
    j["time"] = Clock::format(Clock::now());
    j["type"] = kind;
    if (name) j["name"] = *name;
    if (kind == "event") j["value"] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    // Invalid UTF-8 in a name or value is replaced rather than thrown on.
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    auto fail = [&](const char* what) {
        if (!reportedFailure_) {
            reportedFailure_ = true;
            logError(std::string("[LocalAttribution] cannot ") + what + " the outbox " + path_ + ": " +
                     std::strerror(errno) + "; events are dropped until it works again");
        }
        return false;
    };
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open");
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End a torn record with its newline (best effort), so the next record starts a line of its own.
            if (done > 0) (void)!::write(fd, "\n", 1);
            ::close(fd);
            return fail("write");
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail("sync");
    }
    if (::close(fd) != 0) return fail("close");
    reportedFailure_ = false;
    return true;
}

}  // namespace tu

// The desktop game's attribution service: every connect and event is appended to a local outbox file, one
// JSON line each with its local time, for a later sync to send on.
//
// The file is opened for each record, appended to and synced to disk, then closed, so a crash loses at most
// the record being written. IO failures are logged once per kind of failure (never with the API key) and the
// record is dropped; the game never notices. The API key is not written to the outbox.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/services.h"

namespace tu {

class LocalAttribution final : public AttributionService {
public:
    /// path: the outbox file. outboxPath() gives the default.
    explicit LocalAttribution(std::string path);
    ~LocalAttribution() override;
    AttributionClient& client(const std::string& apiKey) override;

    /// The setting ATTRIBUTION_OUTBOX, or dataDir + "/attribution-outbox.jsonl".
    static std::string outboxPath(const std::string& dataDir);
    const std::string& path() const { return path_; }
    /// Appends one JSON line; false when it could not be written durably.
    bool append(const std::string& kind, const std::string* name, const std::string* value);

private:
    class Client;
    std::string path_;
    std::map<size_t, std::unique_ptr<Client>> clients_;  // by a hash of the key; the key is not kept
    bool reportedFailure_ = false;
};

}  // namespace tu

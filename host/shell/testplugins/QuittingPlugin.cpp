// A plug-in that records when the host tells it to stop and when it is destroyed, in the log the test registers
// as "Quitting.log" before loading it.

#include <string>
#include <vector>

#include "host/shell/GSApplication.hpp"
#include "host/shell/GSPlugin.hpp"

namespace {

void record(const std::string& event) {
    const auto found = quorvel::host::GSApplication::shared().classNamed("Quitting.log");
    if (auto* log = found ? std::any_cast<std::vector<std::string>*>(*found) : nullptr) {
        log->push_back(event);
    }
}

class QuittingPlugin final : public quorvel::host::GSPlugin {
public:
    ~QuittingPlugin() override { record("destroyed"); }
    int interfaceVersion() const override { return 1; }
    void loadPlugin() override { record("loadPlugin"); }
    void willTerminate() override { record("willTerminate"); }
};

} // namespace

QUORVEL_PRINCIPAL_CLASS(QuittingPlugin)

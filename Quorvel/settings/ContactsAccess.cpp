#include "Quorvel/settings/ContactsAccess.hpp"

#include <stdexcept>

namespace quorvel {

namespace {

class UnavailableContactsAccess final : public ContactsAccess {
public:
    // Nothing the user could grant: the settings show restricted access and disable the request.
    Status authorizationStatus() const override { return Status::restricted; }
    QCoro::Task<bool> requestAccess() override {
        throw std::runtime_error("contacts are not available on this platform");
        co_return false;
    }
};

} // namespace

ContactsAccess& ContactsAccess::system() {
    static UnavailableContactsAccess access;
    return access;
}

} // namespace quorvel

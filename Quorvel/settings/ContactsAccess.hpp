#pragma once

// The permission to read the user's contacts, as far as the settings show and ask for it. This platform has no
// contacts store: its access reports restricted access and a request fails. Tests use their own.

#include <QCoro/QCoroTask>

namespace quorvel {

class ContactsAccess {
public:
    enum class Status { notDetermined, restricted, denied, authorized, unknown };

    virtual ~ContactsAccess() = default;
    /// The current permission for contacts (main thread).
    virtual Status authorizationStatus() const = 0;
    /// Asks the user once; answers whether access was granted; throws when the request fails.
    virtual QCoro::Task<bool> requestAccess() = 0;

    /// The platform's access.
    static ContactsAccess& system();
};

} // namespace quorvel

/*
 * Builds the table of defaults once, on first use, and hands that same table to the store being
 * set up.
 */
#include "Quorvel/model/RegisteredDefaults.hpp"

#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel {

const QVariantMap& registeredDefaults() {
    static const QVariantMap table = Preferences::defaultsTable();
    return table;
}

void registerDefaults(UserDefaults& defaults) {
    defaults.registerDefaults(registeredDefaults());
}

} // namespace quorvel

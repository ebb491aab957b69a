#pragma once

// The default of every registered setting, in the form the store keeps it.

#include <QVariantMap>

namespace quorvel {

class UserDefaults;

/// The 42 registered keys with their stored default values; built once.
const QVariantMap& registeredDefaults();

/// Registers the table with `defaults`; values only stand in for absent keys, nothing is written.
void registerDefaults(UserDefaults& defaults);

} // namespace quorvel

#pragma once

// A settings store of its own per test (a temporary settings file with the registered defaults) and the
// preferences over it, with an appearance the test sets.

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "Quorvel/model/ApplicationAppearance.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/RegisteredDefaults.hpp"
#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel::testing {

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
        : defaults(std::make_unique<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat)),
          registered((registerDefaults(defaults), true)), preferences(defaults, appearance) {}

    static QString key(std::string_view name) { return toQString(name); }

    /// The edit view's appearance: dark needs a dark application and the host's dark edit view.
    void setDarkEditView(bool dark) {
        appearance.setDark(dark);
        defaults.setValue(key(keys::hostEditViewDarkMode), dark);
    }

    QTemporaryDir folder;
    FixedApplicationAppearance appearance;
    UserDefaults defaults;
    bool registered; // before the preferences read the store
    Preferences preferences;
};

} // namespace quorvel::testing

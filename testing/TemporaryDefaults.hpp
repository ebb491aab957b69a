#pragma once

// Every test's settings live in a temporary file; the user's real settings are never touched.

#include "Quorvel/model/UserDefaults.hpp"

#include <QTemporaryDir>

#include <memory>

namespace quorvel::testing {

class TemporaryDefaults {
public:
    TemporaryDefaults()
        : defaults_(std::make_unique<QSettings>(directory_.filePath("settings.ini"), QSettings::IniFormat)) {}
    UserDefaults& operator*() { return defaults_; }
    UserDefaults* operator->() { return &defaults_; }
    QString path() const { return directory_.filePath("settings.ini"); }

private:
    QTemporaryDir directory_;
    UserDefaults defaults_;
};

} // namespace quorvel::testing

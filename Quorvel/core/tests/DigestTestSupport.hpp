#pragma once

#include "Quorvel/core/BuildVersions.hpp"

namespace quorvel::core::testing {

/// Sets the host build for the scope of a test and puts the previous one back.
class ScopedHostBuild {
public:
    explicit ScopedHostBuild(std::int64_t build) : saved_(BuildVersions::current()) {
        auto versions = saved_;
        versions.hostVersion = build;
        BuildVersions::setCurrent(versions);
    }
    ~ScopedHostBuild() { BuildVersions::setCurrent(saved_); }

private:
    BuildVersions saved_;
};

} // namespace quorvel::core::testing
